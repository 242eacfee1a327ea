#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>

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

// A decoder for the encoding in which console programs write here: UTF-8 on Linux and macOS, the OEM
// code page on Windows.
std::unique_ptr<ConsoleDecoder> consoleDecoder();

// What stands for a zero byte of a script's output where it is shown: U+FFFD, as for bytes that are
// not valid text, which a zero byte in console output is not either. U+2400 SYMBOL FOR NULL would say
// more, but no font of a fresh Debian machine (DejaVu) nor the built-in one has it, so it would show
// as an empty box; U+FFFD is drawn everywhere. The log keeps the byte.
constexpr char16_t zeroByteMark = QChar::ReplacementCharacter;
// The text with each U+0000 in it shown as zeroByteMark.
QString markZeroBytes(QString text);

// A piece of a script's output as the panel shows it, decoded by the run's one decoder, so that a
// character split between two pieces stays whole, and each zero byte marked.
QString decodeOutputPiece(ConsoleDecoder &decoder, const QByteArray &piece);

// The complete lines at the end of a script's error output, decoded as its output is by a decoder of
// their own, at most maxLines of them. When the bytes are only the tail of a longer output, their
// first line may be cut and is left out.
QStringList lastLines(ConsoleDecoder &decoder, const QByteArray &tail, bool truncated, int maxLines);
