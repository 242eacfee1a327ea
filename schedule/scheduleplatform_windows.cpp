#include "schedule/scheduleplatform.h"

QString launchdUserDomain()
{
    return {};
}
