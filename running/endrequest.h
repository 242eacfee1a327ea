#pragma once

#include <functional>

class QObject;

// Calls handler from the event loop, with the signal's number, when the program is asked from outside
// to end (SIGTERM, SIGHUP or SIGINT), for as long as context lives.
void onEndRequest(QObject *context, std::function<void(int signal)> handler);
