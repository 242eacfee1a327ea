#include "running/scriptcommand.h"

#include <QDir>
#include <QProcess>

ScriptHost nativeScriptHost()
{
#ifdef Q_OS_WIN
    return ScriptHost::WindowsCommandInterpreter;
#else
    return ScriptHost::PosixShell;
#endif
}

QString nativeInterpreter(ScriptHost host)
{
    if (host == ScriptHost::PosixShell)
        return QStringLiteral("/bin/sh");
    const QString comSpec = qEnvironmentVariable("ComSpec");
    if (!comSpec.isEmpty())
        return comSpec;
    // Never a bare "cmd.exe": Windows would look for it in the current directory first.
    return qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows")) +
           QStringLiteral("\\System32\\cmd.exe");
}

static QString windowsScriptPath(const QString &directory, const QString &scriptName)
{
    return QDir(directory).filePath(scriptName).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

ScriptCommand scriptCommand(ScriptHost host, const QString &interpreter, const QString &directory,
                            const QString &scriptName)
{
    if (host == ScriptHost::PosixShell)
        return {interpreter, {QDir(directory).filePath(scriptName)}, {}};
    // /d keeps AutoRun commands from the registry out of the operator's script. With /s cmd takes away
    // exactly the outer pair of quotes and runs the rest, "<path>", as one command; without it, cmd
    // strips the quotes itself when the path holds & ( ) ^ and splits the path there.
    return {interpreter,
            {},
            QStringLiteral("/d /s /c \"\"") + windowsScriptPath(directory, scriptName) +
                QStringLiteral("\"\"")};
}

QString scriptCommandProblem(ScriptHost host, const QString &directory, const QString &scriptName)
{
    if (host == ScriptHost::PosixShell)
        return {};
    // cmd replaces %NAME% in its command line even between quotes, and !NAME! too where the registry
    // turns delayed expansion on for every cmd (/d does not stop that): such a path could name another
    // file. Windows paths cannot hold a quote, so nothing else escapes the quotes.
    const QString path = windowsScriptPath(directory, scriptName);
    for (const QChar c : path) {
        if (c == QLatin1Char('%') || c == QLatin1Char('!'))
            return QStringLiteral("its path %1 holds the character \"%2\", which the command interpreter "
                                  "would read as the start of a variable's name, so it could run another "
                                  "file; keep the scripts in a folder whose path has no \"%\" and no \"!\"")
                .arg(path, c);
    }
    return {};
}

void setScriptCommand(QProcess &process, const ScriptCommand &command)
{
    process.setProgram(command.program);
    process.setArguments(command.arguments);
#ifdef Q_OS_WIN
    process.setNativeArguments(command.nativeArguments);
#endif
}
