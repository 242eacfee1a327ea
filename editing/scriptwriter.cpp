#include "editing/scriptwriter.h"

#include "editing/scriptfiles.h"
#include "settings/scriptfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString tooLarge()
{
    return QStringLiteral("it is larger than %1 MB, far larger than any script").arg(maxScriptBytes >> 20);
}

// Scripts are named in reports without their folder.
QString shortName(const QString &fileName)
{
    return QFileInfo(fileName).fileName();
}

QString cannotBeWritten(const QString &fileName, const QString &reason)
{
    return QStringLiteral("%1 cannot be written: %2.").arg(shortName(fileName), reason);
}

QString noScriptChanged()
{
    return QStringLiteral("No script was changed.");
}

} // namespace

ScriptRead readScriptText(const QString &fileName)
{
    const OpenedFile opened = openRegularFile(fileName, QIODevice::ReadOnly);
    if (!opened.file)
        return {{}, opened.problem};
    QFile &file = *opened.file;
    if (file.size() > maxScriptBytes)
        return {{}, tooLarge()};
    // Bounded even when the file grows while it is read.
    ScriptRead read{file.read(maxScriptBytes + 1), {}};
    if (file.error() != QFileDevice::NoError)
        return {{}, file.errorString()};
    if (read.text.size() > maxScriptBytes)
        return {{}, tooLarge()};
    return read;
}

RewriteOutcome writeScriptText(const QString &fileName, const QByteArray &text)
{
    ScriptWriter writer;
    if (const QString error = writer.prepare(fileName, text); !error.isEmpty())
        return {{}, {cannotBeWritten(fileName, error), noScriptChanged()}};
    return writer.commit();
}

// A script's new text, ready to be put in place. Where a new file would lose nothing it is written
// beside the script and renamed over it; otherwise the script itself is overwritten, with room for
// the new text made first and the old text kept to put back should the write fail.
struct ScriptWriter::Pending
{
    QString fileName;
    std::unique_ptr<QSaveFile> replacement;
    std::unique_ptr<QFile> inPlace;
    QByteArray oldText;
    QByteArray newText;
    bool written = false;

    ~Pending()
    {
        // Reserving room may have grown the file.
        if (inPlace && !written)
            inPlace->resize(oldText.size());
    }
};

ScriptWriter::ScriptWriter() = default;
ScriptWriter::~ScriptWriter() = default;

QString ScriptWriter::prepare(const QString &fileName, const QByteArray &text)
{
    if (const QString kind = notARegularFile(fileName); !kind.isEmpty())
        return QStringLiteral("it is %1, not a regular file").arg(kind);
    auto pending = std::make_unique<Pending>();
    pending->fileName = fileName;
    pending->newText = text;

    if (replacementWouldLose(fileName).isEmpty()) {
        auto file = std::make_unique<QSaveFile>(fileName);
        // On the disk here, so that a full disk shows now, while the script is untouched.
        if (file->open(QIODevice::WriteOnly)) {
            if (const QString error = overwriteFile(*file, text); !error.isEmpty())
                return error;
            pending->replacement = std::move(file);
            m_pending.push_back(std::move(pending));
            return {};
        }
        // No new file can be made beside it; the script itself may still be writable.
        if (!QFileInfo::exists(fileName))
            return file->errorString();
    }

    OpenedFile opened = openRegularFile(fileName, QIODevice::ReadWrite);
    if (!opened.file)
        return opened.problem;
    if (opened.file->size() > maxScriptBytes)
        return tooLarge();
    pending->oldText = opened.file->readAll();
    if (opened.file->error() != QFileDevice::NoError)
        return opened.file->errorString();
    pending->inPlace = std::move(opened.file);
    if (const QString error = reserveSpace(*pending->inPlace, text.size()); !error.isEmpty())
        return error;
    m_pending.push_back(std::move(pending));
    return {};
}

RewriteOutcome ScriptWriter::commit()
{
    RewriteOutcome outcome;
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        Pending &pending = *m_pending[i];
        QString error;
        QString notPutBack;
        if (pending.replacement) {
            if (!pending.replacement->commit())
                error = pending.replacement->errorString();
        } else {
            error = overwriteFile(*pending.inPlace, pending.newText);
            if (!error.isEmpty())
                notPutBack = overwriteFile(*pending.inPlace, pending.oldText);
        }
        pending.written = true;
        if (error.isEmpty()) {
            outcome.written << shortName(pending.fileName);
            continue;
        }

        outcome.problem << cannotBeWritten(pending.fileName, error);
        if (!notPutBack.isEmpty()) {
            // The one case where a script may hold part of its new text: say so plainly.
            outcome.problem << QStringLiteral("Its old text could not be put back either (%1): check %2 "
                                              "before the next backup.")
                                   .arg(notPutBack, shortName(pending.fileName));
            outcome.written << shortName(pending.fileName);
        }
        QStringList notWritten;
        for (std::size_t j = i + (notPutBack.isEmpty() ? 0 : 1); j < m_pending.size(); ++j)
            notWritten << shortName(m_pending[j]->fileName);
        if (outcome.written.isEmpty())
            outcome.problem << noScriptChanged();
        else if (!notWritten.isEmpty())
            outcome.problem << QStringLiteral("%1 was changed; %2 was not.")
                                   .arg(outcome.written.join(QStringLiteral(", ")),
                                        notWritten.join(QStringLiteral(", ")));
        break;
    }
    m_pending.clear();
    return outcome;
}

RewriteOutcome rewriteScripts(const QList<ScriptRewrite> &rewrites)
{
    const QString unchanged = noScriptChanged();

    QList<QByteArray> texts;
    for (const ScriptRewrite &rewrite : rewrites) {
        const ScriptRead read = readScriptText(rewrite.fileName);
        if (!read.problem.isEmpty())
            return {{},
                    {QStringLiteral("%1 cannot be read: %2.").arg(shortName(rewrite.fileName), read.problem),
                     unchanged}};
        EditResult edited = rewrite.edit(read.text);
        if (!edited.problem.isEmpty())
            return {
                {},
                {QStringLiteral("%1 cannot be changed: %2.").arg(shortName(rewrite.fileName), edited.problem),
                 unchanged}};
        texts << edited.text;
    }

    // Every new text is complete on disk before the first script is replaced, so that a full disk or
    // a read-only file stops the save while nothing has changed yet.
    ScriptWriter writer;
    for (qsizetype i = 0; i < rewrites.size(); ++i) {
        if (const QString error = writer.prepare(rewrites[i].fileName, texts[i]); !error.isEmpty())
            return {{}, {cannotBeWritten(rewrites[i].fileName, error), unchanged}};
    }
    return writer.commit();
}
