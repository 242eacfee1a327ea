#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// Where a run was started, as the header of its log says.
enum class RunOrigin
{
    Window,
    CommandLine,
    Schedule
};

// The whole of a run, kept in a file of its own: the panel shows only the newest lines, and a
// successful run leaves only its end message there. One file per run, named by its start time in UTC
// and its script, in the operator's own data folder.
//
// What the run hands over is written by a thread of the log's own, in large blocks, so that the
// window's thread only queues it. A log that cannot be written never stops or slows the run: it stops
// writing, says why once, and still tries to end with its footer.
//
// Bounded: a log keeps at most Bounds::logBytes of output, its beginning and its end, with a line
// between that says how much was left out; the folder keeps the newest Bounds::keptRuns logs and at
// most Bounds::folderBytes, removing the oldest first and never the log of the run that writes.
class RunLog : public QObject
{
    Q_OBJECT

public:
    struct Bounds
    {
        qint64 logBytes = qint64(256) << 20;   // one log's output
        qint64 folderBytes = qint64(1) << 30;  // all logs in the folder together
        int keptRuns = 50;                     // logs in the folder
        qint64 queuedBytes = qint64(32) << 20; // output waiting in memory for the writer
    };
    // Tests shrink them; a log takes the bounds in force when it starts.
    static void setBounds(const Bounds &bounds);
    static Bounds bounds();

    // Where the logs go: a folder "logs" in the operator's data folder for this program.
    static QString defaultFolder();
    // The file name of a run's log: its start in UTC and the script.
    static QString fileName(const QDateTime &start, const QString &scriptName);
    // The logs in the folder, oldest first, by the start time in their names (local time in the names
    // of earlier versions, which had no Z).
    static QStringList logsOldestFirst(const QString &folder);

    // Starts the log of a run; its header is written, and the oldest logs beyond the bounds are removed,
    // by the writer.
    RunLog(const QString &logFolder, const QString &scriptName, const QString &scriptFolder,
           const QDateTime &start, RunOrigin origin = RunOrigin::Window);
    // Waits, a few seconds at most, until everything handed over is written.
    ~RunLog() override;

    QString path() const { return m_path; }
    // Why the log cannot be written (whole), or an empty string while it can.
    QString problem() const;
    // Whether anything of it is on the disk: a log that could not even be created is not.
    bool created() const { return m_writer != nullptr; }
    // Bytes of output left out of the middle to keep the log within its bound, once it has finished.
    qint64 leftOut() const;

    // Output or error output, in the order the program read it. It is queued for the writer. outputSoFar
    // counts the bytes the script has written until now, for a footer written at exit.
    void append(const QByteArray &bytes, qint64 outputSoFar = -1);
    // Hands what was queued to the writer, which writes it at once.
    void flush();
    // The footer: when the run ended, how, and how many bytes of output it wrote. written() follows
    // once it is on the disk, or once it is known that it cannot be.
    void finish(const QDateTime &end, const QString &outcome, qint64 outputBytes);
    bool isWritten() const;
    // How the footer says the run ended should the program end through exit() (the display gone)
    // before the run does: no destructor runs then, but the clean-up at exit writes the footer.
    void setOutcomeAtExit(const QString &outcome);

signals:
    // Both come from the writer's thread, and reach receivers in their own thread.
    void failed(const QString &problem);
    void written();

private:
    struct Shared;
    class Writer;

    // The logs whose writers run, for the clean-up at exit. A plain array: it must still be there when
    // that runs, after other objects of the program are gone.
    static constexpr int maxOpenLogs = 16;
    static Shared *openLogs[maxOpenLogs];
    static void finishOpenLogsAtExit();

    QString m_path;
    QString m_openProblem;
    std::shared_ptr<Shared> m_shared;
    Writer *m_writer = nullptr;
    qint64 m_queueBound = 0;
};

// A value as the log's header holds it: on one line, its control characters (and, but on Windows, its
// backslashes) written as \xHH, so that a folder's name cannot add lines of its own to the header.
QString logHeaderValue(const QString &value);

// A time as the log says it: local time with its offset from UTC, "2026-12-13 10:00:00 +01:00".
QString logTimeText(const QDateTime &time);

// Called by a log's writer on its own thread: where the system allows, the writer, woken once per turn
// of the window's event loop, does not take the processor from the window's thread when it wakes,
// while it keeps its fair share.
void yieldToTheWindowOnWaking();

// Called before a log is opened: where the system would end the program for writing past a file size
// limit (ulimit -f, LimitFSIZE=), such a write fails instead, as on a full disk, and the run goes on.
void failWritesPastFileSizeLimit();
