#include "scripts/platform.h"

#include <QDir>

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

ScriptCommand scriptCommand(ScriptHost host, const QString &interpreter, const QString &directory,
                            const QString &scriptName)
{
    QString path = QDir(directory).filePath(scriptName);
    if (host == ScriptHost::PosixShell)
        return {interpreter, {path}};
    // /d keeps AutoRun commands from the registry out of the operator's script.
    return {interpreter,
            {QStringLiteral("/d"), QStringLiteral("/c"), path.replace(QLatin1Char('/'), QLatin1Char('\\'))}};
}
