#include "app/console.h"

#include "running/endrequest.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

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

bool writeToConsole(int stream, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(stream, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && errno == EINTR && pendingEndRequest() == 0)
            continue;
        // Asked to end while the reader does not read, or nobody reads at all: the run goes on, and
        // its log keeps the output.
        return false;
    }
    return true;
}
