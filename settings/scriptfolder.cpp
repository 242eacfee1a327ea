#include "settings/scriptfolder.h"

#include <QDir>
#include <QFileInfo>

QFileInfo nearestExisting(const QString &path)
{
    QFileInfo nearest(path);
    while (!nearest.exists() && nearest.absoluteFilePath() != nearest.absolutePath())
        nearest = QFileInfo(nearest.absolutePath());
    return nearest;
}

QStringList greeting(const QString &folder, bool networkMode)
{
    const QString mode = networkMode ? QStringLiteral("network mode") : QStringLiteral("local mode");
    if (const QString problem = folderProblem(folder); !problem.isEmpty())
        return {QStringLiteral("The scripts are looked for in the folder the program runs in, but %1.")
                    .arg(problem)};
    const QDir dir(folder);
    const QStringList scripts =
        networkMode ? QStringList{QStringLiteral("networkbackup.bat"), QStringLiteral("networkrestore.bat"),
                                  QStringLiteral("reportfiles/networkbackup.bat")}
                    : QStringList{QStringLiteral("backup.bat"), QStringLiteral("restore.bat")};
    QStringList missing;
    QStringList odd;
    for (const QString &script : scripts) {
        if (const QString kind = notARegularFile(dir.filePath(script)); !kind.isEmpty())
            odd << QStringLiteral("%1 is %2, not a script.").arg(QDir::toNativeSeparators(script), kind);
        else if (!QFileInfo::exists(dir.filePath(script)))
            missing << QDir::toNativeSeparators(script);
    }
    const QString where =
        QStringLiteral("The scripts are looked for in %1.").arg(QDir::toNativeSeparators(dir.absolutePath()));
    if (missing.isEmpty() && odd.isEmpty())
        return {where, QStringLiteral("The scripts of %1 are all there.").arg(mode)};
    QStringList lines{where};
    if (!missing.isEmpty())
        lines << QStringLiteral("Missing there for %1: %2.").arg(mode, missing.join(QStringLiteral(", ")));
    return lines + odd;
}
