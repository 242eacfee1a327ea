#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <bitset>
#include <functional>
#include <memory>

// Turns what a program writes to its console into text, piece by piece. The bytes of a character that
// is split between two pieces wait for the rest; bytes that are not valid in the encoding come out as
// U+FFFD, never dropped. One decoder per stream, since it keeps the bytes of an incomplete character.
class ConsoleDecoder
{
public:
    virtual ~ConsoleDecoder() = default;
    QString decode(QByteArrayView bytes);
    // The end of the stream: a character left incomplete comes out as U+FFFD.
    QString finish();

protected:
    // How many bytes at the end begin a character that the next piece may complete.
    virtual qsizetype incompleteEnd(QByteArrayView bytes) const = 0;
    // Whole characters as text.
    virtual QString convert(QByteArrayView wholeCharacters) const = 0;

private:
    QByteArray m_pending; // the start of a character whose rest has not come yet
};

std::unique_ptr<ConsoleDecoder> utf8Decoder();

// A decoder for a single- or double-byte code page, as Windows' OEM code pages are: it cuts the bytes
// into characters by the code page's lead bytes, so that a lead byte at the end of a piece waits for
// its second byte, and convert turns whole characters into text, or gives a null string when they are
// not valid in the code page.
using CodePageConvert = std::function<QString(QByteArrayView wholeCharacters)>;
std::unique_ptr<ConsoleDecoder> codePageDecoder(const std::bitset<256> &leadBytes, CodePageConvert convert);
