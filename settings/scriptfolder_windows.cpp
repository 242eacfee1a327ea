#include "settings/scriptfolder.h"

#include <QDir>
#include <QFileInfo>

QString scriptFolder()
{
    return QDir::currentPath();
}

QString folderProblem(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return QStringLiteral("the folder the program runs in (%1) no longer exists")
            .arg(QDir::toNativeSeparators(folder));
    if (!info.isReadable())
        return QStringLiteral("the folder the program runs in (%1) cannot be read")
            .arg(QDir::toNativeSeparators(folder));
    return {};
}

QString notARegularFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return {};
    return info.isDir() ? QStringLiteral("a directory") : QStringLiteral("not a regular file");
}
