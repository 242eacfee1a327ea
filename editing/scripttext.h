#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Scripts are handled as the bytes they hold. Only the parts that an edit replaces change; line ends,
// a byte-order mark and bytes that are not valid text in the system's encoding all come back as they
// were. Texts from the window are converted with the system's 8-bit encoding (the ANSI code page on
// Windows, UTF-8 elsewhere).

// The text's first line: everything before its first carriage return or line feed.
QByteArray firstLine(const QByteArray &text);

// Up to length characters of the first line of text, from the 0-based position start on.
QString firstLineSlice(const QString &text, qsizetype start, qsizetype length);

QString decodeLocal(const QByteArray &bytes);
// Nothing when the system's encoding cannot hold the text.
std::optional<QByteArray> encodeLocal(const QString &text);

// True when the text holds a character that no line of a script can hold: a line break, a zero
// character, or another control character.
bool holdsControlCharacter(const QString &text);

// An edit gives the new bytes of a script, or why it refuses to change it.
struct EditResult
{
    QByteArray text;
    QString problem;
};
using ScriptEdit = std::function<EditResult(const QByteArray &)>;

// The drive field of a script's first line (start and length in characters), replaced by replacement
// there and wherever else its text stands on its own, not run on from or into a word. A field that
// cannot be a drive (no letter or digit, a control character, or cut off in the middle of a word) is
// refused.
EditResult replaceDriveField(const QByteArray &script, qsizetype start, qsizetype length,
                             const QString &replacement);

// The network backup script's placeholders, "aaa" by the host name and "bbb" by the drive name, in one
// pass from left to right. A script that holds neither has been filled in already and is refused.
EditResult fillPlaceholders(const QByteArray &script, const QString &host, const QString &drive);
