#include "scripts/consoledecoder.h"

#include <utility>

namespace {

// Qt's own stateful decoder (6.4) drops the byte that breaks off a character left incomplete at the end
// of the previous piece, so the bytes of an incomplete character are kept here and decoded with the
// next piece.
class Utf8Decoder : public ConsoleDecoder
{
public:
    QString decode(QByteArrayView bytes) override
    {
        if (m_pending.isEmpty())
            return decodeWhole(bytes);
        m_pending += bytes;
        const QByteArray joined = std::exchange(m_pending, QByteArray());
        return decodeWhole(joined);
    }

    QString finish() override
    {
        if (m_pending.isEmpty())
            return {};
        m_pending.clear();
        return QString(QChar::ReplacementCharacter);
    }

private:
    QString decodeWhole(QByteArrayView bytes)
    {
        const qsizetype whole = bytes.size() - incompleteEnd(bytes);
        m_pending = bytes.sliced(whole).toByteArray();
        return QString::fromUtf8(bytes.first(whole));
    }

    // How many bytes at the end start a character that the next piece may complete.
    static qsizetype incompleteEnd(QByteArrayView bytes)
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

    QByteArray m_pending;
};

class CodePageDecoder : public ConsoleDecoder
{
public:
    CodePageDecoder(const std::bitset<256> &leadBytes, CodePageConvert convert)
        : m_leadBytes(leadBytes), m_convert(std::move(convert))
    {}

    QString decode(QByteArrayView bytes) override
    {
        if (m_pending.isEmpty())
            return decodeWhole(bytes);
        m_pending += bytes;
        const QByteArray joined = std::exchange(m_pending, QByteArray());
        return decodeWhole(joined);
    }

    QString finish() override
    {
        if (m_pending.isEmpty())
            return {};
        m_pending.clear();
        return QString(QChar::ReplacementCharacter);
    }

private:
    bool isLead(char byte) const { return m_leadBytes.test(static_cast<uchar>(byte)); }

    // Converts the whole characters and keeps a lead byte at the very end for the next piece. The
    // scan starts at the front, since a second byte can look like a lead byte.
    QString decodeWhole(QByteArrayView bytes)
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
        m_pending = bytes.sliced(whole).toByteArray();
        return convert(bytes.first(whole));
    }

    QString convert(QByteArrayView bytes) const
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

    std::bitset<256> m_leadBytes;
    CodePageConvert m_convert;
    QByteArray m_pending; // a lead byte whose second byte has not come yet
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
