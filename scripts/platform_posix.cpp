#include "scripts/platform.h"

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

QString systemReason(int error)
{
    return qt_error_string(error);
}

QString fileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// The process groups of the scripts that run now. A plain array: it must still be there when the
// clean-up at exit runs, after other objects of the program are gone.
pid_t runningGroups[8];

void trackGroup(pid_t group)
{
    for (pid_t &slot : runningGroups) {
        if (slot == 0) {
            slot = group;
            return;
        }
    }
}

void forgetGroup(pid_t group)
{
    for (pid_t &slot : runningGroups) {
        if (slot == group)
            slot = 0;
    }
}

// Runs when the program ends through exit(), which is also how Qt ends it when the display goes away:
// the form's own clean-up never runs then.
void stopRunningGroupsAtExit()
{
    bool any = false;
    for (pid_t group : runningGroups) {
        if (group > 0 && ::kill(-group, SIGTERM) == 0)
            any = true;
    }
    for (int wait = 0; any && wait < 20; ++wait) {
        ::usleep(50 * 1000);
        any = false;
        for (pid_t group : runningGroups)
            any = any || (group > 0 && ::kill(-group, 0) == 0);
    }
    for (pid_t group : runningGroups) {
        if (group > 0)
            ::kill(-group, SIGKILL);
    }
}

int endRequestPipe[2] = {-1, -1};

void noteEndRequest(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(endRequestPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

QString scriptFolder()
{
    return QStringLiteral(".");
}

QString folderProblem(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat info;
    // A deleted folder can still be the current one; it only has no name any more.
    const bool found = ::stat(name.constData(), &info) == 0;
    if ((!found && errno == ENOENT) || (found && info.st_nlink == 0))
        return QStringLiteral("the folder the program runs in has been deleted");
    if (!found)
        return QStringLiteral("the folder the program runs in cannot be read: %1").arg(systemReason(errno));
    if (::access(name.constData(), R_OK | X_OK) != 0)
        return QStringLiteral("the folder the program runs in cannot be read: %1").arg(systemReason(errno));
    return {};
}

void tieScriptToProgram(QProcess &process)
{
    const pid_t program = ::getpid();
    process.setChildProcessModifier([program] {
        ::setsid();
#ifdef Q_OS_LINUX
        // Should the program be killed outright, the script is killed with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != program)
            ::_exit(127);
#else
        Q_UNUSED(program);
#endif
    });
    static const bool cleanUpRegistered = std::atexit(stopRunningGroupsAtExit) == 0;
    Q_UNUSED(cleanUpRegistered);
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        const auto group = static_cast<pid_t>(process.processId());
        trackGroup(group);
        QObject::connect(&process, &QProcess::finished, &process, [group] { forgetGroup(group); });
    });
}

void stopProcessTree(QProcess &process)
{
    const auto group = static_cast<pid_t>(process.processId());
    if (group <= 0)
        return;
    ::kill(-group, SIGTERM);
    process.waitForFinished(2000);
    // Whatever ignored the polite request, the script's own children included.
    ::kill(-group, SIGKILL);
    process.waitForFinished(1000);
    forgetGroup(group);
}

void askTreeToStop(qint64 pid)
{
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
}

void forceTreeToStop(qint64 pid)
{
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
}

void onEndRequest(QObject *context, std::function<void()> handler)
{
    if (endRequestPipe[0] < 0) {
        if (::pipe(endRequestPipe) != 0)
            return;
        for (int end : endRequestPipe) {
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        }
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
            struct sigaction previous;
            // A signal the program was told to ignore (nohup) stays ignored.
            if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
                continue;
            struct sigaction action = {};
            action.sa_handler = noteEndRequest;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(signal, &action, nullptr);
        }
    }
    auto *notifier = new QSocketNotifier(endRequestPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        char bytes[64];
        while (::read(endRequestPipe[0], bytes, sizeof bytes) > 0) {
        }
        handler();
    });
}

OpenedFile openRegularFile(const QString &path, QIODevice::OpenMode mode)
{
    const bool writing = mode & QIODevice::WriteOnly;
    // Non-blocking, so that a named pipe in place of a script cannot hang the window in open().
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (writing ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {nullptr, systemReason(errno)};
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const QString problem = systemReason(errno);
        ::close(fd);
        return {nullptr, problem};
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return {nullptr, QStringLiteral("it is %1, not a regular file").arg(fileKind(info.st_mode))};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {nullptr, file->errorString()};
    }
    return {std::move(file), {}};
}

QString notARegularFile(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    return fileKind(info.st_mode);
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
    return systemReason(error);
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
            return systemReason(errno);
        done += written;
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0)
        return systemReason(errno);
    return {};
}
