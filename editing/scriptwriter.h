#pragma once

#include "editing/scripttext.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Only a regular file of a sane size is read: never a named pipe, a device or a directory.
struct ScriptRead
{
    QByteArray text;
    QString problem; // why it could not be read; empty when it was
};
ScriptRead readScriptText(const QString &fileName);

struct ScriptRewrite
{
    QString fileName;
    ScriptEdit edit;
};

struct RewriteOutcome
{
    QStringList written; // the file names of the scripts that now hold their new text
    QStringList problem; // empty on success; else what failed and what it left changed, line by line
};

// Writes scripts both-or-neither, as far as the file system allows: prepare gets each new text ready
// without changing its script (written beside it, or, where a new file would lose the script's owner,
// group, other names, special bits or link, room made in the script itself); commit then puts them all
// in place, in the order prepared, and says exactly what changed when one of them cannot be. Every
// write is flushed to the disk and checked before it replaces anything. What is prepared and not
// committed is discarded. Only regular files are written.
class ScriptWriter
{
public:
    ScriptWriter();
    ~ScriptWriter();
    ScriptWriter(const ScriptWriter &) = delete;
    ScriptWriter &operator=(const ScriptWriter &) = delete;

    // Gives the reason when the text cannot be made ready, else an empty string.
    QString prepare(const QString &fileName, const QByteArray &text);
    RewriteOutcome commit();

private:
    struct Pending;
    std::vector<std::unique_ptr<Pending>> m_pending;
};

// Writes one script through the same routine.
RewriteOutcome writeScriptText(const QString &fileName, const QByteArray &text);

// Reads and edits every script, then writes them all or, as far as the file system allows, none.
RewriteOutcome rewriteScripts(const QList<ScriptRewrite> &rewrites);
