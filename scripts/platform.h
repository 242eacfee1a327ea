#pragma once

#include "scripts/consoledecoder.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFile;
class QFileDevice;
class QObject;
class QProcess;

// How a script file is run on each platform. Everything that differs between Windows and the POSIX
// systems lives behind these functions.

enum class ScriptHost
{
    PosixShell,               // /bin/sh reads the file
    WindowsCommandInterpreter // cmd.exe runs the batch file
};

struct ScriptCommand
{
    QString program;
    QStringList arguments;
    // cmd.exe parses its command line by rules of its own, which no quoting of separate arguments
    // meets: there the whole command line after the program is given as it is to be read.
    QString nativeArguments;
};

ScriptHost nativeScriptHost();

// The interpreter that runs scripts here: /bin/sh, or the command interpreter that %ComSpec% names.
QString nativeInterpreter(ScriptHost host);

// The script is always named by its path in the directory, so the interpreter neither looks it up on
// the PATH nor depends on how it resolves bare names. For cmd.exe the path is quoted whole, so that
// blanks and & ( ) ^ , ; = in it are part of the name.
ScriptCommand scriptCommand(ScriptHost host, const QString &interpreter, const QString &directory,
                            const QString &scriptName);

// Why the interpreter would not run exactly the script under that command, in words for the
// operator, or an empty string when it would.
QString scriptCommandProblem(ScriptHost host, const QString &directory, const QString &scriptName);

// Gives the process the command, in the form the platform's process creation needs.
void setScriptCommand(QProcess &process, const ScriptCommand &command);

// The folder that holds the scripts and the template folder: the program's current directory. On the
// POSIX systems it is ".", so that a folder name that is not valid text never decides which file is
// run or written; Windows paths are whole UTF-16 text, and there it is the full path.
QString scriptFolder();

// Why nothing can be done in the folder (it has been deleted, or cannot be read), for the operator, or
// an empty string when all is well.
QString folderProblem(const QString &folder);

// Starts the script as the leader of a process group of its own, so that the programs it starts can be
// stopped with it, and ties it to the program: however the program ends (Quit, a signal, a lost
// display, a crash), the script does not go on without it.
void tieScriptToProgram(QProcess &process);

// Stops a running script and every program it started, and waits briefly for them to end.
void stopProcessTree(QProcess &process);

// The same in two steps that never wait, for the script whose process number is pid: first asks it and
// what it started to end, then makes them.
void askTreeToStop(qint64 pid);
void forceTreeToStop(qint64 pid);

// Calls handler from the event loop when the program is asked from outside to end (SIGTERM, SIGHUP or
// SIGINT), for as long as context lives.
void onEndRequest(QObject *context, std::function<void()> handler);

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

// What stands at the path when that is something other than a regular file ("a directory", "a named
// pipe (FIFO)", ...), or an empty string, also when nothing is there.
QString notARegularFile(const QString &path);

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

// A decoder for the encoding in which console programs write here: UTF-8 on Linux and macOS, the OEM
// code page on Windows.
std::unique_ptr<ConsoleDecoder> consoleDecoder();
