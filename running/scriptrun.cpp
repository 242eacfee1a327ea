#include "running/scriptrun.h"

#include "running/consoledecoder.h"
#include "running/processtree.h"
#include "running/scriptcommand.h"
#include "settings/folderlock.h"
#include "settings/scriptfolder.h"

#include <QDir>
#include <QFileInfo>

QString endReport(const QString &scriptName, const RunEnd &end)
{
    const QString logLine =
        end.logPath.isEmpty()
            ? QString()
            : QStringLiteral("The whole run is in the log %1").arg(QDir::toNativeSeparators(end.logPath));
    QString report;
    switch (end.kind) {
    case RunEnd::Kind::Completed:
        report = QStringLiteral("The Backup Utility has completed the requested operation.");
        // This report replaces the panel, and with it the notice that the log could not be written.
        if (!end.logProblem.isEmpty())
            return report +
                   QStringLiteral("\nThe log of this run could not be written (%1).").arg(end.logProblem);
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
        sayIfLogFailed();
    });
}

ScriptRun::~ScriptRun()
{
    if (isRunning()) {
        // Its owner may be half destroyed already: the script's end must not reach it.
        m_process.blockSignals(true);
        blockSignals(true);
        stopProcessTree(m_process, stopGraceSetting);
        if (m_log)
            m_log->finish(QDateTime::currentDateTime(), QStringLiteral("stopped, because the program ended"));
    }
}

void ScriptRun::start(const QString &folder, const QString &scriptName, const QString &logFolder)
{
    m_scriptName = scriptName;
    if (const QString problem = scriptStartProblem(folder, scriptName); !problem.isEmpty()) {
        m_lock.reset();
        emit couldNotStart(problem);
        return;
    }
    m_log = std::make_unique<RunLog>(logFolder, scriptName, folder, QDateTime::currentDateTime());
    sayIfLogFailed();
    const ScriptHost host = nativeScriptHost();
    m_process.setWorkingDirectory(folder);
    tieScriptToProgram(m_process);
    setScriptCommand(m_process, scriptCommand(host, nativeInterpreter(host), folder, scriptName));
    m_process.start();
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
    askTreeToStop(m_pid);
    QTimer::singleShot(stopGraceSetting, this, [this] {
        if (isRunning())
            forceTreeToStop(m_pid);
    });
}

void ScriptRun::stopNow()
{
    if (!isRunning())
        return;
    m_stopped = true;
    stopProcessTree(m_process, stopGraceSetting);
}

void ScriptRun::readOutput()
{
    const QByteArray bytes = m_process.readAllStandardOutput();
    if (bytes.isEmpty())
        return;
    const QString text = m_outputDecoder->decode(bytes);
    log(text);
    emit output(text, bytes);
}

void ScriptRun::readErrorOutput()
{
    const QByteArray bytes = m_process.readAllStandardError();
    if (bytes.isEmpty())
        return;
    const QString text = m_errorDecoder->decode(bytes);
    log(text);
    keepErrorTail(bytes);
    emit errorOutput(text, bytes);
}

void ScriptRun::log(const QString &text)
{
    if (!m_log || text.isEmpty())
        return;
    m_log->append(text);
    // What came in this turn of the event loop is on the disk before the next: a killed program loses
    // at most that, and a flood of small pieces costs a few writes.
    if (!m_logFlush.isActive())
        m_logFlush.start();
}

void ScriptRun::sayIfLogFailed()
{
    if (m_logFailureSaid || !m_log || m_log->problem().isEmpty())
        return;
    m_logFailureSaid = true;
    emit logFailed(m_log->problem());
}

void ScriptRun::finish()
{
    // What the script printed last comes before its end, and a character it left incomplete shows
    // as U+FFFD.
    readOutput();
    readErrorOutput();
    if (const QString rest = m_outputDecoder->finish(); !rest.isEmpty()) {
        log(rest);
        emit output(rest, {});
    }
    if (const QString rest = m_errorDecoder->finish(); !rest.isEmpty()) {
        log(rest);
        emit errorOutput(rest, {});
    }
    if (m_stopped)
        forceTreeToStop(m_pid); // what the script started and left behind goes with it
    const RunEnd runEnd = end();
    if (m_log)
        m_log->finish(QDateTime::currentDateTime(), endSummary(runEnd));
    sayIfLogFailed();
    m_lock.reset();
    emit ended(runEnd);
}

void ScriptRun::failToStart(const QString &reason)
{
    if (m_log)
        m_log->finish(QDateTime::currentDateTime(), QStringLiteral("could not be started: %1").arg(reason));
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
    end.errorLines = lastLines(*consoleDecoder(), m_errorTail, m_errorTruncated, reportedErrorLines);
    if (m_log && m_log->problem().isEmpty())
        end.logPath = m_log->path();
    else if (m_log)
        end.logProblem = m_log->problem();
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
