#pragma once

// Kept apart from the rest of the test support: the Windows headers it needs define words such as
// "near" that other tests use.

#include <QFile>
#include <QString>

#include <cerrno>
#ifdef Q_OS_UNIX
#include <csignal>
#else
#include <qt_windows.h>
#endif

namespace testsupport {

// Whether the process has ended.
inline bool processGone(qint64 pid)
{
#ifdef Q_OS_LINUX
    // A zombie that nobody reaps has ended all the same.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
#elif defined(Q_OS_UNIX)
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#else
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return true;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
#endif
}

} // namespace testsupport
