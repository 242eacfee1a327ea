// The slots' bodies: each reads the fields, calls the script runner, the script operations or the
// settings store, and shows what came of it.
#include "form/backup.h"

#include "form/outputfeed.h"
#include "scripts/platform.h"
#include "scripts/runlog.h"
#include "scripts/scriptops.h"
#include "scripts/scriptprocess.h"
#include "settings/inputs.h"
#include "settings/mode.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

void backup::init()
{
    scriptProcess = nullptr;
    const Inputs inputs = loadInputs();
    outLineEdit->setText(inputs.driveLetter);
    netnamelineEdit->setText(inputs.hostName);
    drnamelineEdit->setText(inputs.driveName);
    if (inputs.networkMode)
        netcheckBox->setChecked(true);

    // The mode is fixed here for the whole run; the check box only decides the next start.
    const bool network = netcheckBox->isChecked();
    const ActiveScripts scripts = activeScripts(network);
    backupScript = scripts.backup;
    restoreScript = scripts.restore;
    saveButton->setEnabled(!network);
    restoreButton->setEnabled(!network);
    netsaveButton->setEnabled(network);
    pushButton6->setEnabled(network);
    // The keyboard starts where the operator types first in this mode.
    (network ? netnamelineEdit : outLineEdit)->setFocus();

    textEdit1->setPlainText(greeting(scriptFolder(), network).join(QLatin1Char('\n')));
    connect(netcheckBox, &QCheckBox::toggled, this, [this, network](bool checked) {
        const QString mode = checked ? QStringLiteral("network mode") : QStringLiteral("local mode");
        outputFeed->addLine(checked == network
                                ? QStringLiteral("The program stays in %1.").arg(mode)
                                : QStringLiteral("The program starts in %1 the next time.").arg(mode));
    });
}

void backup::fileExit()
{
    const StoreResult stored = storeEnteredInputs();
    if (!stored.stored)
        QMessageBox::warning(
            this, windowTitle(),
            QStringLiteral("Your entries could not be saved in\n%1\n\nbecause %2.\n\nThe program ends now; "
                           "at the next start the fields show what was saved before.")
                .arg(stored.location, stored.reason));
    QApplication::exit(0);
}

void backup::endOnRequest()
{
    // Asked from outside (a signal, the session ending): nobody may be there to answer a question, and
    // a running script must not wait for one.
    if (scriptProcess)
        runningScript()->stopNow();
    const StoreResult stored = storeEnteredInputs();
    if (!stored.stored)
        qWarning("Your entries could not be saved: %s cannot be written: %s.", qPrintable(stored.location),
                 qPrintable(stored.reason));
    QApplication::exit(0);
}

StoreResult backup::storeEnteredInputs() const
{
    return storeInputs(
        {outLineEdit->text(), netnamelineEdit->text(), drnamelineEdit->text(), netcheckBox->isChecked()});
}

void backup::convert()
{
    startScript(backupScript, QStringLiteral("Read to copy files."), backupButton);
}

void backup::browse()
{
    startScript(restoreScript, QStringLiteral("Read to begin restoring your files."), restoreButton);
}

ScriptProcess *backup::runningScript() const
{
    return static_cast<ScriptProcess *>(scriptProcess);
}

void backup::startScript(const QString &scriptName, const QString &startingMessage, QPushButton *button)
{
    if (scriptProcess) {
        // One script at a time: its own button reads Stop, the other one starts nothing meanwhile.
        if (button == runButton)
            askToStop();
        else
            outputFeed->addLine(QStringLiteral("%1 is not started: %2 is running, and one script runs at a "
                                               "time.")
                                    .arg(scriptName, runningScript()->scriptName()));
        return;
    }
    const QString folder = scriptFolder();
    if (const QString problem = scriptStartProblem(folder, scriptName); !problem.isEmpty()) {
        showReport(startFailureReport(scriptName, problem));
        return;
    }

    auto *process = new ScriptProcess(this);
    scriptProcess = process;
    connect(process, &QProcess::readyReadStandardOutput, this, &backup::updateOutputTextEdit);
    connect(process, &QProcess::finished, this, &backup::processExited);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || process != scriptProcess)
            return;
        showReport(startFailureReport(process->scriptName(), process->errorString()));
        scriptProcess = nullptr;
        process->deleteLater();
        showIdle();
    });
    connect(process, &ScriptProcess::logFailed, this, [this](const QString &problem) {
        outputFeed->addLine(
            QStringLiteral("The log of this run cannot be written (%1); the run goes on without it.")
                .arg(problem));
    });
    // Shown before the start, so that a failure to start, which may be reported at once, replaces it.
    showReport(startingMessage);
    showRunning(scriptName, button);
    process->startScript(folder, scriptName, RunLog::defaultFolder());
}

void backup::askToStop()
{
    const QPointer<ScriptProcess> process = runningScript();
    if (process->isStopping())
        return; // asked and confirmed already; it ends within two seconds
    QMessageBox question(QMessageBox::Question, tr("Zelquin-Backup Utility"),
                         QStringLiteral("Stop %1?").arg(process->scriptName()), QMessageBox::NoButton, this);
    question.setInformativeText(
        QStringLiteral("The script is stopped together with every program it started. "
                       "What it has done so far stays as it is."));
    QPushButton *stop = question.addButton(QStringLiteral("&Stop"), QMessageBox::DestructiveRole);
    // Enter and Escape keep it running, so that a double click on the button never stops the run it
    // has just started.
    QPushButton *keep = question.addButton(QStringLiteral("&Keep running"), QMessageBox::RejectRole);
    question.setDefaultButton(keep);
    question.setEscapeButton(keep);
    // A script that ends meanwhile leaves nothing to ask about.
    connect(process, &QProcess::finished, &question, &QMessageBox::reject);
    question.exec();
    // The script may have ended while the question was asked.
    if (question.clickedButton() == stop && process && process == scriptProcess)
        process->stop();
}

void backup::showRunning(const QString &scriptName, QPushButton *button)
{
    runButton = button;
    button->setText(QStringLiteral("Stop"));
    setWindowTitle(QStringLiteral("%1 running - %2").arg(scriptName, tr("Zelquin-Backup Utility")));
}

void backup::showIdle()
{
    runButton = nullptr;
    languageChange();
}

void backup::updateOutputTextEdit()
{
    auto *process = qobject_cast<ScriptProcess *>(sender());
    if (!process || process != scriptProcess)
        return;
    outputFeed->add(process->takeOutput());
}

void backup::processExited()
{
    auto *process = qobject_cast<ScriptProcess *>(sender());
    if (!process || process != scriptProcess)
        return;
    outputFeed->add(process->takeOutput());
    scriptProcess = nullptr;
    // Deleted once control is back in the event loop, not inside its own notification.
    process->deleteLater();

    const RunEnd end = process->end();
    const QString report = endReport(process->scriptName(), end);
    if (end.kind == RunEnd::Kind::Completed)
        showReport(report);
    else
        outputFeed->finish(report);
    showIdle();
    // The operator may be in another window while a long backup runs.
    if (!isActiveWindow())
        QApplication::alert(this);
}

void backup::showReport(const QString &text)
{
    outputFeed->discard();
    textEdit1->setPlainText(text);
}

bool backup::refusedWhileScriptRuns(const QString &action)
{
    if (!scriptProcess)
        return false;
    // The Windows command interpreter reads a batch file as it runs it.
    outputFeed->addLine(
        QStringLiteral("%1 is not possible while %2 is running: the script could read its own file "
                       "while it changes. Wait until it has ended, then try again. No script was changed.")
            .arg(action, runningScript()->scriptName()));
    return true;
}

void backup::outbrowse()
{
    if (refusedWhileScriptRuns(QStringLiteral("Save")))
        return;
    showReport(saveDriveLetter(scriptFolder(), backupScript, restoreScript, outLineEdit->text()).report());
}

void backup::savenet()
{
    if (refusedWhileScriptRuns(QStringLiteral("Save")))
        return;
    showReport(saveNetworkDetails(scriptFolder(), backupScript, restoreScript, netnamelineEdit->text(),
                                  drnamelineEdit->text())
                   .report());
}

void backup::reset()
{
    if (refusedWhileScriptRuns(QStringLiteral("Reset")))
        return;
    showReport(resetNetworkBackup(scriptFolder()).report());
}
