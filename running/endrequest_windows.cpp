#include "running/endrequest.h"

void onEndRequest(QObject *, std::function<void(int)>)
{
    // A Windows program with a window gets no console signals; the end of a session reaches it as a
    // request to close the window, and the job object covers every other way it can end.
}
