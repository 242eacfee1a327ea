#include "app/console.h"

#include "running/endrequest.h"
#include "running/endrequest_posix.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {
void ignorePipe(int) {}
} // namespace

void keepStandardStreamsOpen()
{
    for (int stream = 0; stream <= 2; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is the closed stream's.
        const int opened = ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != stream)
            ::close(opened);
    }
}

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

bool writeToConsole(int stream, const QByteArray &bytes, QString *problem)
{
    // A reader that stopped reading holds a write up for as long as it likes. Waiting in poll() on the
    // output and the requests to end together lets a request that comes at any moment, also just
    // before a write, end the wait; no more is written than a pipe takes without blocking. Once asked to
    // end, a reader still gets what is left (the script's last words, the line that says how the run
    // ended), but only one that reads within a moment.
    constexpr int endingWaitMs = 250;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const bool ending = pendingEndRequest() != 0;
        pollfd waits[2] = {{stream, POLLOUT, 0}, {ending ? -1 : endRequestDescriptor(), POLLIN, 0}};
        const int ready = ::poll(waits, 2, ending ? endingWaitMs : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        if (waits[1].revents & POLLIN)
            continue; // asked to end: from now on the wait is short
        if (!(waits[0].revents & POLLOUT))
            return false; // nobody reads at all: the run goes on, and its log keeps the output
        const auto chunk = size_t(std::min<qsizetype>(bytes.size() - done, PIPE_BUF));
        const ssize_t written = ::write(stream, bytes.constData() + done, chunk);
        if (written > 0)
            done += written;
        else if (written < 0 && errno != EINTR && errno != EAGAIN) {
            // A reader that went away (| head) is no failure to tell; a full disk or a size limit is.
            if (errno != EPIPE && problem)
                *problem = qt_error_string(errno);
            return false;
        }
    }
    return true;
}
