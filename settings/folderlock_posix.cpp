#include "settings/folderlock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString cannotOpen(const QString &path, int error)
{
    const QString name = QFile::decodeName(QFile::encodeName(path));
    if (error == EISDIR)
        return QStringLiteral("the lock file %1 is a directory").arg(name);
    if (error == ELOOP)
        return QStringLiteral("the lock file %1 is a symbolic link").arg(name);
    return QStringLiteral("the lock file %1 cannot be opened: %2").arg(name, qt_error_string(error));
}

// Opens without following a link (the holder writes into the file) and without blocking on a named
// pipe; only a regular file is kept.
int openLockFile(const QByteArray &name, int flags, int *error)
{
    const int fd = ::open(name.constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        *error = errno;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

lockfile::Locked::~Locked()
{
    const int fd = int(m_handle);
    // What it said is no longer so; the system lets go of the lock with the file.
    if (m_writable)
        (void)!::ftruncate(fd, 0);
    ::close(fd);
}

bool lockfile::Locked::write(const QByteArray &text)
{
    const int fd = int(m_handle);
    if (!m_writable || ::ftruncate(fd, 0) != 0)
        return false;
    return ::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size();
}

lockfile::Attempt lockfile::tryLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    int error = 0;
    bool writable = true;
    int fd = openLockFile(name, O_RDWR | O_CREAT, &error);
    // A lock file the operator may only read still locks (flock needs no write access).
    if (fd < 0 && (error == EACCES || error == EROFS || error == EPERM)) {
        writable = false;
        const int cannotWrite = error;
        fd = openLockFile(name, O_RDONLY, &error);
        // Not there, and not to be made there: the folder is what may not be written.
        if (fd < 0 && error == ENOENT)
            error = cannotWrite;
    }
    if (fd < 0)
        return {nullptr, false,
                error == EINVAL
                    ? QStringLiteral("the lock file %1 is not a regular file").arg(QFile::decodeName(name))
                    : cannotOpen(path, error)};
    // flock belongs to this open file: it goes with the last descriptor of it, and since the descriptor
    // is closed when a script is started, only with this process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        ::close(fd);
        if (lockError == EWOULDBLOCK)
            return {nullptr, true, {}};
        return {nullptr, false,
                QStringLiteral("the lock file %1 cannot be locked: %2")
                    .arg(QFile::decodeName(name), qt_error_string(lockError))};
    }
    return {std::make_unique<Locked>(qintptr(fd), writable), false, {}};
}

QByteArray lockfile::readText(const QString &path)
{
    int error = 0;
    const int fd = openLockFile(QFile::encodeName(path), O_RDONLY, &error);
    if (fd < 0)
        return {};
    QByteArray text(4096, '\0');
    const ssize_t got = ::pread(fd, text.data(), size_t(text.size()), 0);
    ::close(fd);
    text.resize(got > 0 ? qsizetype(got) : 0);
    return text;
}

QString lockfile::folderIdentity(const QString &folder)
{
    struct stat info;
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1-%2").arg(QString::number(qulonglong(info.st_dev), 16),
                                       QString::number(qulonglong(info.st_ino), 16));
}
