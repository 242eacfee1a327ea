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

// Where a script keeps its drive in its own first line: the characters from start (0-based), length
// of them, and the longest name the field may have grown to hold since (see replaceDriveField).
struct DriveField
{
    qsizetype start;
    qsizetype length;
    qsizetype longestName;
};
// backup.bat and restore.bat: characters 4 to 6, a drive letter and its colon.
inline constexpr DriveField localDriveField{3, 3, 1};
// networkrestore.bat: characters 3 to 11, the name of a share and its colon. Windows share names run
// to 80 characters.
inline constexpr DriveField networkDriveField{2, 9, 80};

// The drive field of a script's first line, replaced by replacement there and wherever else its text
// stands on its own, not run on from or into a word. The field is its text without the blanks around
// it. A field that has grown past its characters (a longer name written by an earlier save) runs on to
// the colon that ends the name, when it holds no colon of its own and the name is no longer than the
// field's longest. A field that cannot be a drive (blanks only, no letter or digit, a control
// character, or cut off in the middle of a word) is refused. The work is linear in the script's size.
EditResult replaceDriveField(const QByteArray &script, const DriveField &field, const QString &replacement);

// The network backup script's placeholders, "aaa" by the host name and "bbb" by the drive name, in one
// pass from left to right. A script that holds neither has been filled in already and is refused.
EditResult fillPlaceholders(const QByteArray &script, const QString &host, const QString &drive);

// The same for networkbackup.bat, whose placeholders are the template's (templateText, what Reset puts
// there). Once a Save has written into it, an "aaa" or "bbb" in it may come from the names it wrote (a
// host called bbbserver), so it is filled only while it is still the template, byte for byte, and
// refused otherwise, whatever it holds.
EditResult fillNetworkBackup(const QByteArray &script, const QByteArray &templateText,
                             const QString &templateName, const QString &host, const QString &drive);
