/*
 * The form's buttons run one script at a time in a ScriptProcess. Its standard output goes through
 * outputFeed, and when it exits the panel gets either a short success line or a failure report
 * with the exit status and its last error lines. scriptProcess is the shared state: it is non-null
 * only while a run is current. Every handler compares the signal's sender with it, so a process
 * that has already been let go cannot touch the panel.
 */
#include "app/processwide.h"
#include "form/backup.h"
#include "form/outputfeed.h"
#include "scripts/scriptoutput.h"
#include "scripts/scriptprocess.h"

#include <QDir>
#include <QTextEdit>

namespace {

// How many trailing lines of the script's error output a failure report quotes.
constexpr int reportedErrorLines = 10;

// A crash gets its own sentence, otherwise the exit code is quoted: code 2 gives "X failed: it
// ended with exit status 2." Up to reportedErrorLines error lines follow, and the whole report
// ends in a line break.
QString endReport(const QString &scriptName, const ScriptProcess &process)
{
    QString report =
        process.exitStatus() == QProcess::CrashExit
            ? QStringLiteral("%1 failed: it crashed or was killed before it could finish.").arg(scriptName)
            : QStringLiteral("%1 failed: it ended with exit status %2.")
                  .arg(scriptName)
                  .arg(process.exitCode());
    const QStringList errors = process.lastErrorLines(reportedErrorLines);
    if (!errors.isEmpty())
        report += QStringLiteral("\nThe last lines it wrote to its error output:\n") +
                  errors.join(QLatin1Char('\n'));
    return report + QLatin1Char('\n');
}

QString startFailureReport(const QString &scriptName, const QString &reason)
{
    return QStringLiteral("%1 could not be started: %2.").arg(scriptName, reason);
}

} // namespace

void backup::convert()
{
    startScript(backupScript, QStringLiteral("Read to copy files."));
}

void backup::browse()
{
    startScript(restoreScript, QStringLiteral("Read to begin restoring your files."));
}

void backup::startScript(const QString &scriptName, const QString &startingMessage)
{
    // A second click while a script runs is ignored, and the panel keeps the current run's output.
    if (scriptProcess)
        return; // one script at a time
    outputFeed->discard();

    // The script is checked before any process exists, so a missing or unreadable script leaves
    // scriptProcess null and only the reason is shown.
    const QString problem = scriptStartProblem(QFileInfo(QDir::current(), scriptName));
    if (!problem.isEmpty()) {
        textEdit1->setPlainText(startFailureReport(scriptName, problem));
        return;
    }

    // The form is the parent, and scriptProcess is set before the connections so that the guards
    // in the handlers already match.
    auto *process = new ScriptProcess(this);
    scriptProcess = process;
    connect(process, &QProcess::readyReadStandardOutput, this, &backup::updateOutputTextEdit);
    connect(process, &QProcess::finished, this, &backup::processExited);
    connect(process, &QProcess::errorOccurred, this,
            [this, process, scriptName](QProcess::ProcessError error) {
                // Only a failure to start is handled here. Any other kind of error, or a process
                // that is no longer current, is ignored by this handler.
                if (error != QProcess::FailedToStart || process != scriptProcess)
                    return;
                outputFeed->discard();
                textEdit1->setPlainText(startFailureReport(scriptName, process->errorString()));
                // Clearing the pointer lets the next click start a script.
                scriptProcess = nullptr;
                process->deleteLater();
            });
    // Shown before the start, so that a failure to start, which may be reported at once, replaces it.
    textEdit1->setPlainText(startingMessage);
    process->startScript(scriptName);
}

void backup::updateOutputTextEdit()
{
    auto *process = qobject_cast<QProcess *>(sender());
    if (!process || process != scriptProcess)
        return;
    outputFeed->add(decodeOutputPiece(process->readAllStandardOutput()));
}

void backup::processExited()
{
    auto *process = qobject_cast<ScriptProcess *>(sender());
    if (!process || process != scriptProcess)
        return;
    // Output still buffered when the process ends is read here, so the last lines reach the feed
    // before the report.
    if (process->bytesAvailable() > 0)
        outputFeed->add(decodeOutputPiece(process->readAllStandardOutput()));
    scriptProcess = nullptr;
    // Deleted once control is back in the event loop, not inside its own notification.
    process->deleteLater();

    // Only a normal exit with code 0 counts as success, and then the gathered output is dropped
    // for the success line.
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0) {
        outputFeed->discard();
        textEdit1->setPlainText(QStringLiteral("The Backup Utility has completed the requested operation."));
        return;
    }
    // The name in the report is the file name of the process's last argument.
    const QString scriptName = QFileInfo(process->arguments().constLast()).fileName();
    outputFeed->finish(endReport(scriptName, *process));
}
