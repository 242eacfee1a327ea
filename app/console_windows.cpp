#include "app/console.h"

#include <cerrno>
#include <cstdio>
#include <windows.h>

void keepStandardStreamsOpen()
{
    // Windows gives the program's files no numbers that its standard streams could have had.
}

void prepareConsole()
{
    // A program built for the window has no console of its own: started from one, it writes to its
    // parent's, unless its output is already going elsewhere (a file, a pipe).
    const bool redirected = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN;
    if (redirected || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    FILE *stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stdout);
    freopen_s(&stream, "CONOUT$", "w", stderr);
}

bool writeToConsole(int stream, const QByteArray &bytes, QString *problem)
{
    FILE *file = stream == 2 ? stderr : stdout;
    const bool whole = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    if (std::fflush(file) == 0 && whole)
        return true;
    // A pipe whose reader has gone is no failure to tell.
    if (errno != EPIPE && errno != EINVAL && problem)
        *problem = qt_error_string(errno);
    return false;
}
