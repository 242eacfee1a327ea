#include "running/endrequest.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <atomic>

#include <windows.h>

namespace {

// The handler runs on a thread of the system's own: it only hands the request to the event loop, where
// the context is looked at.
QPointer<QObject> endRequestContext;
std::atomic<int> lastEndRequest{0};
std::function<void(int)> endRequestHandler;

BOOL WINAPI noteConsoleRequest(DWORD type)
{
    // Numbered as the C runtime numbers the signals: Ctrl+C is SIGINT, Ctrl+Break SIGBREAK.
    const int signal = type == CTRL_C_EVENT ? 2 : type == CTRL_BREAK_EVENT ? 21 : 0;
    QObject *context = endRequestContext.data();
    if (signal == 0 || !context)
        return FALSE;
    QMetaObject::invokeMethod(
        context,
        [signal] {
            if (endRequestHandler)
                endRequestHandler(signal);
        },
        Qt::QueuedConnection);
    return TRUE;
}

} // namespace

void onEndRequest(QObject *context, std::function<void(int)> handler)
{
    // A program with a window gets no console requests; the end of a session reaches it as a request to
    // close the window, and the job object covers every other way it can end. From a console, Ctrl+C
    // and Ctrl+Break ask the command line to end.
    endRequestContext = context;
    endRequestHandler = std::move(handler);
    SetConsoleCtrlHandler(noteConsoleRequest, TRUE);
}

int pendingEndRequest()
{
    return lastEndRequest;
}
