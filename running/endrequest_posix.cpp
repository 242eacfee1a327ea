#include "running/endrequest_posix.h"
#include "running/endrequest.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int endRequestPipe[2] = {-1, -1};
volatile sig_atomic_t lastEndRequest = 0;

// Only the signal's number crosses the pipe: nothing else may be done in a signal handler.
void noteEndRequest(int signal)
{
    const int savedErrno = errno;
    lastEndRequest = signal;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(endRequestPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void onEndRequest(QObject *context, std::function<void(int signal)> handler)
{
    if (endRequestPipe[0] < 0) {
        if (::pipe(endRequestPipe) != 0)
            return;
        for (int end : endRequestPipe) {
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        }
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
            struct sigaction previous;
            // A signal the program was told to ignore (nohup) stays ignored.
            if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
                continue;
            struct sigaction action = {};
            action.sa_handler = noteEndRequest;
            sigemptyset(&action.sa_mask);
            // Not restarted: a write that blocks (a reader of the output that stopped reading) gives way
            // to the request, which the event loop could not otherwise handle.
            action.sa_flags = 0;
            ::sigaction(signal, &action, nullptr);
        }
    }
    auto *notifier = new QSocketNotifier(endRequestPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        unsigned char bytes[64];
        int signal = 0;
        for (ssize_t got; (got = ::read(endRequestPipe[0], bytes, sizeof bytes)) > 0;)
            signal = bytes[got - 1];
        if (signal != 0)
            handler(signal);
    });
}

int pendingEndRequest()
{
    return lastEndRequest;
}

int endRequestDescriptor()
{
    return endRequestPipe[0];
}
