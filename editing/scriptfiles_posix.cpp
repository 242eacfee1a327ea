#include "editing/scriptfiles.h"

#include "settings/scriptfolder.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

OpenedFile openRegularFile(const QString &path, QIODevice::OpenMode mode)
{
    const bool writing = mode & QIODevice::WriteOnly;
    // Non-blocking, so that a named pipe in place of a script cannot hang the window in open().
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (writing ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {nullptr, qt_error_string(errno)};
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const QString problem = qt_error_string(errno);
        ::close(fd);
        return {nullptr, problem};
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        const QString kind = notARegularFile(path);
        return {nullptr, kind.isEmpty() ? QStringLiteral("it is not a regular file")
                                        : QStringLiteral("it is %1, not a regular file").arg(kind)};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {nullptr, file->errorString()};
    }
    return {std::move(file), {}};
}

QString replacementWouldLose(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return {};
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (info.st_nlink > 1)
        return QStringLiteral("it has other names (hard links)");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    if (info.st_mode & (S_ISUID | S_ISGID | S_ISVTX))
        return QStringLiteral("it has special mode bits");

    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
    struct stat folderInfo;
    if (::stat(folder.constData(), &folderInfo) != 0)
        return {};
    const gid_t newFileGroup = (folderInfo.st_mode & S_ISGID) ? folderInfo.st_gid : ::getegid();
    if (info.st_gid != newFileGroup)
        return QStringLiteral("its group differs from the one a new file would get");
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("its folder does not let the operator create files");
    return {};
}

QString reserveSpace(QFileDevice &file, qint64 size)
{
    if (size <= file.size())
        return {};
#if defined(Q_OS_LINUX)
    // The blocks are reserved while the file keeps its size, so nothing changes until it is written.
    if (::fallocate(file.handle(), FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0)
        return {};
    const int error = errno;
#elif defined(Q_OS_MACOS)
    // macOS has no posix_fallocate; there the write itself is the test, and a failure puts the old
    // text back.
    const int error = EOPNOTSUPP;
#else
    // This grows the file; the writer cuts it back should the write not go ahead.
    const int error = ::posix_fallocate(file.handle(), 0, off_t(size));
    if (error == 0)
        return {};
#endif
    // Some file systems cannot reserve space; there too, the write itself is the test.
    if (error == EOPNOTSUPP || error == ENOSYS)
        return {};
    return qt_error_string(error);
}

QString overwriteFile(QFileDevice &file, const QByteArray &bytes)
{
    const int fd = file.handle();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        // A short write is followed by one that fails and says why.
        if (written < 0)
            return qt_error_string(errno);
        done += written;
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0)
        return qt_error_string(errno);
    return {};
}
