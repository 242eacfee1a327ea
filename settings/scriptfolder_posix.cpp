#include "settings/scriptfolder.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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
    if (!found || ::access(name.constData(), R_OK | X_OK) != 0)
        return QStringLiteral("the folder the program runs in cannot be read: %1")
            .arg(qt_error_string(errno));
    return {};
}

QString notARegularFile(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISCHR(info.st_mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(info.st_mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}
