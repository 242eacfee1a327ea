#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Scripts are handled as the bytes they hold. Only the parts that an edit replaces change; line ends,
// a byte-order mark and bytes that are not valid text in the system's encoding all come back as they
// were. Texts from the window are converted with the system's 8-bit encoding (the ANSI code page on
// Windows, UTF-8 elsewhere).

// The text's first line: everything before its first carriage return or line feed.
QByteArray firstLine(const QByteArray &text);

// Up to length characters of the first line of text, from the 0-based position start on.
QString firstLineSlice(const QString &text, qsizetype start, qsizetype length);

// Replaces every occurrence of search, scanning left to right without overlap; inserted text is never
// searched again. An empty search changes nothing.
QByteArray replaceAll(const QByteArray &text, const QByteArray &search, const QByteArray &replacement);

QString decodeLocal(const QByteArray &bytes);
// Nothing when the system's encoding cannot hold the text.
std::optional<QByteArray> encodeLocal(const QString &text);

// True when the text holds a character that no line of a script can hold: a line break, a zero
// character, or another control character.
bool holdsControlCharacter(const QString &text);

// An edit gives the new bytes of a script, or why it refuses to change it.
struct EditResult
{
    QByteArray text;
    QString refusal;
};
using ScriptEdit = std::function<EditResult(const QByteArray &)>;

// The drive field of a script's first line (start and length in characters), replaced by replacement
// there and wherever else its text stands on its own, not run on from or into a word. A field that
// cannot be a drive (no letter or digit, a control character, or cut off in the middle of a word) is
// refused.
EditResult replaceDriveField(const QByteArray &script, qsizetype start, qsizetype length,
                             const QString &replacement);

// The network backup script's placeholders, "aaa" by the host name and "bbb" by the drive name, in one
// pass from left to right. A script that holds neither has been filled in already and is refused.
EditResult fillPlaceholders(const QByteArray &script, const QString &host, const QString &drive);

// Only a regular file of a sane size is read: never a named pipe, a device or a directory.
struct ScriptRead
{
    bool ok = false;
    QByteArray text;
    QString error;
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
    QStringList failure; // empty on success; else what failed and what it left changed, line by line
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
