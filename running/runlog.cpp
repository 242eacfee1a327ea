#include "running/runlog.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <utility>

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
    // Named here rather than taken from the application's name, so that the logs stay where they are
    // whatever the program file is called.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("zqbackup/logs"));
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
    // Line ends are written as the script wrote them. Unbuffered: what the log gathers is written when
    // it says, so that it is in the file even if the program is killed.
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
    if (!m_problem.isEmpty())
        return;
    m_gathered += text.toUtf8();
    // A write per piece read would cost more than the rest of the logging together.
    if (m_gathered.size() >= 256 * 1024)
        flush();
}

void RunLog::flush()
{
    if (m_problem.isEmpty() && !m_gathered.isEmpty())
        write(std::exchange(m_gathered, QByteArray()));
}

void RunLog::finish(const QDateTime &end, const QString &outcome)
{
    flush();
    if (!m_problem.isEmpty())
        return;
    write(QStringLiteral("\n\nEnded: %1\nResult: %2\n").arg(timeText(end), outcome).toUtf8());
    m_file.close();
}

void RunLog::write(const QByteArray &bytes)
{
    if (m_file.write(bytes) != bytes.size()) {
        m_problem = m_file.errorString();
        m_file.close();
    }
}
