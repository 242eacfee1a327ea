#include "app/console.h"

#include <csignal>

namespace {
void ignorePipe(int) {}
} // namespace

void prepareConsole()
{
    // A reader that goes away (| head) must not end the program in the middle of a backup: writing then
    // fails quietly, and the run and its log go on. A handler rather than SIG_IGN, so that the scripts,
    // which inherit an ignored signal, still get the usual SIGPIPE.
    struct sigaction action = {};
    action.sa_handler = ignorePipe;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}
