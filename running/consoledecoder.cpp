#include "running/consoledecoder.h"

#include <utility>

QString ConsoleDecoder::decode(QByteArrayView bytes)
{
    QByteArray joined = std::exchange(m_pending, QByteArray());
    joined += bytes;
    const qsizetype whole = joined.size() - incompleteEnd(joined);
    m_pending = joined.sliced(whole);
    return convert(QByteArrayView(joined).first(whole));
}

QString ConsoleDecoder::finish()
{
    if (m_pending.isEmpty())
        return {};
    m_pending.clear();
    return QString(QChar::ReplacementCharacter);
}

namespace {

// Qt's own stateful decoder (6.4) drops the byte that breaks off a character left incomplete at the end
// of the previous piece, so the bytes of an incomplete character are kept back and decoded with the
// next piece.
class Utf8Decoder : public ConsoleDecoder
{
protected:
    qsizetype incompleteEnd(QByteArrayView bytes) const override
    {
        for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
            const auto byte = static_cast<uchar>(bytes[bytes.size() - back]);
            if ((byte & 0xC0) == 0x80)
                continue; // a continuation byte: its lead byte is further back
            // Bytes that can never start a character are left to the decoding, which marks them.
            const qsizetype length = byte >= 0xF5   ? 1
                                     : byte >= 0xF0 ? 4
                                     : byte >= 0xE0 ? 3
                                     : byte >= 0xC2 ? 2
                                                    : 1;
            return length > back ? back : 0;
        }
        return 0;
    }

    QString convert(QByteArrayView wholeCharacters) const override
    {
        return QString::fromUtf8(wholeCharacters);
    }
};

class CodePageDecoder : public ConsoleDecoder
{
public:
    CodePageDecoder(const std::bitset<256> &leadBytes, CodePageConvert convert)
        : m_leadBytes(leadBytes), m_convert(std::move(convert))
    {}

protected:
    // A lead byte at the very end waits for its second byte. The scan starts at the front, since a
    // second byte can look like a lead byte.
    qsizetype incompleteEnd(QByteArrayView bytes) const override
    {
        qsizetype whole = 0;
        while (whole < bytes.size()) {
            if (!isLead(bytes[whole]))
                ++whole;
            else if (whole + 1 < bytes.size())
                whole += 2;
            else
                break;
        }
        return bytes.size() - whole;
    }

    QString convert(QByteArrayView bytes) const override
    {
        if (bytes.isEmpty())
            return {};
        if (QString text = m_convert(bytes); !text.isNull())
            return text;
        // Something in there is not valid: character by character, so that only that shows as U+FFFD.
        QString text;
        for (qsizetype i = 0; i < bytes.size();) {
            const qsizetype length = isLead(bytes[i]) && i + 1 < bytes.size() ? 2 : 1;
            const QString character = m_convert(bytes.sliced(i, length));
            if (!character.isNull()) {
                text += character;
                i += length;
            } else {
                // Only the first byte is lost: the second may be a line end of its own.
                text += QChar::ReplacementCharacter;
                ++i;
            }
        }
        return text;
    }

private:
    bool isLead(char byte) const { return m_leadBytes.test(static_cast<uchar>(byte)); }

    std::bitset<256> m_leadBytes;
    CodePageConvert m_convert;
};

} // namespace

std::unique_ptr<ConsoleDecoder> utf8Decoder()
{
    return std::make_unique<Utf8Decoder>();
}

std::unique_ptr<ConsoleDecoder> codePageDecoder(const std::bitset<256> &leadBytes, CodePageConvert convert)
{
    return std::make_unique<CodePageDecoder>(leadBytes, std::move(convert));
}

#ifndef Q_OS_WIN
std::unique_ptr<ConsoleDecoder> consoleDecoder()
{
    // Qt 6 takes the 8-bit encoding of Linux and macOS to be UTF-8, whatever the locale says, and so
    // names files; under a C or POSIX locale programs pass the bytes of those names through unchanged.
    return utf8Decoder();
}
#endif

QString markZeroBytes(QString text)
{
    if (text.contains(QChar(u'\0')))
        text.replace(QChar(u'\0'), QChar(zeroByteMark));
    return text;
}

QString decodeOutputPiece(ConsoleDecoder &decoder, const QByteArray &piece)
{
    // No encoding of a console has a zero byte inside a character, so the decoder ends a character
    // left incomplete before one (it shows as U+FFFD) and decodes the zero byte as U+0000.
    return markZeroBytes(decoder.decode(piece));
}

QStringList lastLines(ConsoleDecoder &decoder, const QByteArray &tail, bool truncated, int maxLines)
{
    QStringList lines = (decodeOutputPiece(decoder, tail) + decoder.finish()).split(QLatin1Char('\n'));
    if (truncated && !lines.isEmpty())
        lines.removeFirst();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.size() > maxLines)
        lines = lines.mid(lines.size() - maxLines);
    return lines;
}
