#include "settings/folderlock.h"

#include <QDir>
#include <QFileInfo>

#include <qt_windows.h>

namespace {

// The lock is on one byte far beyond any text the file holds: Windows keeps others from reading what
// a lock covers, and the holder's description must stay readable.
constexpr DWORD lockOffsetHigh = 0x40000000;

HANDLE handleOf(qintptr handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Shared with every reader and writer, so that a reader never stands in the holder's way.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

lockfile::Locked::~Locked()
{
    const HANDLE file = handleOf(m_handle);
    if (m_writable) {
        // What it said is no longer so.
        LARGE_INTEGER start = {};
        if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
            SetEndOfFile(file);
    }
    OVERLAPPED where = {};
    where.OffsetHigh = lockOffsetHigh;
    UnlockFileEx(file, 0, 1, 0, &where);
    CloseHandle(file);
}

bool lockfile::Locked::write(const QByteArray &text)
{
    const HANDLE file = handleOf(m_handle);
    LARGE_INTEGER start = {};
    if (!m_writable || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
        return false;
    DWORD written = 0;
    return WriteFile(file, text.constData(), DWORD(text.size()), &written, nullptr) &&
           written == DWORD(text.size());
}

lockfile::Attempt lockfile::tryLock(const QString &path)
{
    const std::wstring name = nativePath(path);
    bool writable = true;
    // Not inheritable: a script started meanwhile never holds the lock.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        writable = false;
        file = CreateFileW(name.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (QFileInfo(path).isDir())
            return {nullptr, false,
                    QStringLiteral("the lock file %1 is a directory").arg(QDir::toNativeSeparators(path))};
        return {nullptr, false,
                QStringLiteral("the lock file %1 cannot be opened: %2")
                    .arg(QDir::toNativeSeparators(path), qt_error_string(int(error)))};
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return {nullptr, false,
                QStringLiteral("the lock file %1 is not a regular file").arg(QDir::toNativeSeparators(path))};
    }
    OVERLAPPED where = {};
    where.OffsetHigh = lockOffsetHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return {nullptr, true, {}};
        return {nullptr, false,
                QStringLiteral("the lock file %1 cannot be locked: %2")
                    .arg(QDir::toNativeSeparators(path), qt_error_string(int(error)))};
    }
    return {std::make_unique<Locked>(reinterpret_cast<qintptr>(file), writable), false, {}};
}

QByteArray lockfile::readText(const QString &path)
{
    const std::wstring name = nativePath(path);
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    QByteArray text(4096, '\0');
    DWORD got = 0;
    if (!ReadFile(file, text.data(), DWORD(text.size()), &got, nullptr))
        got = 0;
    CloseHandle(file);
    text.resize(qsizetype(got));
    return text;
}

QString lockfile::folderIdentity(const QString &folder)
{
    const std::wstring name = nativePath(QDir(folder).absolutePath());
    // A folder opens as a file only with backup semantics; reading its attributes needs no other right.
    const HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known)
        return {};
    const quint64 index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return QStringLiteral("%1-%2").arg(QString::number(info.dwVolumeSerialNumber, 16),
                                       QString::number(index, 16));
}
