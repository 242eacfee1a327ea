#pragma once

#include <QString>

// What the scheduler needs of the system that only a system call can tell.

// The launchd domain of the operator's own agents, "gui/<uid>"; empty where there is no launchd.
QString launchdUserDomain();

// Whether a cron daemon runs now, to read the crontab's entries; true where that cannot be told.
bool cronDaemonRuns();
