#include "scripts/runlog.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void removeOldestLogs(QDir folder, int keep)
{
    // The names begin with the start time, so their order is the order of the runs.
    const QStringList logs = folder.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    for (qsizetype i = 0; i + keep < logs.size(); ++i)
        folder.remove(logs[i]);
}

} // namespace

QString RunLog::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("logs"));
}

RunLog::RunLog(const QString &logFolder, const QString &scriptName, const QString &scriptFolder,
               const QDateTime &start)
{
    QDir folder(logFolder);
    m_file.setFileName(folder.filePath(start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz_")) +
                                       scriptName + QStringLiteral(".log")));
    if (!folder.mkpath(QStringLiteral("."))) {
        m_problem =
            QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(logFolder));
        return;
    }
    // Line ends are written as the script wrote them. Unbuffered, so that what was read is in the file
    // even if the program is killed.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_problem = m_file.errorString();
        return;
    }
    removeOldestLogs(folder, keptRuns);
    write(QStringLiteral("Script: %1\nFolder: %2\nStarted: %3\n\n")
              .arg(scriptName, QDir::toNativeSeparators(QDir(scriptFolder).absolutePath()), timeText(start))
              .toUtf8());
}

void RunLog::append(const QString &text)
{
    if (m_problem.isEmpty() && !text.isEmpty())
        write(text.toUtf8());
}

void RunLog::finish(const QDateTime &end, const QString &outcome)
{
    if (!m_problem.isEmpty())
        return;
    write(QStringLiteral("\n\nEnded: %1\nResult: %2\n").arg(timeText(end), outcome).toUtf8());
    if (m_problem.isEmpty() && !m_file.flush())
        m_problem = m_file.errorString();
    m_file.close();
}

void RunLog::write(const QByteArray &bytes)
{
    if (m_file.write(bytes) != bytes.size()) {
        m_problem = m_file.errorString();
        m_file.close();
    }
}
