#include "scripts/scripttext.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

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
    const std::optional<QByteArray> search = encodeLocal(field);
    if (!search || !line.contains(*search))
        return {{},
                QStringLiteral("its drive field (%1) is not valid text in the system's character encoding")
                    .arg(where)};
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
    return {replaceAll(replaceAll(script, "aaa", *hostBytes), "bbb", *driveBytes), {}};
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
    std::vector<std::unique_ptr<QSaveFile>> files;
    for (qsizetype i = 0; i < rewrites.size(); ++i) {
        auto file = std::make_unique<QSaveFile>(rewrites[i].fileName);
        if (!file->open(QIODevice::WriteOnly) || file->write(texts[i]) != texts[i].size() || !file->flush())
            return {{},
                    {QStringLiteral("%1 cannot be written: %2.")
                         .arg(shortName(rewrites[i].fileName), file->errorString()),
                     unchanged}};
        files.push_back(std::move(file));
    }

    RewriteOutcome outcome;
    for (qsizetype i = 0; i < rewrites.size(); ++i) {
        if (files[i]->commit()) {
            outcome.written << shortName(rewrites[i].fileName);
            continue;
        }
        outcome.failure << QStringLiteral("%1 cannot be written: %2.")
                               .arg(shortName(rewrites[i].fileName), files[i]->errorString());
        if (outcome.written.isEmpty()) {
            outcome.failure << unchanged;
            return outcome;
        }
        QStringList notWritten;
        for (qsizetype j = i; j < rewrites.size(); ++j)
            notWritten << shortName(rewrites[j].fileName);
        outcome.failure << QStringLiteral("%1 was changed; %2 was not.")
                               .arg(outcome.written.join(QStringLiteral(", ")),
                                    notWritten.join(QStringLiteral(", ")));
        return outcome;
    }
    return outcome;
}
