// The slots' bodies: each reads the fields, calls the script runner, the script operations or the
// settings store, and shows what came of it.
#include "form/backup.h"

#include "editing/scriptops.h"
#include "form/formlook.h"
#include "form/outputfeed.h"
#include "running/runlog.h"
#include "running/scriptrun.h"
#include "settings/inputs.h"
#include "settings/mode.h"
#include "settings/scriptfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The questions are windows of their own, which the form's colours do not reach by themselves: under a
// dark desktop theme they would turn dark beside the light form.
void useFormLook(QMessageBox &question)
{
    question.setPalette(formlook::formPalette());
}

// Restore writes the backup's copies over the files here, and its button stands beside Backup's.
bool restoreConfirmed(QWidget *form, const QString &scriptName)
{
    QMessageBox question(QMessageBox::Question, formlook::formTitle(),
                         QStringLiteral("Restore the files from the backup now?"), QMessageBox::NoButton,
                         form);
    question.setInformativeText(
        QStringLiteral("%1 overwrites files here with their copies from the backup. What was changed "
                       "since the last backup is lost.")
            .arg(scriptName));
    useFormLook(question);
    QPushButton *restore = question.addButton(QStringLiteral("&Restore"), QMessageBox::DestructiveRole);
    // Enter and Escape restore nothing: only a deliberate R or click does.
    QPushButton *cancel = question.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    question.setDefaultButton(cancel);
    question.setEscapeButton(cancel);
    question.exec();
    return question.clickedButton() == restore;
}

} // namespace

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
    if (!stored.problem.isEmpty())
        QMessageBox::warning(
            this, formlook::formTitle(),
            QStringLiteral("Your entries could not be saved in\n%1\n\nbecause %2.\n\nThe program ends now; "
                           "at the next start the fields show what was saved before.")
                .arg(stored.location, stored.problem));
    QApplication::exit(0);
}

void backup::endOnRequest()
{
    // Asked from outside (a signal, the session ending): nobody may be there to answer a question, and
    // a running script must not wait for one.
    if (scriptProcess)
        scriptProcess->stopNow();
    const StoreResult stored = storeEnteredInputs();
    if (!stored.problem.isEmpty())
        qWarning("Your entries could not be saved: %s cannot be written: %s.", qPrintable(stored.location),
                 qPrintable(stored.problem));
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
    // While a script runs, the button stops it or is refused as ever: only a restore that would start
    // asks.
    if (!scriptProcess && !restoreConfirmed(this, restoreScript))
        return;
    startScript(restoreScript, QStringLiteral("Read to begin restoring your files."), restoreButton);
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
                                    .arg(scriptName, scriptProcess->scriptName()));
        return;
    }

    auto *run = new ScriptRun(this);
    scriptProcess = run;
    connect(run, &ScriptRun::output, this, [this, run](const QString &text) {
        if (run == scriptProcess)
            outputFeed->add(panelText(text));
    });
    connect(run, &ScriptRun::ended, this, [this, run](const RunEnd &end) { runEnded(run, end); });
    connect(run, &ScriptRun::couldNotStart, this, [this, run](const QString &reason) {
        if (run != scriptProcess)
            return;
        showReport(startFailureReport(run->scriptName(), reason));
        forgetRun(run);
    });
    connect(run, &ScriptRun::logFailed, this, [this](const QString &problem) {
        outputFeed->addLine(
            QStringLiteral("The log of this run cannot be written (%1); the run goes on without it.")
                .arg(problem));
    });
    // Shown before the start, so that a failure to start, which may be reported at once, replaces it.
    showReport(startingMessage);
    showRunning(scriptName, button);
    run->start(scriptFolder(), scriptName, RunLog::defaultFolder());
}

void backup::askToStop()
{
    const QPointer<ScriptRun> run = scriptProcess;
    if (run->isStopping())
        return; // asked and confirmed already; it ends within the stop grace
    QMessageBox question(QMessageBox::Question, formlook::formTitle(),
                         QStringLiteral("Stop %1?").arg(run->scriptName()), QMessageBox::NoButton, this);
    question.setInformativeText(
        QStringLiteral("The script is stopped together with every program it started. "
                       "What it has done so far stays as it is."));
    useFormLook(question);
    QPushButton *stop = question.addButton(QStringLiteral("&Stop"), QMessageBox::DestructiveRole);
    // Enter and Escape keep it running, so that a double click on the button never stops the run it
    // has just started.
    QPushButton *keep = question.addButton(QStringLiteral("&Keep running"), QMessageBox::RejectRole);
    question.setDefaultButton(keep);
    question.setEscapeButton(keep);
    // A script that ends meanwhile leaves nothing to ask about.
    connect(run, &ScriptRun::ended, &question, &QMessageBox::reject);
    question.exec();
    // The script may have ended while the question was asked.
    if (question.clickedButton() == stop && run && run == scriptProcess)
        run->stop();
}

void backup::showRunning(const QString &scriptName, QPushButton *button)
{
    runButton = button;
    button->setText(QStringLiteral("Stop"));
    setWindowTitle(QStringLiteral("%1 running - %2").arg(scriptName, formlook::formTitle()));
}

void backup::showIdle()
{
    runButton = nullptr;
    languageChange();
}

// Both stay in the form's slot table. The run that the form owns hands over its output and its end
// through typed signals of its own (startScript), so nothing is left for them to do.
void backup::updateOutputTextEdit() {}

void backup::processExited() {}

void backup::runEnded(ScriptRun *run, const RunEnd &end)
{
    if (run != scriptProcess)
        return;
    forgetRun(run);
    const QString report = endReport(run->scriptName(), end);
    if (end.kind == RunEnd::Kind::Completed)
        showReport(report);
    else
        outputFeed->finish(report);
    // The operator may be in another window while a long backup runs.
    if (!isActiveWindow())
        QApplication::alert(this);
}

void backup::forgetRun(ScriptRun *run)
{
    scriptProcess = nullptr;
    // Deleted once control is back in the event loop, not inside its own notification.
    run->deleteLater();
    showIdle();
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
            .arg(action, scriptProcess->scriptName()));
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
