#include "scripts/runlog.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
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
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("logs"));
}

// The file and what waits to be written into it, shared by the log and its thread.
struct RunLog::Writer
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<QByteArray> queue;
    bool closing = false;
    bool closed = false;
    QFile file;
    QString problem;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !queue.empty() || closing; });
            if (queue.empty())
                break;
            const QByteArray bytes = std::move(queue.front());
            queue.pop_front();
            const bool failed = !problem.isEmpty();
            lock.unlock();
            QString error;
            if (!failed && file.write(bytes) != bytes.size())
                error = file.errorString();
            lock.lock();
            if (problem.isEmpty())
                problem = error;
        }
        lock.unlock();
        file.close();
        lock.lock();
        closed = true;
        done.notify_all();
    }

    void hand(QByteArray bytes)
    {
        const std::lock_guard lock(mutex);
        queue.push_back(std::move(bytes));
        wake.notify_one();
    }
};

RunLog::RunLog(const QString &logFolder, const QString &scriptName, const QString &scriptFolder,
               const QDateTime &start)
{
    QDir folder(logFolder);
    m_path = folder.filePath(start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz_")) + scriptName +
                             QStringLiteral(".log"));
    if (!folder.mkpath(QStringLiteral("."))) {
        m_openProblem =
            QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(logFolder));
        return;
    }
    auto writer = std::make_shared<Writer>();
    writer->file.setFileName(m_path);
    // Line ends are written as the script wrote them. Unbuffered: what the log hands over is in the
    // file at once, so that it is there even if the program is killed.
    if (!writer->file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_openProblem = writer->file.errorString();
        return;
    }
    removeOldestLogs(folder, keptRuns);
    writer->hand(
        QStringLiteral("Script: %1\nFolder: %2\nStarted: %3\n\n")
            .arg(scriptName, QDir::toNativeSeparators(QDir(scriptFolder).absolutePath()), timeText(start))
            .toUtf8());
    m_writer = writer;
    std::thread([writer] { writer->run(); }).detach();
}

RunLog::~RunLog()
{
    if (m_writer && !m_finished) {
        flush();
        const std::lock_guard lock(m_writer->mutex);
        m_writer->closing = true;
        m_writer->wake.notify_one();
    }
}

QString RunLog::problem() const
{
    if (!m_writer)
        return m_openProblem;
    const std::lock_guard lock(m_writer->mutex);
    return m_writer->problem;
}

void RunLog::append(const QString &text)
{
    if (!m_writer || m_finished)
        return;
    m_gathered += text.toUtf8();
    // Handing over every piece read would cost more than gathering them.
    if (m_gathered.size() >= 256 * 1024)
        flush();
}

void RunLog::flush()
{
    if (m_writer && !m_finished && !m_gathered.isEmpty())
        m_writer->hand(std::exchange(m_gathered, QByteArray()));
}

void RunLog::finish(const QDateTime &end, const QString &outcome)
{
    if (!m_writer || m_finished)
        return;
    flush();
    m_writer->hand(QStringLiteral("\n\nEnded: %1\nResult: %2\n").arg(timeText(end), outcome).toUtf8());
    m_finished = true;
    std::unique_lock lock(m_writer->mutex);
    m_writer->closing = true;
    m_writer->wake.notify_one();
    // A disk that takes longer than this is left to the thread; what it says then reaches nobody.
    m_writer->done.wait_for(lock, std::chrono::milliseconds(finishWaitMs),
                            [this] { return m_writer->closed; });
}
