#include "scripts/scripttext.h"

#include "scripts/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

QByteArray firstLine(const QByteArray &text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    return text.left(end);
}

QString firstLineSlice(const QString &text, qsizetype start, qsizetype length)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
        ++end;
    if (start >= end)
        return {};
    return text.mid(start, qMin(length, end - start));
}

QByteArray replaceAll(const QByteArray &text, const QByteArray &search, const QByteArray &replacement)
{
    // Qt would insert the replacement between every two bytes.
    if (search.isEmpty())
        return text;
    return QByteArray(text).replace(search, replacement);
}

QString decodeLocal(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(bytes);
}

std::optional<QByteArray> encodeLocal(const QString &text)
{
    QStringEncoder encoder(QStringConverter::System);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

namespace {

// A byte of a word: an ASCII letter or digit, or a byte of a character beyond ASCII.
bool wordByte(char byte)
{
    const auto value = static_cast<uchar>(byte);
    return value >= 0x80 || std::isalnum(value);
}

// Whether an occurrence of the field's text at the position runs on from a word before it, or into
// a word after it. A field that begins or ends with a blank or a sign never does at that side.
bool gluedBefore(const QByteArray &text, qsizetype at, const QByteArray &field)
{
    return wordByte(field.front()) && at > 0 && wordByte(text[at - 1]);
}

bool gluedAfter(const QByteArray &text, qsizetype at, const QByteArray &field)
{
    const qsizetype next = at + field.size();
    return wordByte(field.back()) && next < text.size() && wordByte(text[next]);
}

// Where, in the bytes of the first line, the field that begins at the character start stands.
qsizetype fieldOffset(const QByteArray &line, const QByteArray &field, qsizetype start)
{
    for (qsizetype at = line.indexOf(field); at >= 0; at = line.indexOf(field, at + 1)) {
        if (decodeLocal(line.left(at)).size() == start)
            return at;
    }
    return -1;
}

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

QString unencodable(const QString &text)
{
    return QStringLiteral("the text \"%1\" cannot be written in the system's character encoding").arg(text);
}

} // namespace

EditResult replaceDriveField(const QByteArray &script, qsizetype start, qsizetype length,
                             const QString &replacement)
{
    const QByteArray line = firstLine(script);
    const QString field = firstLineSlice(decodeLocal(line), start, length);
    const QString where =
        QStringLiteral("characters %1 to %2 of its first line").arg(start + 1).arg(start + length);
    // Replacing an empty text would insert the replacement between every two bytes.
    if (field.isEmpty())
        return {{}, QStringLiteral("its first line is too short to hold the drive field (%1)").arg(where)};
    // A field that no drive could be matches what it must not: a lone colon matches every colon, and
    // the zero bytes of a UTF-16 script match between all its characters.
    if (holdsControlCharacter(field))
        return {{},
                QStringLiteral("its drive field (%1) holds a zero byte or another control character, so it "
                               "cannot be a drive; is the file a text file in the system's encoding?")
                    .arg(where)};
    const std::optional<QByteArray> search = encodeLocal(field);
    const qsizetype own = search ? fieldOffset(line, *search, start) : -1;
    if (own < 0)
        return {{},
                QStringLiteral("its drive field (%1) is not valid text in the system's character encoding")
                    .arg(where)};
    if (std::none_of(field.cbegin(), field.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
        return {{},
                QStringLiteral("its drive field (%1) is \"%2\", which holds no letter or digit and so cannot "
                               "be a drive: write the drive there (for example E:) and save again")
                    .arg(where, field)};
    if (gluedAfter(line, own, *search))
        return {{},
                QStringLiteral("its drive field (%1) is \"%2\", which ends in the middle of a word: what is "
                               "written there is longer than the field. Write the drive there (for example "
                               "E:) and save again")
                    .arg(where, field)};
    const std::optional<QByteArray> bytes = encodeLocal(replacement);
    if (!bytes)
        return {{}, unencodable(replacement)};

    // Elsewhere the field's text counts as the drive only where it stands on its own: "e:" in "there:"
    // or in "$drive:" is part of a word, and rewriting it would break the script.
    QByteArray result;
    result.reserve(script.size());
    qsizetype from = 0;
    for (qsizetype found = script.indexOf(*search); found >= 0; found = script.indexOf(*search, found + 1)) {
        if (found < from ||
            (found != own && (gluedBefore(script, found, *search) || gluedAfter(script, found, *search))))
            continue;
        result.append(script.constData() + from, found - from);
        result.append(*bytes);
        from = found + search->size();
    }
    result.append(script.constData() + from, script.size() - from);
    return {result, {}};
}

EditResult fillPlaceholders(const QByteArray &script, const QString &host, const QString &drive)
{
    const std::optional<QByteArray> hostBytes = encodeLocal(host);
    if (!hostBytes)
        return {{}, unencodable(host)};
    const std::optional<QByteArray> driveBytes = encodeLocal(drive);
    if (!driveBytes)
        return {{}, unencodable(drive)};

    static const QByteArray hostPlaceholder("aaa");
    static const QByteArray drivePlaceholder("bbb");
    // One pass from left to right, so that what one name inserts is never taken for the other's
    // placeholder: a host called bbbserver stays bbbserver.
    QByteArray result;
    result.reserve(script.size());
    qsizetype from = 0;
    bool filled = false;
    for (;;) {
        const qsizetype nextHost = script.indexOf(hostPlaceholder, from);
        const qsizetype nextDrive = script.indexOf(drivePlaceholder, from);
        if (nextHost < 0 && nextDrive < 0)
            break;
        const bool isHost = nextDrive < 0 || (nextHost >= 0 && nextHost < nextDrive);
        const qsizetype found = isHost ? nextHost : nextDrive;
        result.append(script.constData() + from, found - from);
        result.append(isHost ? *hostBytes : *driveBytes);
        from = found + 3;
        filled = true;
    }
    if (!filled)
        return {{},
                QStringLiteral("it holds neither placeholder (aaa, bbb) any more: the network details were "
                               "already written into it. Click Reset to bring back the template, then enter "
                               "the host name and drive name and click Save")};
    result.append(script.constData() + from, script.size() - from);
    return {result, {}};
}

ScriptRead readScriptText(const QString &fileName)
{
    const OpenedFile opened = openRegularFile(fileName, QIODevice::ReadOnly);
    if (!opened.file)
        return {false, {}, opened.problem};
    QFile &file = *opened.file;
    if (file.size() > maxScriptBytes)
        return {false, {}, tooLarge()};
    // Bounded even when the file grows while it is read.
    ScriptRead read{true, file.read(maxScriptBytes + 1), {}};
    if (file.error() != QFileDevice::NoError)
        return {false, {}, file.errorString()};
    if (read.text.size() > maxScriptBytes)
        return {false, {}, tooLarge()};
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

        outcome.failure << cannotBeWritten(pending.fileName, error);
        if (!notPutBack.isEmpty()) {
            // The one case where a script may hold part of its new text: say so plainly.
            outcome.failure << QStringLiteral("Its old text could not be put back either (%1): check %2 "
                                              "before the next backup.")
                                   .arg(notPutBack, shortName(pending.fileName));
            outcome.written << shortName(pending.fileName);
        }
        QStringList notWritten;
        for (std::size_t j = i + (notPutBack.isEmpty() ? 0 : 1); j < m_pending.size(); ++j)
            notWritten << shortName(m_pending[j]->fileName);
        if (outcome.written.isEmpty())
            outcome.failure << noScriptChanged();
        else if (!notWritten.isEmpty())
            outcome.failure << QStringLiteral("%1 was changed; %2 was not.")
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
        if (!read.ok)
            return {{},
                    {QStringLiteral("%1 cannot be read: %2.").arg(shortName(rewrite.fileName), read.error),
                     unchanged}};
        EditResult edited = rewrite.edit(read.text);
        if (!edited.refusal.isEmpty())
            return {
                {},
                {QStringLiteral("%1 cannot be changed: %2.").arg(shortName(rewrite.fileName), edited.refusal),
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
