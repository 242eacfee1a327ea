#pragma once

#include <functional>

class QObject;

// Calls handler from the event loop, with the signal's number, when the program is asked from outside
// to end (SIGTERM, SIGHUP or SIGINT), for as long as context lives.
void onEndRequest(QObject *context, std::function<void(int signal)> handler);

// The signal of the last request to end, 0 while none has come. Safe to ask at any moment, also while
// the event loop is kept from running: a write that blocks is interrupted by the request, and the
// writer can then see that it is to give up.
int pendingEndRequest();
