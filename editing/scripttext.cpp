#include "editing/scripttext.h"

#include <QByteArrayMatcher>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cctype>

static qsizetype firstLineEnd(const QByteArray &text)
{
    const auto end = std::find_if(text.cbegin(), text.cend(), [](char c) { return c == '\r' || c == '\n'; });
    return end - text.cbegin();
}

QByteArray firstLine(const QByteArray &text)
{
    return text.left(firstLineEnd(text));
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

// What a word, or a name the drive's text runs on from ("%DRIVE_E:", "old-backups:"), is made of.
bool wordByte(char byte)
{
    const auto value = static_cast<uchar>(byte);
    return value >= 0x80 || std::isalnum(value) || byte == '_' || byte == '-' || byte == '.' || byte == '$';
}

// Whether an occurrence of the field's text at the position runs on from a word before it, or into
// a word after it. A field that begins or ends with a blank or a sign never does at that side.
bool gluedBefore(const QByteArray &text, qsizetype at, const QByteArray &field)
{
    if (!wordByte(field.front()) || at == 0)
        return false;
    const char before = text[at - 1];
    // Nor is a drive what follows a variable's % or ! (%E:~0,2%) or a shell's ${ (${E:-/mnt}), nor a
    // switch's slash with its value after the colon (robocopy's /R:3); ./E:/backup is a drive.
    const qsizetype next = at + field.size();
    const bool switchValue = before == '/' && next < text.size() && wordByte(text[next]);
    return wordByte(before) || before == '%' || before == '!' || before == '{' || switchValue;
}

bool gluedAfter(const QByteArray &text, qsizetype at, const QByteArray &field)
{
    const qsizetype next = at + field.size();
    return wordByte(field.back()) && next < text.size() && wordByte(text[next]);
}

// A tab separates words in a script as a blank does.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// What a drive or share name is made of: the characters a drive name may hold.
bool nameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_') ||
           c == QLatin1Char('$');
}

// No character takes more than four bytes in an encoding the system may use, and a byte that is not
// valid text becomes a character of its own; the decoder holds back at most an incomplete character.
constexpr qsizetype longestCharacterBytes = 4;

// The first characters of a line, decoded from only as many bytes as they can take, so that a first
// line of many megabytes is never decoded whole.
QString firstCharacters(const QByteArray &line, qsizetype count)
{
    const qsizetype bytes = qMin(line.size(), (count + 1) * longestCharacterBytes);
    return decodeLocal(QByteArray::fromRawData(line.constData(), bytes));
}

// Where, in the bytes of the line, the text that begins at the character index stands, or -1 when the
// bytes there are not that text. Only the few characters before it are decoded.
qsizetype byteOffset(const QByteArray &line, qsizetype index, const QByteArray &text)
{
    for (qsizetype at = 0; at + text.size() <= line.size(); ++at) {
        const qsizetype decoded = decodeLocal(QByteArray::fromRawData(line.constData(), at)).size();
        if (decoded > index)
            break;
        if (decoded == index && std::equal(text.cbegin(), text.cend(), line.cbegin() + at))
            return at;
    }
    return -1;
}

QString unencodable(const QString &text)
{
    return QStringLiteral("the text \"%1\" cannot be written in the system's character encoding").arg(text);
}

} // namespace

EditResult replaceDriveField(const QByteArray &script, const DriveField &field, const QString &replacement)
{
    // The first line as it stands in the script, not a copy of what may be all of it.
    const QByteArray line = QByteArray::fromRawData(script.constData(), firstLineEnd(script));
    // Enough of the line for the field and the longest name it may have grown to.
    const QString head = firstCharacters(line, field.start + field.length + field.longestName + 2);
    const QString slice = firstLineSlice(head, field.start, field.length);
    const QString where = QStringLiteral("characters %1 to %2 of its first line")
                              .arg(field.start + 1)
                              .arg(field.start + field.length);
    // Replacing an empty text would insert the replacement between every two bytes.
    if (slice.isEmpty())
        return {{}, QStringLiteral("its first line is too short to hold the drive field (%1)").arg(where)};
    // A field that no drive could be matches what it must not: a lone colon matches every colon, and
    // the zero bytes of a UTF-16 script match between all its characters.
    if (holdsControlCharacter(QString(slice).remove(QLatin1Char('\t'))))
        return {{},
                QStringLiteral("its drive field (%1) holds a zero byte or another control character, so it "
                               "cannot be a drive: the file may not be a text file in the system's encoding")
                    .arg(where)};
    // What a refusal asks for, in the field's own terms: a drive letter, or the name of a share.
    const QString example = field.longestName > 1 ? QStringLiteral("backups:") : QStringLiteral("E:");
    const QString writeIt =
        QStringLiteral("Write the drive there (for example %1) and save again").arg(example);
    // The same after a colon, where it goes on the sentence.
    const QString writeItToo =
        QStringLiteral("write the drive there (for example %1) and save again").arg(example);
    // The blanks around the drive are the line's, not the drive's: "REM E:" holds the drive "E:".
    qsizetype lead = 0;
    while (lead < slice.size() && isBlank(slice[lead]))
        ++lead;
    if (lead == slice.size())
        return {
            {},
            QStringLiteral("its drive field (%1) holds only blanks, so it cannot be a drive: ").arg(where) +
                writeItToo};
    qsizetype trail = 0;
    while (isBlank(slice[slice.size() - 1 - trail]))
        ++trail;
    const qsizetype textStart = field.start + lead;
    QString text = slice.mid(lead, slice.size() - lead - trail);
    // A blank right before the field sets its text apart as much as one inside it: "#  E" is a word.
    bool besideBlanks = lead > 0 || trail > 0 || (field.start > 0 && isBlank(head[field.start - 1]));
    // So are the words after the drive: "#  data: is the share" holds the share "data:".
    const auto blankAt = [&text](qsizetype from) {
        const auto found = std::find_if(text.cbegin() + from, text.cend(), isBlank);
        return found == text.cend() ? qsizetype(-1) : qsizetype(found - text.cbegin());
    };
    const qsizetype firstBlank = blankAt(0);
    const qsizetype colonBlank =
        firstBlank > 0 && text[firstBlank - 1] == QLatin1Char(':') ? firstBlank - 1 : -1;
    if (colonBlank >= 0) {
        text.truncate(colonBlank + 1);
        besideBlanks = true;
    }
    // A drive ends at its colon: "#  E:\" and "::Z:\saved\" hold "E:" and "Z:", whose path stays as it
    // is, and "#  E:E:" no drive that can be told.
    bool pastColon = false;
    if (const qsizetype colon = text.indexOf(QLatin1Char(':')); colon >= 0) {
        pastColon = colon + 1 < text.size() && nameCharacter(text[colon + 1]);
        if (!pastColon)
            text.truncate(colon + 1);
    }
    bool grown = false;
    // A name longer than the field, written there by an earlier save, runs on past it to its colon.
    if (trail == 0 && !text.contains(QLatin1Char(':')) &&
        std::all_of(text.cbegin(), text.cend(), nameCharacter)) {
        qsizetype end = textStart + text.size();
        while (end < head.size() && nameCharacter(head[end]))
            ++end;
        grown = end < head.size() && head[end] == QLatin1Char(':') && end - textStart <= field.longestName;
        if (grown)
            text = head.mid(textStart, end + 1 - textStart);
    }

    const std::optional<QByteArray> search = encodeLocal(text);
    const qsizetype own = search ? byteOffset(line, textStart, *search) : -1;
    if (own < 0)
        return {{},
                QStringLiteral("its drive field (%1) is not valid text in the system's character encoding")
                    .arg(where)};
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
        return {{},
                QStringLiteral("its drive field (%1) is \"%2\", which holds no letter or digit and so cannot "
                               "be a drive: ")
                        .arg(where, text) +
                    writeItToo};
    if (gluedAfter(line, own, *search))
        return {{},
                QStringLiteral("its drive field (%1) is \"%2\", which ends in the middle of a word: what is "
                               "written there is longer than the field. ")
                        .arg(where, text) +
                    writeIt};
    // A drive holds no blank, and between blanks only its colon tells it from a word: replacing the
    // "E" of "REM E is the drive" everywhere would turn every "E:" into "F::".
    if (blankAt(0) >= 0 || pastColon || (besideBlanks && !grown && !text.contains(QLatin1Char(':'))))
        return {
            {},
            QStringLiteral("its drive field (%1) is \"%2\", which cannot be told from the words around it: "
                           "a drive holds no blank and ends in a colon. ")
                    .arg(where, text) +
                writeIt};
    // A drive is a name and its colon. Whatever else stands there ("bin" of "#!/bin/sh", 've=' of
    // 'drive="E:"') is the script's own words, which a Save would rewrite wherever they stand.
    if (const qsizetype colon = text.indexOf(QLatin1Char(':'));
        colon <= 0 || !std::all_of(text.cbegin(), text.cbegin() + colon, nameCharacter))
        return {{},
                QStringLiteral("its drive field (%1) is \"%2\", which is not a drive: a drive is a name and "
                               "its colon, as %3 is. ")
                        .arg(where, text, example) +
                    writeIt};
    const std::optional<QByteArray> bytes = encodeLocal(replacement);
    if (!bytes)
        return {{}, unencodable(replacement)};

    // Elsewhere the field's text counts as the drive only where it stands on its own: "e:" in "there:"
    // or in "$drive:" is part of a word, and rewriting it would break the script. Each search goes on
    // from where the last one stopped, so the whole takes one pass over the script.
    const QByteArrayMatcher matcher(*search);
    QByteArray result;
    result.reserve(script.size());
    qsizetype from = 0;
    qsizetype found = matcher.indexIn(script);
    while (found >= 0) {
        if (found != own && (gluedBefore(script, found, *search) || gluedAfter(script, found, *search))) {
            found = matcher.indexIn(script, found + 1);
            continue;
        }
        result.append(script.constData() + from, found - from);
        result.append(*bytes);
        from = found + search->size();
        found = matcher.indexIn(script, from);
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

    // One pass from left to right, so that what one name inserts is never taken for the other's
    // placeholder: a host called bbbserver stays bbbserver. At each place, "aaa" or "bbb" there is a
    // placeholder; the pass is made twice, first to count them and so to size the result, then to fill.
    const char *const text = script.constData();
    const qsizetype size = script.size();
    auto placeholderAt = [text, size](qsizetype at) {
        const char c = text[at];
        return (c == 'a' || c == 'b') && at + 2 < size && text[at + 1] == c && text[at + 2] == c ? c : '\0';
    };
    qsizetype hosts = 0;
    qsizetype drives = 0;
    for (qsizetype at = 0; at < size;) {
        const char found = placeholderAt(at);
        hosts += found == 'a';
        drives += found == 'b';
        at += found ? 3 : 1;
    }
    if (hosts + drives == 0)
        return {{},
                QStringLiteral("it holds neither placeholder (aaa, bbb) any more: the network details were "
                               "already written into it. Click Reset to bring back the template, then enter "
                               "the host name and drive name and click Save")};
    QByteArray result(size + hosts * (hostBytes->size() - 3) + drives * (driveBytes->size() - 3),
                      Qt::Uninitialized);
    char *out = result.data();
    qsizetype from = 0;
    for (qsizetype at = 0; at < size;) {
        const char found = placeholderAt(at);
        if (!found) {
            ++at;
            continue;
        }
        out = std::copy(text + from, text + at, out);
        const QByteArray &name = found == 'a' ? *hostBytes : *driveBytes;
        out = std::copy(name.cbegin(), name.cend(), out);
        at += 3;
        from = at;
    }
    std::copy(text + from, text + size, out);
    return {result, {}};
}

EditResult fillNetworkBackup(const QByteArray &script, const QByteArray &templateText,
                             const QString &templateName, const QString &host, const QString &drive)
{
    if (script != templateText)
        return {{},
                QStringLiteral("it is no longer the template %1: the network details were already written "
                               "into it (or it was changed by hand), and an \"aaa\" or \"bbb\" in it now may "
                               "be part of a name. Click Reset to bring back the template, then enter the "
                               "host name and drive name and click Save")
                    .arg(templateName)};
    return fillPlaceholders(script, host, drive);
}
