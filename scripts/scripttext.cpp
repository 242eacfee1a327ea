#include "scripts/scripttext.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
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
    if (!search || !line.contains(*search))
        return {{},
                QStringLiteral("its drive field (%1) is not valid text in the system's character encoding")
                    .arg(where)};
    if (std::none_of(field.cbegin(), field.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
        return {{},
                QStringLiteral("its drive field (%1) is \"%2\", which holds no letter or digit and so cannot "
                               "be a drive: write the drive there (for example E:) and save again")
                    .arg(where, field)};
    const std::optional<QByteArray> bytes = encodeLocal(replacement);
    if (!bytes)
        return {{}, unencodable(replacement)};
    return {replaceAll(script, *search, *bytes), {}};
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
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {false, {}, file.errorString()};
    ScriptRead read{true, file.readAll(), {}};
    if (file.error() != QFileDevice::NoError)
        return {false, {}, file.errorString()};
    return read;
}

QString writeScriptText(const QString &fileName, const QByteArray &text)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return {};
}

struct ScriptWriter::Pending
{
    QString fileName;
    QSaveFile file;

    explicit Pending(const QString &name) : fileName(name), file(name) {}
};

ScriptWriter::ScriptWriter() = default;
ScriptWriter::~ScriptWriter() = default;

QString ScriptWriter::prepare(const QString &fileName, const QByteArray &text)
{
    auto pending = std::make_unique<Pending>(fileName);
    QSaveFile &file = pending->file;
    // Flushed here, so that a full disk shows now, while the script is untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
        return file.errorString();
    m_pending.push_back(std::move(pending));
    return {};
}

RewriteOutcome ScriptWriter::commit()
{
    RewriteOutcome outcome;
    auto shortName = [](const QString &fileName) { return QFileInfo(fileName).fileName(); };
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        Pending &pending = *m_pending[i];
        if (pending.file.commit()) {
            outcome.written << shortName(pending.fileName);
            continue;
        }
        outcome.failure << QStringLiteral("%1 cannot be written: %2.")
                               .arg(shortName(pending.fileName), pending.file.errorString());
        if (outcome.written.isEmpty()) {
            outcome.failure << QStringLiteral("No script was changed.");
            break;
        }
        QStringList notWritten;
        for (std::size_t j = i; j < m_pending.size(); ++j)
            notWritten << shortName(m_pending[j]->fileName);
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
    const QString unchanged = QStringLiteral("No script was changed.");
    auto shortName = [](const QString &fileName) { return QFileInfo(fileName).fileName(); };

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
            return {{},
                    {QStringLiteral("%1 cannot be written: %2.").arg(shortName(rewrites[i].fileName), error),
                     unchanged}};
    }
    return writer.commit();
}
