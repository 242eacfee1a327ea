#include "scripts/platform.h"

#include <QProcess>

void startInOwnProcessGroup(QProcess &)
{
    // taskkill /T finds the script's children by their parent, so nothing is needed at start.
}

void stopProcessTree(QProcess &process)
{
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
    const QString taskkill = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows")) +
                             QStringLiteral("\\System32\\taskkill.exe");
    QProcess::execute(
        taskkill, {QStringLiteral("/PID"), QString::number(pid), QStringLiteral("/T"), QStringLiteral("/F")});
    process.waitForFinished(2000);
}
