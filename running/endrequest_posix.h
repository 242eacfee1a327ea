#pragma once

// Readable as soon as a request to end has come, also before the event loop has seen it: a writer that
// waits for its reader can wait on it too. -1 until onEndRequest has been called.
int endRequestDescriptor();
