#include "schedule/scheduleplatform.h"

QString launchdUserDomain()
{
    return {};
}

bool cronDaemonRuns()
{
    return true;
}
