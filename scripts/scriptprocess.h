#pragma once

#include "scripts/runlog.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class ConsoleDecoder;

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
    Kind kind = Kind::Completed;
    int exitStatus = 0;
    QStringList errorLines; // the last lines of its error output
    QString logPath;        // where the whole run is kept, if it could be
    QString logProblem;     // why it could not be
};

// What the panel says when a run has ended.
QString endReport(const QString &scriptName, const RunEnd &end);
// The same in a few words, for the end of the run's log.
QString endSummary(const RunEnd &end);
QString startFailureReport(const QString &scriptName, const QString &reason);

// Why the script cannot be run from the folder, in words for the operator, or an empty string when
// it can.
QString scriptStartProblem(const QString &folder, const QString &scriptName);

// A running backup or restore script. It reads nothing from the operator (its input is the null
// device), keeps the whole run in a log and the end of its error output for the report, and when it
// is destroyed while the script still runs it stops the script together with every program the script
// started.
//
// QProcess's own signals tell the rest: readyReadStandardOutput when output has arrived (takeOutput),
// finished when the script has ended (end), errorOccurred with FailedToStart when it never ran.
// logFailed says once that the log cannot be written; the run goes on all the same.
class ScriptProcess : public QProcess
{
    Q_OBJECT

public:
    static constexpr qsizetype errorTailBytes = 4096;
    static constexpr int reportedErrorLines = 10;

    explicit ScriptProcess(QObject *parent = nullptr);
    ~ScriptProcess() override;

    // Runs the named script in the folder, which is also its working directory, and logs the run in a
    // new file in logFolder.
    void startScript(const QString &folder, const QString &scriptName, const QString &logFolder);
    // Stops the script with everything it started: asked first, forced two seconds later. It then
    // ends as stopped.
    void stop();
    // The same at once, for when the program ends: waits (briefly) until the script is gone.
    void stopNow();
    bool isStopping() const { return m_stopped; }
    QString scriptName() const { return m_scriptName; }

    // The standard output that has arrived since the last call, as the panel shows it; once the script
    // has ended, a character it left incomplete shows as U+FFFD.
    QString takeOutput();
    // How the script ended; meaningful once finished has been emitted.
    RunEnd end() const;

signals:
    void logFailed(const QString &problem);

private:
    void keepErrorTail();
    void log(const QString &text);
    // Says once, through logFailed, that the log cannot be written.
    void sayIfLogFailed();
    void finishLog();

    QString m_scriptName;
    // One decoder per stream, since each keeps a split character. The panel's drops the rest of a piece
    // after a zero byte and starts afresh; the log keeps everything.
    std::unique_ptr<ConsoleDecoder> m_outputDecoder;
    std::unique_ptr<ConsoleDecoder> m_logDecoder;
    std::unique_ptr<ConsoleDecoder> m_errorDecoder;
    std::unique_ptr<RunLog> m_log;
    QTimer m_logFlush;
    bool m_logFailureSaid = false;
    qint64 m_pid = 0;
    bool m_stopped = false;
    QString m_unshown; // read at the end for the log, not yet taken for the panel
    QByteArray m_errorTail;
    bool m_errorTruncated = false;
};
