#include "running/runlog.h"

#include <csignal>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace {
void noteFileSizeLimit(int) {}
} // namespace

void yieldToTheWindowOnWaking()
{
#ifdef Q_OS_LINUX
    // A batch thread is never preferred over the running one when it wakes; it gets as much of the
    // processor as before, only not at the moment the window's thread is using it.
    const sched_param parameters = {};
    ::sched_setscheduler(0, SCHED_BATCH, &parameters);
#endif
}

void failWritesPastFileSizeLimit()
{
    // A handler rather than SIG_IGN, so that the scripts, which inherit an ignored signal, keep the
    // usual behaviour; a program that was told to ignore it already keeps ignoring it.
    struct sigaction previous;
    if (::sigaction(SIGXFSZ, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL)
        return;
    struct sigaction action = {};
    action.sa_handler = noteFileSizeLimit;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}
