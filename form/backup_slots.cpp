// The slots' bodies: each reads the fields, calls the script runner, the script operations or the
// settings store, and shows what came of it.
#include "form/backup.h"

#include "editing/scriptops.h"
#include "form/earlierruns.h"
#include "form/formlook.h"
#include "form/outputfeed.h"
#include "form/scheduledialog.h"
#include "running/runhistory.h"
#include "running/runlog.h"
#include "running/scriptrun.h"
#include "schedule/scheduler.h"
#include "settings/folderlock.h"
#include "settings/inputs.h"
#include "settings/mode.h"
#include "settings/program.h"
#include "settings/scriptfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QThreadPool>

namespace {

// "backup.bat running 40 % - Zelquin-Backup Utility": the estimate only where there is one.
QString runningTitle(const QString &scriptName, std::optional<int> percent)
{
    const QString running = percent ? QStringLiteral("%1 running %2 %").arg(scriptName).arg(*percent)
                                    : QStringLiteral("%1 running").arg(scriptName);
    return QStringLiteral("%1 - %2").arg(running, formlook::formTitle());
}

} // namespace

namespace {

// What the panel says when another instance of the program holds the scripts folder's lock, or when
// the lock cannot be taken at all: the action starts nothing then.
QString lockRefusal(const QString &notDone, const FolderLockTake &taken)
{
    if (taken.busy)
        return QStringLiteral("%1: %2. One script at a time runs or is changed in a folder: wait until that "
                              "has ended, then try again.")
            .arg(notDone, taken.problem);
    return QStringLiteral("%1: %2, and without that lock another window of this program could run or change "
                          "the scripts at the same time.")
        .arg(notDone, taken.problem);
}

QString changeRefusal(const QString &action, const FolderLockTake &taken)
{
    return lockRefusal(QStringLiteral("%1 is not possible now").arg(action), taken) +
           QStringLiteral(" No script was changed.");
}

} // namespace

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
    const LoadResult stored = loadStoredInputs();
    storeUnreadable = !stored.problem.isEmpty();
    const Inputs &inputs = stored.inputs;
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

    QStringList firstLines = greeting(scriptFolder(), network);
    if (!stored.problem.isEmpty())
        firstLines << QStringLiteral("Your entries could not be read from %1: %2. The fields start empty.")
                          .arg(stored.location, stored.problem);
    showGreeting(network, firstLines);
    greetWithSchedule();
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
            QStringLiteral(
                "Your entries could not be saved in\n%1\n\nbecause %2.\n\nThe program ends now; %3")
                .arg(stored.location, stored.problem,
                     // What was saved before is all the next start has, if it can read it.
                     storeUnreadable
                         ? QStringLiteral(
                               "at the next start the fields start empty again, as they did this time.")
                         : QStringLiteral("at the next start the fields show what was saved before.")));
    QApplication::exit(0);
}

void backup::endOnRequest(int signal)
{
    // Asked from outside (a signal, the session ending): nobody may be there to answer a question, and
    // a running script must not wait for one.
    if (scriptProcess) {
        scriptProcess->stopNow(RunEnd::StopReason::EndRequested);
        qWarning("%s was stopped, because the program was asked to end (signal %d).",
                 qPrintable(scriptProcess->scriptName()), signal);
    }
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
    // asks, and not while another window or command line holds the folder, which is said at once.
    if (!scriptProcess) {
        if (const FolderLockTake taken =
                FolderLock::take(scriptFolder(), QStringLiteral("%1 has been running").arg(restoreScript));
            !taken.lock) {
            showReport(lockRefusal(QStringLiteral("%1 is not started").arg(restoreScript), taken));
            return;
        }
        if (!restoreConfirmed(this, restoreScript))
            return;
    }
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

    // Nor does a script start while another window of the program, or its command line, runs or
    // changes one in this folder.
    FolderLockTake taken =
        FolderLock::take(scriptFolder(), QStringLiteral("%1 has been running").arg(scriptName));
    if (!taken.lock) {
        showReport(lockRefusal(QStringLiteral("%1 is not started").arg(scriptName), taken));
        return;
    }

    auto *run = new ScriptRun(this);
    run->keepLock(std::move(taken.lock));
    scriptProcess = run;
    // Read before this run's own log is begun.
    const std::optional<RunRecord> lastCompleted =
        lastCompletedRun(readHistory(RunLog::defaultFolder()).runs, scriptName, scriptFolder());
    lastCompletedOutput = lastCompleted ? lastCompleted->outputBytes : std::nullopt;
    outputSoFar = 0;
    shownPercent = estimatePercent(0, lastCompletedOutput);
    connect(run, &ScriptRun::output, this, [this, run](const QString &text, const QByteArray &bytes) {
        if (run != scriptProcess)
            return;
        outputFeed->add(panelText(text));
        countOutput(bytes.size());
    });
    connect(run, &ScriptRun::errorOutput, this, [this, run](const QString &, const QByteArray &bytes) {
        if (run == scriptProcess)
            countOutput(bytes.size());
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
    setWindowTitle(runningTitle(scriptName, shownPercent));
}

void backup::countOutput(qint64 bytes)
{
    outputSoFar += bytes;
    const std::optional<int> percent = estimatePercent(outputSoFar, lastCompletedOutput);
    // The title changes only when the figure does, however often output comes.
    if (percent == shownPercent)
        return;
    shownPercent = percent;
    setWindowTitle(runningTitle(scriptProcess->scriptName(), shownPercent));
}

void backup::showIdle()
{
    runButton = nullptr;
    lastCompletedOutput.reset();
    shownPercent.reset();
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

void backup::greetWithSchedule()
{
    // The scheduler's tools take a moment to answer; the window does not wait for them.
    const QPointer<backup> form = this;
    const QString folder = QDir(scriptFolder()).absolutePath();
    QThreadPool::globalInstance()->start([form, folder] {
        const ScheduleOutcome outcome = Scheduler().current(folder);
        if (!outcome.schedule)
            return;
        const QString line = outcome.caveat.isEmpty()
                                 ? QStringLiteral("Backups run %1.").arg(describeSchedule(*outcome.schedule))
                                 : QStringLiteral("Backups are set to run %1. %2")
                                       .arg(describeSchedule(*outcome.schedule), outcome.caveat);
        QMetaObject::invokeMethod(
            qApp,
            [form, line] {
                if (form && form->greetingShown)
                    form->outputFeed->addLine(line);
            },
            Qt::QueuedConnection);
    });
}

void backup::openScheduleDialog()
{
    ScheduleDialog dialog(Scheduler(), program::file(), QDir(scriptFolder()).absolutePath(), this);
    connect(&dialog, &ScheduleDialog::scheduleChanged, this,
            [this](const QString &report) { outputFeed->addLine(report); });
    dialog.exec();
}

void backup::showReport(const QString &text)
{
    greetingShown = false;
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
    const FolderLockTake taken = FolderLock::take(
        scriptFolder(), QStringLiteral("a Save has been writing %1 and %2").arg(backupScript, restoreScript));
    if (!taken.lock) {
        showReport(changeRefusal(QStringLiteral("Save"), taken));
        return;
    }
    showReport(saveDriveLetter(scriptFolder(), backupScript, restoreScript, outLineEdit->text()).report());
}

void backup::savenet()
{
    if (refusedWhileScriptRuns(QStringLiteral("Save")))
        return;
    const FolderLockTake taken = FolderLock::take(
        scriptFolder(), QStringLiteral("a Save has been writing %1 and %2").arg(backupScript, restoreScript));
    if (!taken.lock) {
        showReport(changeRefusal(QStringLiteral("Save"), taken));
        return;
    }
    showReport(saveNetworkDetails(scriptFolder(), backupScript, restoreScript, netnamelineEdit->text(),
                                  drnamelineEdit->text())
                   .report());
}

void backup::reset()
{
    if (refusedWhileScriptRuns(QStringLiteral("Reset")))
        return;
    const FolderLockTake taken =
        FolderLock::take(scriptFolder(), QStringLiteral("a Reset has been writing networkbackup.bat"));
    if (!taken.lock) {
        showReport(changeRefusal(QStringLiteral("Reset"), taken));
        return;
    }
    showReport(resetNetworkBackup(scriptFolder()).report());
}

void backup::showGreeting(bool networkMode, const QStringList &firstLines)
{
    const QString folder = scriptFolder();
    const ActiveScripts scripts = activeScripts(networkMode);
    const QList<LastRunLine> lastRuns = lastRunLines(
        readHistory(RunLog::defaultFolder()).runs,
        {{QStringLiteral("backup"), scripts.backup}, {QStringLiteral("restore"), scripts.restore}}, folder,
        QDateTime::currentDateTime());
    QString text = firstLines.join(QLatin1Char('\n'));
    QList<qsizetype> lineStarts;
    for (const LastRunLine &line : lastRuns) {
        text += QLatin1Char('\n');
        lineStarts << text.size();
        text += line.text;
    }
    if (!lastRuns.isEmpty())
        text += QStringLiteral("\nCtrl+H shows the earlier runs.");
    // Plain text, so that nothing in it is read as markup; only the lines' verdicts are set apart.
    textEdit1->setPlainText(text);
    for (qsizetype i = 0; i < lastRuns.size(); ++i) {
        const LastRunLine &line = lastRuns[i];
        if (line.emphasis == LastRunLine::Emphasis::None)
            continue;
        QTextCharFormat format;
        format.setFontWeight(QFont::Bold);
        if (line.emphasis == LastRunLine::Emphasis::Failure)
            format.setForeground(formlook::failureColour());
        QTextCursor cursor(textEdit1->document());
        cursor.setPosition(int(lineStarts[i] + line.emphasisStart));
        cursor.setPosition(int(lineStarts[i] + line.emphasisStart + line.emphasisLength),
                           QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

void backup::showPanelMenu(const QPoint &position)
{
    // The panel reports the place in its viewport; the menu's entries that depend on it (a link's)
    // want it in the document.
    const QPoint inDocument(position.x() + textEdit1->horizontalScrollBar()->value(),
                            position.y() + textEdit1->verticalScrollBar()->value());
    QMenu *menu = textEdit1->createStandardContextMenu(inDocument);
    menu->setObjectName(QStringLiteral("panelMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(earlierRunsAction);
    menu->addAction(scheduleAction);
    menu->popup(textEdit1->viewport()->mapToGlobal(position));
}

void backup::showEarlierRuns()
{
    if (!earlierRuns)
        earlierRuns = new EarlierRuns(RunLog::defaultFolder(), this);
    else
        earlierRuns->reload();
    earlierRuns->show();
    earlierRuns->raise();
    earlierRuns->activateWindow();
}
