#include "running/runlog.h"

void yieldToTheWindowOnWaking()
{
    // A lower priority would let a busy machine starve the writer: the log would lose output.
}

void failWritesPastFileSizeLimit()
{
    // Windows has no file size limit that ends a program.
}
