#include "running/runlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

RunLog::Bounds boundsInForce;

// The writer gathers up to this much for one write, and moves the kept end of a long log in blocks of
// this size.
constexpr qint64 blockBytes = qint64(4) << 20;
// A cut is moved to the nearest line end when there is one within this distance, so that the line
// between the beginning and the end stands on its own.
constexpr qint64 lineSearchBytes = 64 * 1024;
// How long the end of a log waits for its writer before the program goes on without it.
constexpr unsigned long writerWaitMs = 5000;

QString originText(RunOrigin origin)
{
    switch (origin) {
    case RunOrigin::CommandLine:
        return QStringLiteral("the command line");
    case RunOrigin::Schedule:
        return QStringLiteral("the schedule");
    case RunOrigin::Window:
        break;
    }
    return QStringLiteral("the window");
}

} // namespace

QString logTimeText(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void RunLog::setBounds(const Bounds &bounds)
{
    boundsInForce = bounds;
}

RunLog::Bounds RunLog::bounds()
{
    return boundsInForce;
}

QString RunLog::defaultFolder()
{
    // Named here rather than taken from the application's name, so that the logs stay where they are
    // whatever the program file is called.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("zqbackup/logs"));
}

QString RunLog::fileName(const QDateTime &start, const QString &scriptName)
{
    // In UTC, so that the order of the names is the order of the runs whatever the time zone was.
    return start.toUTC().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz")) + QStringLiteral("Z_") +
           scriptName + QStringLiteral(".log");
}

QStringList RunLog::logsOldestFirst(const QString &folder)
{
    // One of its own per call: the writers of two logs may ask at once.
    const QRegularExpression named(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.\\d{3})(Z?)_"));
    const QDir dir(folder);
    QList<std::pair<qint64, QString>> logs;
    for (const QFileInfo &log : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QDateTime start;
        if (const QRegularExpressionMatch match = named.match(log.fileName()); match.hasMatch()) {
            start = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz"));
            if (!match.captured(2).isEmpty())
                start = QDateTime(start.date(), start.time(), Qt::UTC);
        }
        // A name without a time, or a local time that never was (skipped by a change to summer time):
        // the file's own time.
        if (!start.isValid())
            start = log.lastModified();
        logs.append({start.toMSecsSinceEpoch(), log.fileName()});
    }
    std::sort(logs.begin(), logs.end());
    QStringList names;
    for (const auto &log : logs)
        names << log.second;
    return names;
}

// What the window's thread and the writer share.
struct RunLog::Shared
{
    QMutex mutex;
    QWaitCondition wake;
    QList<QByteArray> queue;
    qint64 queued = 0; // bytes of output in the queue
    // Memory the output handed over takes until it is written, in the queue and at the writer: what
    // the pieces hold allocated, which may be more than their bytes.
    qint64 held = 0;
    // Output left out just before the first piece in the queue, because the writer fell behind.
    qint64 dropped = 0;
    bool handOver = false;
    bool finishing = false;
    bool closing = false;
    // Set when the log goes away: from then on the writer says nothing.
    bool orphaned = false;
    bool done = false;
    QDateTime end;
    QString outcome;
    qint64 outputBytes = 0;
    QString outcomeAtExit;
    QString problem;
    qint64 leftOut = 0;
};

RunLog::Shared *RunLog::openLogs[RunLog::maxOpenLogs];

void RunLog::finishOpenLogsAtExit()
{
    const QDateTime now = QDateTime::currentDateTime();
    for (Shared *shared : openLogs) {
        if (!shared)
            continue;
        QMutexLocker lock(&shared->mutex);
        // Nobody is left to tell.
        shared->orphaned = true;
        if (!shared->finishing) {
            shared->finishing = true;
            shared->end = now;
            shared->outcome = shared->outcomeAtExit;
        }
        shared->wake.wakeAll();
    }
    // A few seconds at most: the program is on its way out.
    for (int wait = 0; wait < 60; ++wait) {
        bool done = true;
        for (Shared *shared : openLogs) {
            if (shared) {
                QMutexLocker lock(&shared->mutex);
                done = done && shared->done;
            }
        }
        if (done)
            return;
        QThread::msleep(50);
    }
}

// The thread that writes one log. The file is its own: nobody else touches it once it runs.
class RunLog::Writer : public QThread
{
public:
    Writer(RunLog *owner, std::shared_ptr<Shared> shared, const QString &path, const QByteArray &header,
           const Bounds &bounds)
        : m_owner(owner), m_shared(std::move(shared)), m_header(header), m_bounds(bounds)
    {
        m_file.setFileName(path);
        m_headBound = m_bounds.logBytes / 4;
        m_keepTail = m_bounds.logBytes / 4;
    }

    QFile &file() { return m_file; }

protected:
    void run() override
    {
        yieldToTheWindowOnWaking();
        removeOldLogs();
        writeAtEnd(m_header.constData(), m_header.size());
        m_headerEnd = m_size;
        for (;;) {
            QList<QByteArray> chunks;
            qint64 taken = 0;
            qint64 dropped = 0;
            bool finishing = false;
            bool closing = false;
            {
                QMutexLocker lock(&m_shared->mutex);
                while (!m_shared->handOver && !m_shared->finishing && !m_shared->closing)
                    m_shared->wake.wait(&m_shared->mutex);
                chunks = std::exchange(m_shared->queue, {});
                dropped = std::exchange(m_shared->dropped, 0);
                m_shared->queued = 0;
                for (const QByteArray &chunk : std::as_const(chunks))
                    taken += chunk.capacity();
                m_shared->handOver = false;
                finishing = m_shared->finishing;
                closing = m_shared->closing;
            }
            if (dropped > 0 && !m_failed) {
                m_headClosed = true;
                leaveOut(0, dropped);
            }
            writeChunks(chunks);
            chunks.clear();
            {
                QMutexLocker lock(&m_shared->mutex);
                m_shared->held -= taken;
            }
            if (finishing) {
                writeFooter();
                break;
            }
            if (closing)
                break;
        }
        m_file.close();
        // Not even the header could be written: there is no log to name.
        if (m_failed && QFileInfo(m_file.fileName()).size() == 0)
            QFile::remove(m_file.fileName());
        QMutexLocker lock(&m_shared->mutex);
        m_shared->leftOut = m_leftOut;
        m_shared->done = true;
        if (m_shared->finishing && !m_shared->orphaned)
            emit m_owner->written();
    }

private:
    void removeOldLogs()
    {
        const QString own = QFileInfo(m_file.fileName()).fileName();
        m_folder = QFileInfo(m_file.fileName()).absolutePath();
        m_others = RunLog::logsOldestFirst(m_folder);
        m_others.removeAll(own);
        QDir folder(m_folder);
        m_othersBytes = 0;
        for (const QString &name : std::as_const(m_others))
            m_othersBytes += QFileInfo(folder.filePath(name)).size();
        // Room for this run's log among the kept ones.
        while (!m_others.isEmpty() && m_others.size() > m_bounds.keptRuns - 1)
            removeOldest();
        while (!m_others.isEmpty() && m_othersBytes > m_bounds.folderBytes)
            removeOldest();
    }

    void removeOldest()
    {
        const QString oldest = m_folder + QLatin1Char('/') + m_others.takeFirst();
        const qint64 size = QFileInfo(oldest).size();
        if (QFile::remove(oldest))
            m_othersBytes -= size;
    }

    // The folder keeps its bound while this log grows: older logs go first, never this one.
    void makeRoomFor(qint64 size)
    {
        if (m_othersBytes + size <= m_bounds.folderBytes || size < m_noRoomBelow)
            return;
        // Another instance of the program may have written logs meanwhile.
        const QString own = QFileInfo(m_file.fileName()).fileName();
        m_others = RunLog::logsOldestFirst(m_folder);
        m_others.removeAll(own);
        m_othersBytes = 0;
        for (const QString &name : std::as_const(m_others))
            m_othersBytes += QFileInfo(m_folder + QLatin1Char('/') + name).size();
        while (!m_others.isEmpty() && m_othersBytes + size > m_bounds.folderBytes)
            removeOldest();
        // Logs that cannot be removed are not looked for again at every write.
        if (m_othersBytes + size > m_bounds.folderBytes)
            m_noRoomBelow = size + blockBytes;
    }

    void fail(const QString &problem)
    {
        m_failed = true;
        QMutexLocker lock(&m_shared->mutex);
        if (!m_shared->problem.isEmpty())
            return;
        m_shared->problem = problem;
        if (!m_shared->orphaned)
            emit m_owner->failed(problem);
    }

    // QFile reports a write that ends early, at a full disk, as a short count without a reason; the
    // write of the rest then fails with the system's own.
    bool writeAt(qint64 position, const char *data, qint64 size)
    {
        if (m_failed)
            return false;
        if (m_file.pos() != position && !m_file.seek(position)) {
            fail(m_file.errorString());
            return false;
        }
        for (qint64 done = 0; done < size;) {
            const qint64 written = m_file.write(data + done, size - done);
            if (written < 0) {
                fail(m_file.errorString());
                return false;
            }
            if (written == 0) {
                fail(QStringLiteral("the file system took nothing more"));
                return false;
            }
            done += written;
        }
        return true;
    }

    bool readAt(qint64 position, char *data, qint64 size)
    {
        if (!m_file.seek(position) || m_file.read(data, size) != size) {
            fail(m_file.errorString());
            return false;
        }
        return true;
    }

    bool writeAtEnd(const char *data, qint64 size)
    {
        makeRoomFor(m_size + size);
        if (!writeAt(m_size, data, size))
            return false;
        m_size += size;
        return true;
    }

    // Gathers the pieces into blocks of up to blockBytes for as few writes as may be.
    void writeChunks(const QList<QByteArray> &chunks)
    {
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const QByteArray &chunk = chunks[i];
            if (m_block.size() + chunk.size() > blockBytes) {
                writeOutput(m_block.constData(), m_block.size());
                m_block.resize(0);
            }
            // Nothing to join it with: written as it is, with no copy.
            if (m_block.isEmpty() && (chunk.size() >= blockBytes || i + 1 == chunks.size()))
                writeOutput(chunk.constData(), chunk.size());
            else
                m_block += chunk;
        }
        writeOutput(m_block.constData(), m_block.size());
        m_block.resize(0);
    }

    void writeOutput(const char *data, qint64 size)
    {
        if (m_failed || size == 0)
            return;
        if (!m_headClosed) {
            const qint64 take = std::min(size, m_headBound - m_headBytes);
            if (take > 0) {
                if (!writeAtEnd(data, take))
                    return;
                m_headBytes += take;
                data += take;
                size -= take;
            }
            m_headClosed = m_headBytes >= m_headBound;
        }
        if (size > 0)
            appendToEnd(data, size);
    }

    qint64 tailStart() const { return m_headerEnd + m_headBytes + m_markerBytes; }

    // After the beginning, the log keeps the newest output: when it would outgrow its bound, what lies
    // between the beginning and the newest m_keepTail bytes is left out.
    void appendToEnd(const char *data, qint64 size)
    {
        const qint64 room = m_bounds.logBytes - m_headBytes;
        if (m_tailBytes + size > room) {
            if (size >= m_keepTail) {
                qint64 skipped = size - m_keepTail;
                skipped += lineStart(data + skipped, size - skipped);
                leaveOut(0, skipped);
                data += skipped;
                size -= skipped;
            } else {
                leaveOut(m_keepTail - size, 0);
            }
        }
        if (writeAtEnd(data, size))
            m_tailBytes += size;
    }

    // How many bytes at the front of a kept end come before its first line start, when that is near.
    static qint64 lineStart(const char *data, qint64 size)
    {
        const qint64 look = std::min(lineSearchBytes, size / 2);
        const char *lineEnd = std::find(data, data + look, '\n');
        return lineEnd == data + look ? 0 : lineEnd - data + 1;
    }

    // Leaves out the end kept on the disk but for its newest keepOnDisk bytes, and then `more` bytes
    // that never reached the disk; rewrites the line that counts what was left out, and moves what is
    // kept behind it.
    void leaveOut(qint64 keepOnDisk, qint64 more)
    {
        if (m_failed)
            return;
        const qint64 oldTailStart = tailStart();
        qint64 left = more + m_tailBytes - keepOnDisk;
        if (m_markerBytes == 0)
            left += endHeadAtLineEnd();
        qint64 source = oldTailStart + m_tailBytes - keepOnDisk;
        if (keepOnDisk > 0) {
            QByteArray front(std::min(lineSearchBytes, keepOnDisk), Qt::Uninitialized);
            if (!readAt(source, front.data(), front.size()))
                return;
            const qint64 skip = lineStart(front.constData(), std::min<qint64>(front.size() * 2, keepOnDisk));
            source += skip;
            keepOnDisk -= skip;
            left += skip;
        }
        m_leftOut += left;
        QByteArray marker = m_headEndsLine ? QByteArray() : QByteArray("\n");
        marker += "[... " + QByteArray::number(m_leftOut) + " bytes of output left out here ...]\n";
        const qint64 markerAt = m_headerEnd + m_headBytes;
        const qint64 target = markerAt + marker.size();
        // The kept end first: the line may cover where it was.
        if (!move(source, target, keepOnDisk) || !writeAt(markerAt, marker.constData(), marker.size()))
            return;
        if (!m_file.resize(target + keepOnDisk)) {
            fail(m_file.errorString());
            return;
        }
        m_markerBytes = marker.size();
        m_tailBytes = keepOnDisk;
        m_size = target + keepOnDisk;
    }

    // Ends the beginning kept at its last line end, when one is near; gives the bytes left out so.
    qint64 endHeadAtLineEnd()
    {
        m_headEndsLine = true;
        if (m_headBytes == 0)
            return 0;
        QByteArray end(std::min(lineSearchBytes, m_headBytes), Qt::Uninitialized);
        if (!readAt(m_headerEnd + m_headBytes - end.size(), end.data(), end.size()))
            return 0;
        const qsizetype lineEnd = end.lastIndexOf('\n');
        const qint64 cut = end.size() - lineEnd - 1;
        if (lineEnd < 0 || cut > m_headBytes / 2) {
            m_headEndsLine = false;
            return 0;
        }
        m_headBytes -= cut;
        return cut;
    }

    // Moves size bytes within the file from one place to another, as memmove does.
    bool move(qint64 from, qint64 to, qint64 size)
    {
        if (from == to || size == 0)
            return true;
        QByteArray buffer(std::min(blockBytes, size), Qt::Uninitialized);
        for (qint64 done = 0; done < size;) {
            const qint64 piece = std::min<qint64>(buffer.size(), size - done);
            // Forwards when the bytes move to the front, from the back when they move back.
            const qint64 offset = to < from ? done : size - done - piece;
            if (!readAt(from + offset, buffer.data(), piece) ||
                !writeAt(to + offset, buffer.constData(), piece))
                return false;
            done += piece;
        }
        return true;
    }

    void writeFooter()
    {
        QString outcome;
        QDateTime end;
        qint64 outputBytes = 0;
        {
            QMutexLocker lock(&m_shared->mutex);
            outcome = m_shared->outcome;
            end = m_shared->end;
            outputBytes = m_shared->outputBytes;
        }
        const QString footer = QStringLiteral("\n\nEnded: %1\nResult: %2\nOutput: %3 bytes\n")
                                   .arg(logTimeText(end), outcome)
                                   .arg(outputBytes);
        // Where the output stopped: after what was written whole, or wherever a failed write left it.
        const qint64 footerAt = m_failed ? m_file.size() : m_size;
        const QByteArray whole = footer.toUtf8();
        if (!m_failed && writeAtEnd(whole.constData(), whole.size()))
            return;
        if (!m_file.isOpen())
            return;
        QString problem;
        {
            QMutexLocker lock(&m_shared->mutex);
            problem = m_shared->problem;
        }
        const QByteArray incomplete =
            (footer + QStringLiteral("Log: incomplete (%1)\n").arg(problem)).toUtf8();
        // Where the disk is full, the last bytes of the output make room for the footer that says so.
        for (const qint64 at : {footerAt, std::max(m_headerEnd, footerAt - qint64(incomplete.size()))}) {
            m_failed = false;
            m_file.unsetError();
            if (m_file.resize(at) && writeAt(at, incomplete.constData(), incomplete.size()))
                break;
        }
        m_failed = true;
    }

    RunLog *m_owner;
    std::shared_ptr<Shared> m_shared;
    QFile m_file;
    QByteArray m_header;
    Bounds m_bounds;
    QString m_folder;
    QStringList m_others; // the other logs of the folder, oldest first
    qint64 m_othersBytes = 0;
    qint64 m_noRoomBelow = 0;
    QByteArray m_block;
    bool m_failed = false;
    qint64 m_size = 0; // of the file
    qint64 m_headerEnd = 0;
    qint64 m_headBound = 0;
    qint64 m_keepTail = 0;
    qint64 m_headBytes = 0;
    bool m_headClosed = false;
    bool m_headEndsLine = true;
    qint64 m_markerBytes = 0;
    qint64 m_tailBytes = 0;
    qint64 m_leftOut = 0;
};

QString logHeaderValue(const QString &value)
{
    QString shown;
    shown.reserve(value.size());
    for (const QChar c : value) {
        // A backslash too where it is no separator, so that a folder named "nl\x0a" is told from one
        // whose name holds a line break.
#ifdef Q_OS_WIN
        const bool escaped = c.category() == QChar::Other_Control;
#else
        const bool escaped = c.category() == QChar::Other_Control || c == QLatin1Char('\\');
#endif
        if (escaped)
            shown +=
                QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

RunLog::RunLog(const QString &logFolder, const QString &scriptName, const QString &scriptFolder,
               const QDateTime &start, RunOrigin origin)
    : m_shared(std::make_shared<Shared>())
{
    failWritesPastFileSizeLimit();
    QDir folder(logFolder);
    m_path = folder.filePath(fileName(start, scriptName));
    if (!folder.mkpath(QStringLiteral("."))) {
        m_openProblem =
            QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(logFolder));
        return;
    }
    const QByteArray header =
        QStringLiteral("Script: %1\nFolder: %2\nStarted: %3\nRun from: %4\n\n")
            .arg(scriptName, logHeaderValue(QDir::toNativeSeparators(QDir(scriptFolder).absolutePath())),
                 logTimeText(start), originText(origin))
            .toUtf8();
    m_queueBound = boundsInForce.queuedBytes;
    auto writer = std::make_unique<Writer>(this, m_shared, m_path, header, boundsInForce);
    // Never over another log: two runs started in the same millisecond get names a millisecond apart.
    // Unbuffered: what the writer writes is in the file at once, so that it is there even if the program
    // is killed. Read too, since the end kept of a long log is moved within it.
    for (int attempt = 1;; ++attempt) {
        if (writer->file().open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        if (attempt == 10 || !QFileInfo::exists(m_path)) {
            m_openProblem = writer->file().errorString();
            return;
        }
        m_path = folder.filePath(fileName(start.addMSecs(attempt), scriptName));
        writer->file().setFileName(m_path);
    }
    m_writer = writer.release();
    static const bool cleanUpRegistered = std::atexit(finishOpenLogsAtExit) == 0;
    Q_UNUSED(cleanUpRegistered);
    for (Shared *&open : openLogs) {
        if (!open) {
            open = m_shared.get();
            break;
        }
    }
    m_writer->start();
}

RunLog::~RunLog()
{
    if (!m_writer)
        return;
    for (Shared *&open : openLogs) {
        if (open == m_shared.get())
            open = nullptr;
    }
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->closing = true;
        m_shared->wake.wakeAll();
    }
    const bool ended = m_writer->wait(writerWaitMs);
    QMutexLocker lock(&m_shared->mutex);
    m_shared->orphaned = true;
    lock.unlock();
    // A writer held up by the disk (a network folder that stopped answering) is left to end with the
    // program; it says nothing more.
    if (ended)
        delete m_writer;
}

QString RunLog::problem() const
{
    if (!m_openProblem.isEmpty())
        return m_openProblem;
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->problem;
}

qint64 RunLog::leftOut() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->leftOut;
}

void RunLog::append(const QByteArray &bytes, qint64 outputSoFar)
{
    if (!m_writer || bytes.isEmpty())
        return;
    QMutexLocker lock(&m_shared->mutex);
    if (outputSoFar >= 0 && !m_shared->finishing)
        m_shared->outputBytes = outputSoFar;
    if (!m_shared->problem.isEmpty() || m_shared->finishing)
        return;
    // A writer that has fallen this far behind (a disk much slower than the script, a machine too busy)
    // loses what waits longest; it is left out of the log's middle, and the line there says how much.
    // The output is not held up for it, nor the window.
    if (m_shared->held + bytes.capacity() > m_queueBound) {
        for (const QByteArray &waiting : std::as_const(m_shared->queue))
            m_shared->held -= waiting.capacity();
        m_shared->dropped += m_shared->queued;
        m_shared->queue.clear();
        m_shared->queued = 0;
        // What the writer has in hand is still more than the bound: this piece goes too.
        if (m_shared->held > 0 && m_shared->held + bytes.capacity() > m_queueBound) {
            m_shared->dropped += bytes.size();
            return;
        }
    }
    m_shared->queue.append(bytes);
    m_shared->queued += bytes.size();
    m_shared->held += bytes.capacity();
    if (m_shared->queued >= blockBytes) {
        m_shared->handOver = true;
        m_shared->wake.wakeAll();
    }
}

void RunLog::flush()
{
    if (!m_writer)
        return;
    QMutexLocker lock(&m_shared->mutex);
    if (m_shared->queue.isEmpty() && m_shared->dropped == 0)
        return;
    m_shared->handOver = true;
    m_shared->wake.wakeAll();
}

void RunLog::finish(const QDateTime &end, const QString &outcome, qint64 outputBytes)
{
    if (!m_writer)
        return;
    QMutexLocker lock(&m_shared->mutex);
    if (m_shared->finishing)
        return;
    m_shared->finishing = true;
    m_shared->end = end;
    m_shared->outcome = outcome;
    m_shared->outputBytes = outputBytes;
    m_shared->wake.wakeAll();
}

void RunLog::setOutcomeAtExit(const QString &outcome)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->outcomeAtExit = outcome;
}

bool RunLog::isWritten() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->done;
}
