/*
 * Runs one script as a QProcess and keeps a full log of the run beside it. Each stream has its own
 * decoder, so a character split across reads stays whole. The panel's output decoder drops text
 * after a zero byte, while the log and error decoders keep everything. Standard error is read as
 * it comes into the log and into a bounded tail. Standard output is pulled by the owner through
 * takeOutput, which feeds both panel and log. On finished, finishLog drains what is left and
 * writes the footer before other slots run. end() condenses the run into a RunEnd, which endReport
 * and endSummary turn into text.
 */
#include "scripts/scriptprocess.h"

#include "scripts/platform.h"
#include "scripts/scriptoutput.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <utility>

// Success returns without a trailing line break, while the other kinds end in one. For example,
// Failed with exit status 3 and a log path gives: the failure sentence, the error lines, then "The
// whole run is in the log P".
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
    // A stopped run quotes no error lines, since what a stopped script wrote there is not the
    // reason it ended.
    if (!end.errorLines.isEmpty() && end.kind != RunEnd::Kind::Stopped)
        report += QStringLiteral("\nThe last lines it wrote to its error output:\n") +
                  end.errorLines.join(QLatin1Char('\n'));
    if (!logLine.isEmpty())
        report += QLatin1Char('\n') + logLine;
    return report + QLatin1Char('\n');
}

// The footer's Result line in the log.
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

// Checks run from the folder down: existence, regular file, readability, then whether a command
// can be built. Each message is a lowercase fragment that follows "could not be started: ".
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

ScriptProcess::ScriptProcess(QObject *parent)
    : QProcess(parent), m_outputDecoder(consoleDecoder()), m_logDecoder(consoleDecoder()),
      m_errorDecoder(consoleDecoder())
{
    // The script reads the null device, so anything it asks for gets end of input.
    setStandardInputFile(QProcess::nullDevice());
    // Read as it comes so that a chatty error output can never fill its pipe and stall the script.
    connect(this, &QProcess::readyReadStandardError, this, &ScriptProcess::keepErrorTail);
    // The pid is kept because finishLog and the stop timer use it after the process has ended.
    connect(this, &QProcess::started, this, [this] { m_pid = processId(); });
    // A zero-interval single shot fires after the current events, so many pieces read in one turn
    // are flushed once.
    m_logFlush.setSingleShot(true);
    m_logFlush.setInterval(0);
    connect(&m_logFlush, &QTimer::timeout, this, [this] {
        if (m_log)
            m_log->flush();
        // Writer errors surface only after a write, so the check is repeated after each flush.
        sayIfLogFailed();
    });
    // Connected first, so the log is complete before anyone else hears of the end.
    connect(this, &QProcess::finished, this, &ScriptProcess::finishLog);
}

ScriptProcess::~ScriptProcess()
{
    // This runs only while the script still runs: it is stopped at once and the log gets its own
    // footer.
    if (state() != QProcess::NotRunning) {
        // Its owner may be half destroyed already: the script's end must not reach it.
        blockSignals(true);
        stopProcessTree(*this);
        if (m_log)
            m_log->finish(QDateTime::currentDateTime(), QStringLiteral("stopped, because the program ended"));
    }
}

void ScriptProcess::startScript(const QString &folder, const QString &scriptName, const QString &logFolder)
{
    m_scriptName = scriptName;
    // A log is made even when it cannot be written. Its problem is emitted once through logFailed,
    // and the run goes ahead.
    m_log = std::make_unique<RunLog>(logFolder, scriptName, folder, QDateTime::currentDateTime());
    sayIfLogFailed();
    const ScriptHost host = nativeScriptHost();
    const ScriptCommand command = scriptCommand(host, nativeInterpreter(host), folder, scriptName);
    setWorkingDirectory(folder);
    tieScriptToProgram(*this);
    setScriptCommand(*this, command);
    start();
}

void ScriptProcess::stop()
{
    if (state() == QProcess::NotRunning)
        return;
    // Set before anything is asked of the tree, so the end counts as Stopped whatever exit code
    // follows.
    m_stopped = true;
    askTreeToStop(m_pid);
    // The tree gets two seconds to stop when asked and is then forced. The timer has this as its
    // context, so it cannot fire after the object is gone.
    QTimer::singleShot(2000, this, [this] {
        if (state() != QProcess::NotRunning)
            forceTreeToStop(m_pid);
    });
}

void ScriptProcess::stopNow()
{
    if (state() == QProcess::NotRunning)
        return;
    m_stopped = true;
    stopProcessTree(*this);
}

// The same bytes are decoded twice, once for the panel and once for the log. After the end, both
// decoders are finished so a trailing partial character is not lost. Text saved by finishLog comes
// first.
QString ScriptProcess::takeOutput()
{
    const QByteArray bytes = readAllStandardOutput();
    QString text = decodeOutputPiece(*m_outputDecoder, bytes);
    QString whole = m_logDecoder->decode(bytes);
    if (state() == QProcess::NotRunning) {
        text += m_outputDecoder->finish();
        whole += m_logDecoder->finish();
    }
    log(whole);
    return std::exchange(m_unshown, QString()) + text;
}

void ScriptProcess::log(const QString &text)
{
    if (!m_log)
        return;
    m_log->append(text);
    // What came in this turn of the event loop is on the disk before the next: a killed program loses
    // at most that, and a flood of small pieces costs a few writes.
    if (!m_logFlush.isActive())
        m_logFlush.start();
}

void ScriptProcess::sayIfLogFailed()
{
    // The failure is emitted at most once per run, however often it is checked.
    if (m_logFailureSaid || !m_log || m_log->problem().isEmpty())
        return;
    m_logFailureSaid = true;
    emit logFailed(m_log->problem());
}

void ScriptProcess::finishLog()
{
    // What the script printed last goes into the log before its end, and to the panel later.
    const QByteArray bytes = readAllStandardOutput();
    // The error decoder is finished here too, so an incomplete character at the end of standard
    // error still reaches the log.
    log(m_logDecoder->decode(bytes) + m_logDecoder->finish() + m_errorDecoder->finish());
    // The panel's share is kept in m_unshown until the owner next calls takeOutput.
    m_unshown += decodeOutputPiece(*m_outputDecoder, bytes) + m_outputDecoder->finish();
    if (m_stopped)
        forceTreeToStop(m_pid); // what the script started and left behind goes with it
    if (m_log)
        m_log->finish(QDateTime::currentDateTime(), endSummary(end()));
    sayIfLogFailed();
}

RunEnd ScriptProcess::end() const
{
    RunEnd end;
    // Stopped outranks a crash, and a crash outranks the exit code. A stopped script that exits
    // with code 1 is reported as Stopped.
    if (m_stopped)
        end.kind = RunEnd::Kind::Stopped;
    else if (exitStatus() == QProcess::CrashExit)
        end.kind = RunEnd::Kind::Crashed;
    else if (exitCode() != 0)
        end.kind = RunEnd::Kind::Failed;
    end.exitStatus = exitCode();
    // A fresh decoder on each call means repeated calls give the same lines.
    end.errorLines = lastLines(*consoleDecoder(), m_errorTail, m_errorTruncated, reportedErrorLines);
    // A log path is offered only while the log has no problem. Otherwise the problem is given in
    // its place.
    if (m_log && m_log->problem().isEmpty())
        end.logPath = m_log->path();
    else if (m_log)
        end.logProblem = m_log->problem();
    return end;
}

void ScriptProcess::keepErrorTail()
{
    const QByteArray error = readAllStandardError();
    log(m_errorDecoder->decode(error));
    m_errorTail += error;
    // The tail keeps only the newest errorTailBytes. Once any bytes are cut, the flag makes
    // lastLines drop the first line, which may be partial.
    if (m_errorTail.size() > errorTailBytes) {
        m_errorTail.remove(0, m_errorTail.size() - errorTailBytes);
        m_errorTruncated = true;
    }
}
