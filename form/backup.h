#pragma once

#include <QCloseEvent>
#include <QDialog>

#include <optional>

class EarlierRuns;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class OutputFeed;
class ScriptRun;
struct RunEnd;
struct StoreResult;

// The program's one window. Member and object names are the contract with the tests and the
// settings store, so they keep their historical spellings.
class backup : public QDialog
{
    Q_OBJECT

public:
    explicit backup(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                    Qt::WindowFlags fl = {});
    ~backup() override;

    QPushButton *quitButton;
    QPushButton *restoreButton;
    QPushButton *backupButton;
    QFrame *line1;
    QLabel *textLabel3;
    QLineEdit *outLineEdit;
    QPushButton *saveButton;
    QFrame *line1_2;
    QPushButton *netsaveButton;
    QLineEdit *drnamelineEdit;
    QLabel *textLabel1_2;
    QLineEdit *netnamelineEdit;
    QLabel *textLabel2;
    QLabel *textLabel1;
    QCheckBox *netcheckBox;
    QTextEdit *textEdit1;
    QPushButton *pushButton6;

    // The running script, or none.
    ScriptRun *scriptProcess = nullptr;

public slots:
    // Restore: runs the active restore script.
    virtual void browse();
    // local Save: writes the drive letter into the local scripts.
    virtual void outbrowse();
    // Backup: runs the active backup script.
    virtual void convert();
    // Once connected to the script's process; the run object reports its output and end itself now.
    virtual void updateOutputTextEdit();
    virtual void processExited();
    // The window is asked to close (its title bar, the window manager): as Quit.
    void closeEvent(QCloseEvent *event) override;
    // Quit: stores the four inputs and ends the program.
    virtual void fileExit();
    // network Save: writes the host and drive name into the network scripts.
    virtual void savenet();
    // Reset: copies the network backup template over the network backup script.
    virtual void reset();

protected slots:
    // Sets every visible text.
    virtual void languageChange();

public:
    // Escape would hide the window and leave the program running unseen; it does nothing instead.
    void reject() override;

    // The program is asked from outside to end (by the signal of that number): stops a running script
    // with everything it started, stores the inputs without asking anything and ends the event loop
    // with status 0.
    void endOnRequest(int signal = 0);

private:
    void init();
    StoreResult storeEnteredInputs() const;
    // Starts the script, or, when the button's own script runs, asks whether to stop it.
    void startScript(const QString &scriptName, const QString &startingMessage, QPushButton *button);
    void askToStop();
    // The running script has ended, or could not start: the form is idle again.
    void forgetRun(ScriptRun *run);
    void runEnded(ScriptRun *run, const RunEnd &end);
    // The title and the button that started it say that a script runs; afterwards, that none does.
    void showRunning(const QString &scriptName, QPushButton *button);
    void showIdle();
    // Replaces whatever the panel shows, or is about to show, by the text.
    void showReport(const QString &text);
    // Tells the operator why a script cannot change while one runs, and whether that is so.
    bool refusedWhileScriptRuns(const QString &action);
    // The greeting: its first lines, then how the last run of each script of the mode went, a failure
    // standing out.
    void showGreeting(bool networkMode, const QStringList &firstLines);
    // Adds to the greeting when the folder's backups run, once the system's scheduler has said so.
    void greetWithSchedule();
    // The panel's own menu, with the window's further actions.
    void showPanelMenu(const QPoint &position);
    void showEarlierRuns();
    void openScheduleDialog();
    // The running script wrote more: the title's estimate follows.
    void countOutput(qint64 bytes);

    OutputFeed *outputFeed;
    QAction *scheduleAction;
    bool greetingShown = true;        // the panel still shows the greeting: nothing has replaced it
    bool storeUnreadable = false;     // what was stored before could not be read at the start
    QPushButton *runButton = nullptr; // the button that started the running script; it reads Stop
    QAction *earlierRunsAction;       // Ctrl+H anywhere in the window, and in the panel's menu
    EarlierRuns *earlierRuns = nullptr;
    // The output of the script's last completed run, which the running one is measured against.
    std::optional<qint64> lastCompletedOutput;
    qint64 outputSoFar = 0;
    std::optional<int> shownPercent;
};
