#include "running/processtree.h"

#include <QObject>
#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

// The process groups of the scripts that run now. A plain array: it must still be there when the
// clean-up at exit runs, after other objects of the program are gone.
pid_t runningGroups[8];

void trackGroup(pid_t group)
{
    for (pid_t &slot : runningGroups) {
        if (slot == 0) {
            slot = group;
            return;
        }
    }
}

void forgetGroup(pid_t group)
{
    for (pid_t &slot : runningGroups) {
        if (slot == group)
            slot = 0;
    }
}

// Runs when the program ends through exit(), which is also how Qt ends it when the display goes away:
// the form's own clean-up never runs then.
void stopRunningGroupsAtExit()
{
    bool any = false;
    for (pid_t group : runningGroups) {
        if (group > 0 && ::kill(-group, SIGTERM) == 0)
            any = true;
    }
    for (int wait = 0; any && wait < 20; ++wait) {
        ::usleep(50 * 1000);
        any = false;
        for (pid_t group : runningGroups)
            any = any || (group > 0 && ::kill(-group, 0) == 0);
    }
    for (pid_t group : runningGroups) {
        if (group > 0)
            ::kill(-group, SIGKILL);
    }
}

} // namespace

void tieScriptToProgram(QProcess &process)
{
    const pid_t program = ::getpid();
    process.setChildProcessModifier([program] {
        ::setsid();
#ifdef Q_OS_LINUX
        // Should the program be killed outright, the script is killed with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != program)
            ::_exit(127);
#else
        Q_UNUSED(program);
#endif
    });
    static const bool cleanUpRegistered = std::atexit(stopRunningGroupsAtExit) == 0;
    Q_UNUSED(cleanUpRegistered);
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        const auto group = static_cast<pid_t>(process.processId());
        trackGroup(group);
        QObject::connect(&process, &QProcess::finished, &process, [group] { forgetGroup(group); });
    });
}

void stopProcessTree(QProcess &process, std::chrono::milliseconds grace)
{
    const auto group = static_cast<pid_t>(process.processId());
    if (group <= 0)
        return;
    ::kill(-group, SIGTERM);
    process.waitForFinished(int(grace.count()));
    // Whatever ignored the polite request, the script's own children included.
    ::kill(-group, SIGKILL);
    process.waitForFinished(1000);
    forgetGroup(group);
}

void askTreeToStop(qint64 pid)
{
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
}

void forceTreeToStop(qint64 pid)
{
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
}
