#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// How a script file is run on each platform.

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
