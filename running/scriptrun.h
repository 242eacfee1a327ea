#pragma once

#include "running/runlog.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

class ConsoleDecoder;
class FolderLock;

// How a script run ended, as the report needs it.
struct RunEnd
{
    enum class Kind
    {
        Completed, // exit status 0
        Failed,    // any other exit status
        Crashed,   // crashed, or killed by a signal
        Stopped    // stopped by the operator
    };
    // Why a stopped run was stopped.
    enum class StopReason
    {
        Operator,     // Stop
        ProgramEnded, // the program ended (Quit, the window closed, the display gone)
        EndRequested  // the program was asked from outside to end (SIGTERM, SIGHUP, SIGINT)
    };
    Kind kind = Kind::Completed;
    int exitStatus = 0;
    QStringList errorLines; // the last lines of its error output
    QString logPath;        // where the run is kept, if its log is there when the run has ended
    QString logProblem;     // why the log is not whole, or was not written at all
    qint64 logLeftOut = 0;  // bytes of output left out of the log's middle, to keep it within its bound
    StopReason stopReason = StopReason::Operator;
};
Q_DECLARE_METATYPE(RunEnd)

// What the panel says when a run has ended.
QString endReport(const QString &scriptName, const RunEnd &end);
// The same in a few words, for the end of the run's log.
QString endSummary(const RunEnd &end);
QString startFailureReport(const QString &scriptName, const QString &reason);

// Why the script cannot be run from the folder, in words for the operator, or an empty string when
// it can.
QString scriptStartProblem(const QString &folder, const QString &scriptName);

// One run of a backup or restore script, for the window and the command line alike. It owns the
// script's process: nobody else starts, reads or stops it. The script reads nothing from the operator
// (its input is the null device); the run keeps the whole of it in a log and the end of its error
// output for the report, and when it is destroyed while the script still runs it stops the script
// together with every program the script started.
//
// What the script prints arrives through output and errorOutput, as it comes: the bytes as read, and
// the same decoded from the console's encoding (a zero byte as U+0000), a character split between two
// reads kept whole. ended comes once, after the last output and once the log's footer is on the disk
// (or is known not to be); couldNotStart instead of it when the script never ran. logFailed says once
// that the log cannot be written; the run goes on all the same.
class ScriptRun : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype errorTailBytes = 4096;
    static constexpr int reportedErrorLines = 10;

    explicit ScriptRun(QObject *parent = nullptr);
    ~ScriptRun() override;

    // How long a script and what it started are given to end when asked, before they are made to.
    static void setStopGrace(std::chrono::milliseconds grace);
    static std::chrono::milliseconds stopGrace();

    // Where the run was started, as its log's header says; the window unless set before start.
    void setOrigin(RunOrigin origin) { m_origin = origin; }

    // Runs the named script in the folder, which is also its working directory, and logs the run in a
    // new file in logFolder. Says couldNotStart, at once or from the event loop, when it cannot.
    void start(const QString &folder, const QString &scriptName, const QString &logFolder);
    // Holds the scripts folder's lock for the run, and lets go of it when the run has ended, could not
    // start, or is destroyed: before ended or couldNotStart is said.
    void keepLock(std::unique_ptr<FolderLock> lock);
    // Stops the script with everything it started: asked first, forced after the stop grace. It then
    // ends as stopped by the operator.
    void stop();
    // The same at once, for when the program ends: waits (briefly) until the script is gone.
    void stopNow(RunEnd::StopReason reason = RunEnd::StopReason::ProgramEnded);

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool isStopping() const { return m_stopped; }
    QString scriptName() const { return m_scriptName; }

signals:
    void output(const QString &text, const QByteArray &bytes);
    void errorOutput(const QString &text, const QByteArray &bytes);
    void ended(const RunEnd &end);
    void couldNotStart(const QString &reason);
    void logFailed(const QString &problem);

private:
    void readOutput();
    void readErrorOutput();
    void keepErrorTail(const QByteArray &bytes);
    void log(const QByteArray &bytes, const QString &text);
    // Says once, through logFailed, that the log cannot be written.
    void sayLogFailed(const QString &problem);
    void finish();
    // The log's footer is on the disk, or cannot be: the run has ended.
    void announceEnd();
    void failToStart(const QString &reason);
    RunEnd end() const;

    QProcess m_process;
    QString m_scriptName;
    RunOrigin m_origin = RunOrigin::Window;
    // One decoder per stream, since each keeps a split character.
    std::unique_ptr<ConsoleDecoder> m_outputDecoder;
    std::unique_ptr<ConsoleDecoder> m_errorDecoder;
    std::unique_ptr<RunLog> m_log;
    QTimer m_logFlush;
    bool m_logFailureSaid = false;
    qint64 m_outputBytes = 0; // of output and error output, all of them
    qint64 m_pid = 0;
    bool m_stopped = false;
    RunEnd::StopReason m_stopReason = RunEnd::StopReason::Operator;
    bool m_notStarted = false;
    RunEnd m_end; // kept from the script's end until the log is complete
    QByteArray m_errorTail;
    bool m_errorTruncated = false;
    std::unique_ptr<FolderLock> m_lock;
};
