#include "app/notify.h"

QString notifyDesktop(const QString &, const QString &)
{
    // The Task Scheduler keeps each run's result in its history; the next window start says it too.
    return QStringLiteral("desktop notifications are not sent on Windows");
}
