#include "editing/scriptfiles.h"

#include "settings/scriptfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <io.h>
#include <windows.h>

OpenedFile openRegularFile(const QString &path, QIODevice::OpenMode mode)
{
    if (const QString kind = notARegularFile(path); !kind.isEmpty())
        return {nullptr, QStringLiteral("it is %1, not a regular file").arg(kind)};
    auto file = std::make_unique<QFile>(path);
    if (!file->open(mode))
        return {nullptr, file->errorString()};
    return {std::move(file), {}};
}

QString replacementWouldLose(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("it is a symbolic link");
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION details = {};
    const bool known = GetFileInformationByHandle(handle, &details);
    CloseHandle(handle);
    if (known && details.nNumberOfLinks > 1)
        return QStringLiteral("it has other names (hard links)");
    return {};
}

QString reserveSpace(QFileDevice &file, qint64 size)
{
    // Growing the file allocates its space; the bytes beyond the old end are overwritten next.
    if (size > file.size() && !file.resize(size))
        return file.errorString();
    return {};
}

QString overwriteFile(QFileDevice &file, const QByteArray &bytes)
{
    if (!file.seek(0) || file.write(bytes) != bytes.size() || !file.resize(bytes.size()) || !file.flush())
        return file.errorString();
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))))
        return qt_error_string(int(GetLastError()));
    return {};
}
