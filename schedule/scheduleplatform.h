#pragma once

#include <QString>

// What the scheduler needs of the system that only a system call can tell.

// The launchd domain of the operator's own agents, "gui/<uid>"; empty where there is no launchd.
QString launchdUserDomain();
