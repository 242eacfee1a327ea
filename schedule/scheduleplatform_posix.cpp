#include "schedule/scheduleplatform.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

QString launchdUserDomain()
{
    return QStringLiteral("gui/") + QString::number(::getuid());
}

bool cronDaemonRuns()
{
    // The processes' names where /proc tells them (Linux); elsewhere it cannot be told here.
    const QDir proc(QStringLiteral("/proc"));
    if (!QFile::exists(proc.filePath(QStringLiteral("self/comm"))))
        return true;
    // Where other users' processes are hidden (hidepid), root's cron cannot be seen either.
    if (QFile initName(proc.filePath(QStringLiteral("1/comm"))); !initName.open(QIODevice::ReadOnly))
        return true;
    static const QStringList daemons{QStringLiteral("cron"), QStringLiteral("crond"),
                                     QStringLiteral("cronie"), QStringLiteral("fcron"),
                                     QStringLiteral("dcron")};
    for (const QString &process : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (process.isEmpty() || !process.front().isDigit())
            continue;
        QFile comm(proc.filePath(process + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && daemons.contains(QString::fromUtf8(comm.readAll().trimmed())))
            return true;
    }
    return false;
}
