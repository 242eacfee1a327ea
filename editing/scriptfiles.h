#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

class QFile;
class QFileDevice;

// What writing a script needs of the file system, in the platform's own calls where Qt's would hide the
// system's reason or block.

// A script is never anywhere near this large; reading one that is would only fill the memory.
inline constexpr qint64 maxScriptBytes = 64 * 1024 * 1024;

// A script or template opened for reading, or for writing in place, without ever blocking on what the
// name turns out to be: only a regular file is opened. Otherwise file is null and problem says why.
struct OpenedFile
{
    std::unique_ptr<QFile> file;
    QString problem;
};
OpenedFile openRegularFile(const QString &path, QIODevice::OpenMode mode);

// Why putting a new file in place of this one would lose something (another owner or group, other
// names, special mode bits, a link, a folder the operator may not create files in), or an empty
// string when a new file loses nothing.
QString replacementWouldLose(const QString &path);

// Makes sure the open file can grow to size bytes, so that overwriting it cannot run out of space part
// way. Gives the reason when it cannot, else an empty string.
QString reserveSpace(QFileDevice &file, qint64 size);

// Writes the bytes over the open file from its start, cuts it to their length and waits until they
// are on the disk, without going through a buffer, so that a failure always comes with the system's
// reason. Gives that reason on failure, else an empty string.
QString overwriteFile(QFileDevice &file, const QByteArray &bytes);
