#include "schedule/scheduleplatform.h"

#include <unistd.h>

QString launchdUserDomain()
{
    return QStringLiteral("gui/") + QString::number(::getuid());
}
