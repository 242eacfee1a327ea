#include "editing/scripttext.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cctype>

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
