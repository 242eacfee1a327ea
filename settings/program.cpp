#include "settings/program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString startedAs;
} // namespace

QString program::file()
{
    // Only a name for this very program: argv[0] is the caller's to choose (exec -a), and another
    // installation may come first on the PATH.
    const QString running = QCoreApplication::applicationFilePath();
    if (startedAs.isEmpty() ||
        QFileInfo(startedAs).canonicalFilePath() != QFileInfo(running).canonicalFilePath())
        return running;
    return startedAs;
}

void program::setFileFromStart(const QString &firstArgument)
{
    // A name without a folder was found on the PATH, as the shell found it.
    const bool named = firstArgument.contains(QLatin1Char('/')) || firstArgument.contains(QLatin1Char('\\'));
    const QString path = named ? firstArgument : QStandardPaths::findExecutable(firstArgument);
    const QFileInfo info(path);
    startedAs = !path.isEmpty() && info.isFile() && info.isExecutable()
                    ? QDir::cleanPath(info.absoluteFilePath())
                    : QString();
}
