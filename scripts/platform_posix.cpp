#include "scripts/platform.h"

#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

void startInOwnProcessGroup(QProcess &process)
{
    process.setChildProcessModifier([] { ::setsid(); });
}

void stopProcessTree(QProcess &process)
{
    const auto group = static_cast<pid_t>(process.processId());
    if (group <= 0)
        return;
    ::kill(-group, SIGTERM);
    process.waitForFinished(2000);
    // Whatever ignored the polite request, the script's own children included.
    ::kill(-group, SIGKILL);
    process.waitForFinished(1000);
}
