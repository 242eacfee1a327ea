#include "running/runlog.h"

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

void yieldToTheWindowOnWaking()
{
#ifdef Q_OS_LINUX
    // A batch thread is never preferred over the running one when it wakes; it gets as much of the
    // processor as before, only not at the moment the window's thread is using it.
    const sched_param parameters = {};
    ::sched_setscheduler(0, SCHED_BATCH, &parameters);
#endif
}
