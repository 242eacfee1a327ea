#include "running/scriptrun.h"

#include "running/consoledecoder.h"
#include "running/processtree.h"
#include "running/scriptcommand.h"
#include "settings/folderlock.h"
#include "settings/scriptfolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Where the run is kept, or why it is not, as the last line of the end report.
QString logSentence(const RunEnd &end)
{
    const QString path = QDir::toNativeSeparators(end.logPath);
    if (end.logPath.isEmpty()) {
        return end.logProblem.isEmpty()
                   ? QString()
                   : QStringLiteral("The log of this run could not be written (%1).").arg(end.logProblem);
    }
    if (!end.logProblem.isEmpty())
        return QStringLiteral("The log of this run is incomplete (%1); what could be written is in %2")
            .arg(end.logProblem, path);
    if (end.logLeftOut > 0)
        return QStringLiteral("The beginning and the end of the run are in the log %1; %2 bytes of output "
                              "between them were left out, to keep the log within its size.")
            .arg(path)
            .arg(end.logLeftOut);
    return QStringLiteral("The whole run is in the log %1").arg(path);
}

} // namespace

QString endReport(const QString &scriptName, const RunEnd &end)
{
    // The report replaces the panel, or follows output that has long scrolled away, so it says again
    // what became of the log.
    const QString logLine = logSentence(end);
    QString report;
    switch (end.kind) {
    case RunEnd::Kind::Completed:
        report = QStringLiteral("The Backup Utility has completed the requested operation.");
        return logLine.isEmpty() ? report : report + QLatin1Char('\n') + logLine;
    case RunEnd::Kind::Stopped:
        report = QStringLiteral("%1 was stopped.").arg(scriptName);
        break;
    case RunEnd::Kind::Crashed:
        report =
            QStringLiteral("%1 failed: it crashed or was killed before it could finish.").arg(scriptName);
        break;
    case RunEnd::Kind::Failed:
        report =
            QStringLiteral("%1 failed: it ended with exit status %2.").arg(scriptName).arg(end.exitStatus);
        break;
    }
    if (!end.errorLines.isEmpty() && end.kind != RunEnd::Kind::Stopped)
        report += QStringLiteral("\nThe last lines it wrote to its error output:\n") +
                  end.errorLines.join(QLatin1Char('\n'));
    if (!logLine.isEmpty())
        report += QLatin1Char('\n') + logLine;
    return report + QLatin1Char('\n');
}

QString endSummary(const RunEnd &end)
{
    switch (end.kind) {
    case RunEnd::Kind::Completed:
        return QStringLiteral("completed (exit status 0)");
    case RunEnd::Kind::Failed:
        return QStringLiteral("failed with exit status %1").arg(end.exitStatus);
    case RunEnd::Kind::Crashed:
        return QStringLiteral("crashed or was killed");
    case RunEnd::Kind::Stopped:
        break;
    }
    switch (end.stopReason) {
    case RunEnd::StopReason::ProgramEnded:
        return QStringLiteral("stopped, because the program ended");
    case RunEnd::StopReason::EndRequested:
        return QStringLiteral("stopped, because the program was asked to end");
    case RunEnd::StopReason::Operator:
        break;
    }
    return QStringLiteral("stopped by the operator");
}

QString startFailureReport(const QString &scriptName, const QString &reason)
{
    return QStringLiteral("%1 could not be started: %2.").arg(scriptName, reason);
}

QString scriptStartProblem(const QString &folder, const QString &scriptName)
{
    if (const QString problem = folderProblem(folder); !problem.isEmpty())
        return problem;
    const QFileInfo script(QDir(folder), scriptName);
    if (!script.exists())
        return QStringLiteral("there is no such file in %1")
            .arg(QDir::toNativeSeparators(script.absolutePath()));
    if (const QString kind = notARegularFile(script.filePath()); !kind.isEmpty())
        return QStringLiteral("%1 is %2, not a script")
            .arg(QDir::toNativeSeparators(script.absoluteFilePath()), kind);
    if (!script.isReadable())
        return QStringLiteral("%1 cannot be read (permission denied)")
            .arg(QDir::toNativeSeparators(script.absoluteFilePath()));
    return scriptCommandProblem(nativeScriptHost(), folder, scriptName);
}

namespace {
std::chrono::milliseconds stopGraceSetting = defaultStopGrace;
}

void ScriptRun::setStopGrace(std::chrono::milliseconds grace)
{
    stopGraceSetting = grace;
}

std::chrono::milliseconds ScriptRun::stopGrace()
{
    return stopGraceSetting;
}

ScriptRun::ScriptRun(QObject *parent)
    : QObject(parent), m_process(this), m_outputDecoder(consoleDecoder()), m_errorDecoder(consoleDecoder())
{
    m_process.setStandardInputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ScriptRun::readOutput);
    // Read as it comes so that a chatty error output can never fill its pipe and stall the script.
    connect(&m_process, &QProcess::readyReadStandardError, this, &ScriptRun::readErrorOutput);
    connect(&m_process, &QProcess::started, this, [this] { m_pid = m_process.processId(); });
    connect(&m_process, &QProcess::finished, this, &ScriptRun::finish);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failToStart(m_process.errorString());
    });
    m_logFlush.setSingleShot(true);
    m_logFlush.setInterval(0);
    connect(&m_logFlush, &QTimer::timeout, this, [this] {
        if (m_log)
            m_log->flush();
    });
}

ScriptRun::~ScriptRun()
{
    if (isRunning()) {
        // Its owner may be half destroyed already: the script's end must not reach it.
        m_process.blockSignals(true);
        blockSignals(true);
        m_pid = m_process.processId();
        stopProcessTree(m_process, stopGraceSetting);
        releaseTree(m_pid);
        // What the script wrote until then belongs in its log.
        readOutput();
        readErrorOutput();
        if (m_log) {
            m_log->flush();
            RunEnd stopped;
            stopped.kind = RunEnd::Kind::Stopped;
            stopped.stopReason = m_stopped ? m_stopReason : RunEnd::StopReason::ProgramEnded;
            m_log->finish(QDateTime::currentDateTime(), endSummary(stopped), m_outputBytes);
        }
    }
    // The log's own end waits, briefly, until its footer is on the disk.
}

void ScriptRun::start(const QString &folder, const QString &scriptName, const QString &logFolder)
{
    m_scriptName = scriptName;
    m_log = std::make_unique<RunLog>(logFolder, scriptName, folder, QDateTime::currentDateTime(), m_origin);
    connect(m_log.get(), &RunLog::failed, this, &ScriptRun::sayLogFailed);
    connect(m_log.get(), &RunLog::written, this, &ScriptRun::announceEnd);
    // A run that cannot start is logged as well, so that the runs read back from the logs tell it.
    if (const QString problem = scriptStartProblem(folder, scriptName); !problem.isEmpty()) {
        failToStart(problem);
        return;
    }
    RunEnd lostProgram;
    lostProgram.kind = RunEnd::Kind::Stopped;
    lostProgram.stopReason = RunEnd::StopReason::ProgramEnded;
    m_log->setOutcomeAtExit(endSummary(lostProgram));
    if (!m_log->created())
        sayLogFailed(m_log->problem());
    const ScriptHost host = nativeScriptHost();
    m_process.setWorkingDirectory(folder);
    setScriptCommand(m_process, scriptCommand(host, nativeInterpreter(host), folder, scriptName));
    startTiedToProgram(m_process);
}

void ScriptRun::keepLock(std::unique_ptr<FolderLock> lock)
{
    m_lock = std::move(lock);
}

void ScriptRun::stop()
{
    if (!isRunning())
        return;
    m_stopped = true;
    m_stopReason = RunEnd::StopReason::Operator;
    askTreeToStop(m_pid);
    QTimer::singleShot(stopGraceSetting, this, [this] {
        if (isRunning())
            forceTreeToStop(m_pid);
    });
}

void ScriptRun::stopNow(RunEnd::StopReason reason)
{
    if (!isRunning())
        return;
    m_stopped = true;
    m_stopReason = reason;
    stopProcessTree(m_process, stopGraceSetting);
}

void ScriptRun::readOutput()
{
    const QByteArray bytes = m_process.readAllStandardOutput();
    if (bytes.isEmpty())
        return;
    m_outputBytes += bytes.size();
    const QString text = m_outputDecoder->decode(bytes);
    log(bytes, text);
    emit output(text, bytes);
}

void ScriptRun::readErrorOutput()
{
    const QByteArray bytes = m_process.readAllStandardError();
    if (bytes.isEmpty())
        return;
    m_outputBytes += bytes.size();
    const QString text = m_errorDecoder->decode(bytes);
    log(bytes, text);
    keepErrorTail(bytes);
    emit errorOutput(text, bytes);
}

void ScriptRun::log(const QByteArray &bytes, const QString &text)
{
    if (!m_log)
        return;
#ifdef Q_OS_WIN
    // The console's code page is not the log's: the log is UTF-8 throughout.
    Q_UNUSED(bytes);
    m_log->append(text.toUtf8(), m_outputBytes);
#else
    // The console writes UTF-8 here, as the log is written: it takes the bytes as read, every one of
    // them, with no second encoding.
    Q_UNUSED(text);
    m_log->append(bytes, m_outputBytes);
#endif
    // What came in this turn of the event loop goes to the writer at its end: a killed program loses at
    // most that, and a flood of small pieces costs a few writes.
    if (!m_logFlush.isActive())
        m_logFlush.start();
}

void ScriptRun::sayLogFailed(const QString &problem)
{
    if (m_logFailureSaid || problem.isEmpty())
        return;
    m_logFailureSaid = true;
    emit logFailed(problem);
}

void ScriptRun::finish()
{
    // What the script printed last comes before its end, and a character it left incomplete shows
    // as U+FFFD.
    readOutput();
    readErrorOutput();
    if (const QString rest = m_outputDecoder->finish(); !rest.isEmpty()) {
#ifdef Q_OS_WIN
        log({}, rest);
#endif
        emit output(rest, {});
    }
    if (const QString rest = m_errorDecoder->finish(); !rest.isEmpty()) {
#ifdef Q_OS_WIN
        log({}, rest);
#endif
        emit errorOutput(rest, {});
    }
    if (m_stopped)
        forceTreeToStop(m_pid); // what the script started and left behind goes with it
    // From here on, what it left running is its own business.
    releaseTree(m_pid);
    m_end = end();
    if (m_log && m_log->created()) {
        m_logFlush.stop();
        m_log->flush();
        m_log->finish(QDateTime::currentDateTime(), endSummary(m_end), m_outputBytes);
        return; // ended follows once the footer is written
    }
    announceEnd();
}

void ScriptRun::announceEnd()
{
    if (m_notStarted)
        return;
    if (m_log) {
        m_end.logProblem = m_log->problem();
        // Named only if it is there: a log can be removed while its run goes on.
        if (m_log->created() && QFileInfo::exists(m_log->path())) {
            m_end.logPath = m_log->path();
            m_end.logLeftOut = m_log->leftOut();
        } else if (m_log->created() && m_end.logProblem.isEmpty()) {
            m_end.logProblem = QStringLiteral("it was removed while the run went on");
        }
    }
    m_lock.reset();
    emit ended(m_end);
}

void ScriptRun::failToStart(const QString &reason)
{
    m_notStarted = true;
    if (m_log)
        m_log->finish(QDateTime::currentDateTime(), QStringLiteral("could not be started: %1").arg(reason),
                      m_outputBytes);
    m_lock.reset();
    emit couldNotStart(reason);
}

RunEnd ScriptRun::end() const
{
    RunEnd end;
    if (m_stopped)
        end.kind = RunEnd::Kind::Stopped;
    else if (m_process.exitStatus() == QProcess::CrashExit)
        end.kind = RunEnd::Kind::Crashed;
    else if (m_process.exitCode() != 0)
        end.kind = RunEnd::Kind::Failed;
    end.exitStatus = m_process.exitCode();
    end.stopReason = m_stopReason;
    end.errorLines = lastLines(*consoleDecoder(), m_errorTail, m_errorTruncated, reportedErrorLines);
    return end;
}

void ScriptRun::keepErrorTail(const QByteArray &bytes)
{
    m_errorTail += bytes;
    if (m_errorTail.size() > errorTailBytes) {
        m_errorTail.remove(0, m_errorTail.size() - errorTailBytes);
        m_errorTruncated = true;
    }
}
