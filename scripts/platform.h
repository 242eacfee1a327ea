#pragma once

#include <QString>
#include <QStringList>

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
};

ScriptHost nativeScriptHost();

// The interpreter that runs scripts here: /bin/sh, or the command interpreter that %ComSpec% names.
QString nativeInterpreter(ScriptHost host);

// The script is always named by its full path in the directory, so the interpreter neither looks it up
// on the PATH nor depends on how it resolves relative names.
ScriptCommand scriptCommand(ScriptHost host, const QString &interpreter, const QString &directory,
                            const QString &scriptName);

// The folder that holds the scripts and the template folder: the program's current directory.
QString scriptFolder();

// Starts the script as the leader of a process group of its own, so that the programs it starts can
// be stopped with it.
void startInOwnProcessGroup(QProcess &process);

// Stops a running script and every program it started, and waits briefly for them to end.
void stopProcessTree(QProcess &process);
