// Backup and Restore with real scripts run by /bin/sh in a temporary current directory: which script
// runs, how its output reaches the panel, how each kind of ending is reported and announced to
// assistive technology, the questions Stop and Restore ask first, from the keyboard and in their
// colours, and that no script is rewritten under a running one.
#include "accessiblecontrols.h"
#include "accessibleevents.h"
#include "darkdesktop.h"
#include "form/backup.h"
#include "form/formlook.h"
#include "form/outputfeed.h"
#include "processes.h"
#include "runlogfixtures.h"
#include "running/runlog.h"
#include "running/scriptrun.h"
#include "settings/folderlock.h"
#include "settings/mode.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <csignal>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Panel text the form shows as a backup script starts; the expected panels of failing runs begin
// with it because output is appended right after it, with no line break between.
const QString started = QStringLiteral("Read to copy files.");
// Panel text after a script ends with status 0; it replaces everything shown before, output
// included, so the success rows compare the whole panel to it alone.
const QString completed = QStringLiteral("The Backup Utility has completed the requested operation.");

// What the panel shows, without the line that names the run's log: its name holds the time of the run.
QString shownInPanel(const backup &form)
{
    // The optional leading line break goes with the line, so removing it leaves no blank line
    // behind; [^\n]* stops at that line's end. It is static, so it is compiled once for all calls.
    static const QRegularExpression logLine(QStringLiteral("\\n?The whole run is in the log [^\\n]*"));
    // Works on a copy: the panel's own text keeps the log line.
    return form.textEdit1->toPlainText().remove(logLine);
}

// A question as the form asked it.
struct Question
{
    // Empty until answerNextQuestion's timer finds the box, so a test that compares them after the
    // click also proves that the question was asked.
    QString text;
    // Button texts with their mnemonic ampersands as the box holds them, e.g. "&Restore".
    QStringList buttons;
    // Empty when the box has no default button; escapeButton below follows the same rule.
    QString defaultButton;
    QString escapeButton;
    // The question and everything in it drawn in the form's own colours.
    bool formColours = false;
};

// True only when all six roles match the form's palette in all three colour groups. A single
// differing entry, such as the Disabled Text colour, makes it false. The comparison uses the
// widget's resolved palette, so colours it inherits from the application or from a per-class
// palette count too.
bool hasFormColours(const QWidget *widget)
{
    const QPalette form = formlook::formPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                QPalette::Button, QPalette::ButtonText}) {
            if (widget->palette().color(group, role) != form.color(group, role))
                return false;
        }
    }
    return true;
}

// Answers the next question the form asks with a key, once the question is on screen, and keeps what
// it asked.
void answerNextQuestion(QObject *context, Qt::Key key, Qt::KeyboardModifiers modifiers, Question *asked)
{
    // Parented to context, so it dies with the form if no question ever appears. It polls every 20
    // ms because the box runs its own event loop and the click that opens it does not return until
    // the box is answered.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [=] {
        // Ticks that come before the box is open find no modal widget and wait for the next tick.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked->text = box->text();
        for (const QAbstractButton *button : box->buttons())
            asked->buttons << button->text();
        // In the order of the platform's dialogs.
        asked->buttons.sort();
        asked->defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        asked->escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        // The box and every widget inside it must match; one child drawn in the desktop's colours
        // makes formColours false.
        asked->formColours = hasFormColours(box);
        for (const QWidget *child : box->findChildren<QWidget *>())
            asked->formColours = asked->formColours && hasFormColours(child);
        // Stopped before the key is sent, so this timer answers one question only and cannot
        // answer a later one.
        timer->stop();
        timer->deleteLater();
        // The key goes to the box itself; with AltModifier the box matches it against the buttons'
        // mnemonics.
        QTest::keyClick(box, key, modifiers);
    });
    timer->start(20);
}

// Counts Quit instead of ending the event loop, so a test sees whether a key reached it.
class QuitCountingForm : public backup
{
public:
    // Number of calls to fileExit, whatever route reached it.
    int quits = 0;
    // Replaces the form's Quit, so a test can see that Quit was reached while the event loop goes
    // on.
    void fileExit() override { ++quits; }
};

// Every script of both modes and the template, the mode's backup script the one that waits.
bool writeScriptsOneWaiting(testsupport::ScriptDir &dir, bool networkMode, const QByteArray &waiting,
                            const QByteArray &other)
{
    // All four get the other content first and the waiting one is then overwritten, so exactly one
    // script holds the waiting content.
    for (const char *name : {"backup.bat", "restore.bat", "networkbackup.bat", "networkrestore.bat"})
        dir.write(name, other);
    dir.write(networkMode ? "networkbackup.bat" : "backup.bat", waiting);
    // Fails if reportfiles cannot be made, including when it already exists; callers wrap the call
    // in QVERIFY.
    if (!QDir(dir.path()).mkdir("reportfiles"))
        return false;
    // Puts a networkbackup.bat under reportfiles beside the four scripts in the folder.
    dir.write("reportfiles/networkbackup.bat", "template\n");
    return true;
}

} // namespace

// QTest runs initTestCase once, then each test once per row of its _data slot, with init before
// each row and cleanup after it.
class tst_runner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eachButtonRunsTheScriptOfItsModeInTheCurrentDirectory_data();
    void eachButtonRunsTheScriptOfItsModeInTheCurrentDirectory();
    void outputIsShownAsItsBytesJoinedWithoutSeparators_data();
    void outputIsShownAsItsBytesJoinedWithoutSeparators();
    void outputFollowsWhatTheOperatorTypedIntoThePanel();
    void scriptWaitingForInputGetsEndOfInput();
    void eachEndingIsReported_data();
    void eachEndingIsReported();
    void scriptThatCannotStartIsReportedAndTheNextClickStartsAfresh_data();
    void scriptThatCannotStartIsReportedAndTheNextClickStartsAfresh();
    void otherButtonDuringARunStartsNothing();
    void longRunKeepsTheNewestLinesBeforeItsReport();
    void longLineWithoutLineEndIsShownWholeBeforeTheReport();
    void viewFollowsOutputUntilTheOperatorScrollsUp();
    void quitStopsTheScriptAndWhatItStarted_data();
    void quitStopsTheScriptAndWhatItStarted();
    void endRequestStopsTheScriptAndItsLogSaysWhy();
    void enterDuringARunStopsOrQuitsOnlyFromItsOwnButton();
    void reportAfterALongFailedRunStandsAlone();
    void stopAsksFirstAndStopsOnlyWhenConfirmed_data();
    void stopAsksFirstAndStopsOnlyWhenConfirmed();
    void restoreAsksFirstAndRestoresOnlyWhenConfirmed_data();
    void restoreAsksFirstAndRestoresOnlyWhenConfirmed();
    void questionsKeepTheFormsColoursUnderADarkDesktopTheme_data();
    void questionsKeepTheFormsColoursUnderADarkDesktopTheme();
    void questionGoesAwayWhenTheScriptEndsMeanwhile();
    void stopQuestionIsNamedAndKeyboardComplete();
    void endOfARunIsAnnouncedWithItsReport_data();
    void endOfARunIsAnnouncedWithItsReport();
    void titleAndButtonSayThatAScriptRuns();
    void titleEstimatesTheProgressFromTheLastCompletedRun_data();
    void titleEstimatesTheProgressFromTheLastCompletedRun();
    void titleEstimatesNothingWithoutACompletedRunOfTheScriptHere_data();
    void titleEstimatesNothingWithoutACompletedRunOfTheScriptHere();
    void logHoldsTheWholeRunWithItsHeaderAndFooter();
    void unwritableLogIsReportedOnceAndTheRunCompletes_data();
    void unwritableLogIsReportedOnceAndTheRunCompletes();
    void logKeepsEverythingAsItComes();
    void scriptsDoNotChangeWhileAScriptRuns_data();
    void scriptsDoNotChangeWhileAScriptRuns();
    void anotherWindowsRunKeepsThisWindowFromActing_data();
    void anotherWindowsRunKeepsThisWindowFromActing();
    void lockThatCannotBeTakenStartsNothing();

private:
    // A member, so it exists from the test object's construction through every test and is
    // destroyed only after the last one.
    testsupport::SettingsSandbox m_settings;
    // The application palette as it was before any row changed it; cleanup puts it back.
    QPalette m_platformPalette;
};

// Runs once, before the first test.
void tst_runner::initTestCase()
{
    // The cases that stop scripts which ignore the polite request need not wait the operator's grace.
    ScriptRun::setStopGrace(std::chrono::milliseconds(300));
    // Captured here, before any row calls useDarkDesktopPalette.
    m_platformPalette = QApplication::palette();
}

// Runs before every row, so each row starts from what these calls set up, whatever the previous
// row wrote with writeStore or did with Quit.
void tst_runner::init()
{
    testsupport::clearStore();
    testsupport::forgetEarlierQuit();
}

void tst_runner::cleanup()
{
    // The global call alone leaves per-class palettes in place, so each class named below gets the
    // platform palette back too; otherwise a dark palette set in one row would colour the next.
    QApplication::setPalette(m_platformPalette);
    for (const char *className : {"QLabel", "QAbstractButton", "QPushButton", "QMessageBox", "QDialog"})
        QApplication::setPalette(m_platformPalette, className);
}

void tst_runner::eachButtonRunsTheScriptOfItsModeInTheCurrentDirectory_data()
{
    // Each row gives a mode, the object name of the button to click, the script that must run and
    // the panel text right after the click.
    QTest::addColumn<bool>("networkMode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");

    QTest::newRow("local Backup") << false << "backupButton"
                                  << "backup.bat"
                                  << "Read to copy files.";
    QTest::newRow("local Restore") << false << "restoreButton"
                                   << "restore.bat"
                                   << "Read to begin restoring your files.";
    QTest::newRow("network Backup") << true << "backupButton"
                                    << "networkbackup.bat"
                                    << "Read to copy files.";
}

void tst_runner::eachButtonRunsTheScriptOfItsModeInTheCurrentDirectory()
{
    QFETCH(bool, networkMode);
    QFETCH(QString, button);
    QFETCH(QString, script);
    QFETCH(QString, message);

    testsupport::ScriptDir dir;
    // All four scripts are written, so a wrong pick still runs and leaves the wrong name in
    // ran.txt instead of failing to start.
    for (const char *name : {"backup.bat", "restore.bat", "networkbackup.bat", "networkrestore.bat"}) {
        // Each script leaves its name and working directory behind, and waits to be let go.
        dir.write(name, QByteArray("echo ") + name +
                            " > ran.txt; pwd >> ran.txt; "
                            "while [ ! -e go ]; do sleep 0.05; done\n");
    }
    // Only the last field, network mode, is set; the others stay empty.
    testsupport::writeStore({{}, {}, {}, networkMode});
    backup form;
    Question asked;
    // Restore asks first; the timer answers R while the click is still inside the question.
    if (button == "restoreButton")
        answerNextQuestion(&form, Qt::Key_R, Qt::NoModifier, &asked);
    QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton);
    // Set as soon as the click returns: the script starts within the click, not later.
    QVERIFY(form.scriptProcess);
    // Compared while the script waits for go, so only the start message is shown; the script
    // writes its own output into ran.txt, not to the panel.
    QCOMPARE(shownInPanel(form), message);

    // An empty file named go ends the script's wait loop.
    dir.write("go", "");
    QTRY_VERIFY(!form.scriptProcess);
    // For the first row: "backup.bat\n" from echo, then pwd's line, which must be the test's
    // current directory, e.g. "backup.bat\n/tmp/abc\n".
    QCOMPARE(dir.read("ran.txt"), script.toLatin1() + '\n' + QDir::currentPath().toLocal8Bit() + '\n');
    // The success text replaces the start message.
    QCOMPARE(shownInPanel(form), completed);
}

void tst_runner::outputIsShownAsItsBytesJoinedWithoutSeparators_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("shown");

    // Each script fails so that its output stays in the panel, above the report.
    QTest::newRow("pieces joined")
        << QByteArray("printf one; sleep 0.2; printf 'two\\n'; sleep 0.2; printf three; exit 1")
        << "onetwo\nthree";
    // The zero byte becomes U+FFFD, and the bytes after it stay visible.
    QTest::newRow("zero byte shown as a mark, nothing hidden")
        << QByteArray("printf 'ab\\000cd'; sleep 0.3; printf 'ef\\n'; exit 1")
        << QString::fromUtf16(u"ab\uFFFDcdef");
    // The CR before each LF is dropped, leaving "one\ntwo".
    QTest::newRow("CR LF line ends") << QByteArray("printf 'one\\r\\ntwo\\r\\n'; exit 1") << "one\ntwo";
    // A warning before the progress stays in sight.
    QTest::newRow("progress redrawn with a bare CR")
        << QByteArray("echo 'warning: drive almost full'; i=0; while [ $i -lt 2000 ]; do i=$((i+1)); "
                      "printf '%5d/2000\\r' $i; done; printf '\\n'; exit 1")
        << "warning: drive almost full\n 2000/2000";
    // The UTF-8 bytes 303 251 decode to é twice.
    QTest::newRow("letters beyond ASCII") << QByteArray("printf 'R\\303\\251sum\\303\\251.doc\\n'; exit 1")
                                          << QString::fromUtf16(u"R\u00E9sum\u00E9.doc");
    // The decoder keeps its state between reads, so the two bytes of é, written 0.3 s apart, still
    // join into one character instead of two replacements.
    QTest::newRow("character split between two writes")
        << QByteArray("printf 'R\\303'; sleep 0.3; printf '\\251sum\\n'; exit 1")
        << QString::fromUtf16(u"R\u00E9sum");
    // Each of the three invalid bytes becomes its own replacement character.
    QTest::newRow("bytes that are not text shown as replacements")
        << QByteArray("printf '\\200\\351\\377\\n'; exit 1") << QString::fromUtf16(u"\uFFFD\uFFFD\uFFFD");
    // The incomplete sequence left when the output ends becomes one replacement character.
    QTest::newRow("character cut by the end of the output")
        << QByteArray("printf 'ab\\303'; exit 1") << QString::fromUtf16(u"ab\uFFFD");
    // The output is shown as plain text, so tags and entities appear as written.
    QTest::newRow("markup stays literal")
        << QByteArray("printf '<b>bold</b> &amp; <i>\\n'; exit 1") << "<b>bold</b> &amp; <i>";
    // The leading line break is kept: the panel reads "Read to copy files.\nfirst line".
    QTest::newRow("leading line break") << QByteArray("printf '\\nfirst line\\n'; exit 1") << "\nfirst line";
}

void tst_runner::outputIsShownAsItsBytesJoinedWithoutSeparators()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, shown);

    testsupport::ScriptDir dir;
    dir.write("backup.bat", script);
    backup form;
    // convert starts backup.bat, as the Backup button does.
    form.convert();
    // For the first row: "Read to copy files.onetwo\nthree\nbackup.bat failed: ...". The output
    // follows the start text without a separator, and the report starts on a line of its own after
    // output that has no final line end.
    const QString expected = started + shown + "\nbackup.bat failed: it ended with exit status 1.\n";
    QTRY_COMPARE(shownInPanel(form), expected);
}

void tst_runner::outputFollowsWhatTheOperatorTypedIntoThePanel()
{
    testsupport::ScriptDir dir;
    dir.write("backup.bat", "while [ ! -e go ]; do sleep 0.05; done; printf 'output'; exit 2");
    backup form;
    // Shown and exposed, so the panel can take keyboard focus and typed keys.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.convert();
    form.textEdit1->setFocus();
    // The cursor goes to the end, so the typed text lands after the start message.
    form.textEdit1->moveCursor(QTextCursor::End);
    // Typed while the script still waits, before it has written anything.
    QTest::keyClicks(form.textEdit1, QStringLiteral(" typed"));
    dir.write("go", "");
    // The output is appended after everything the panel now holds, typed text included, not at a
    // position remembered from the start.
    QTRY_COMPARE(shownInPanel(form),
                 started + " typedoutput\nbackup.bat failed: it ended with exit status 2.\n");
}

void tst_runner::scriptWaitingForInputGetsEndOfInput()
{
    testsupport::ScriptDir dir;
    // read sees end of input and returns status 1 with an empty answer, and cat ends at once. If
    // the script's input stayed open, it would wait forever and the 5 s limit below would fail the
    // test.
    dir.write("backup.bat", "read answer; echo \"read: [$answer] status $?\"; cat; exit 5");
    backup form;
    form.convert();
    // Waits up to 5 s, well above the default of QTRY.
    QTRY_VERIFY_WITH_TIMEOUT(!form.scriptProcess, 5000);
    // The output and the report reach the panel in the feed's next slice, not with the script's end.
    QTRY_COMPARE(shownInPanel(form),
                 started + "read: [] status 1\nbackup.bat failed: it ended with exit status 5.\n");
}

void tst_runner::eachEndingIsReported_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("panel");

    // The text on the error output is not shown on success, because the completed text replaces
    // the panel.
    QTest::newRow("success") << QByteArray("echo copied a.txt; echo warning >&2; exit 0") << completed;
    // Output lines stay above the report; the error output's lines are listed after it, in the
    // order they were written.
    QTest::newRow("failing status with error output")
        << QByteArray("echo copied a.txt; echo 'disk X: not found' >&2; echo 'giving up' >&2; exit 3")
        << started + "copied a.txt\nbackup.bat failed: it ended with exit status 3.\n"
                     "The last lines it wrote to its error output:\ndisk X: not found\ngiving up\n";
    // The error output is decoded as UTF-8 too, so the two bytes give Ü.
    QTest::newRow("error output beyond ASCII")
        << QByteArray("echo 'Laufwerk \xC3\x9C: fehlt' >&2; exit 2")
        << started +
               QString::fromUtf16(u"\nbackup.bat failed: it ended with exit status 2.\n"
                                  u"The last lines it wrote to its error output:\nLaufwerk \u00DC: fehlt\n");
    // A zero byte in the error output is marked with U+FFFD, like one in the output.
    QTest::newRow("zero byte in the error output marked, nothing hidden")
        << QByteArray("printf 'disk\\000X: not found\\n' >&2; exit 3")
        << started +
               QString::fromUtf16(u"\nbackup.bat failed: it ended with exit status 3.\n"
                                  u"The last lines it wrote to its error output:\ndisk\uFFFDX: not found\n");
    // Each bare CR starts its line again, so "copying 1/2\rcopying 2/2\r\n" leaves only "copying
    // 2/2".
    QTest::newRow("progress on the error output as a terminal shows it")
        << QByteArray("printf 'copying 1/2\\rcopying 2/2\\r\\nfailed\\n' >&2; exit 2")
        << started + "\nbackup.bat failed: it ended with exit status 2.\n"
                     "The last lines it wrote to its error output:\ncopying 2/2\nfailed\n";
    // The report starts on a new line even though the output ended mid-line.
    QTest::newRow("failing status, output without final line end")
        << QByteArray("printf 'half a line'; exit 1")
        << started + "half a line\nbackup.bat failed: it ended with exit status 1.\n";
    // The shell kills itself with SIGKILL, so there is no exit status and the crash wording is
    // used.
    QTest::newRow("killed")
        << QByteArray("echo started; kill -9 $$")
        << started + "started\nbackup.bat failed: it crashed or was killed before it could finish.\n";
}

void tst_runner::eachEndingIsReported()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, panel);

    testsupport::ScriptDir dir;
    dir.write("backup.bat", script);
    backup form;
    form.convert();
    // The output and the report arrive asynchronously, so the comparison is retried until it holds
    // or times out.
    QTRY_COMPARE(shownInPanel(form), panel);
    QVERIFY(!form.scriptProcess);
    // The search is recursive, and the process object may be deleted only later, hence the retry
    // until no QProcess is left under the form.
    QTRY_COMPARE(form.findChildren<QProcess *>().size(), 0);
}

void tst_runner::scriptThatCannotStartIsReportedAndTheNextClickStartsAfresh_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << "missing"
                             << "there is no such file in %1";
    QTest::newRow("directory") << "directory"
                               << "%1/backup.bat is a directory, not a script";
    QTest::newRow("unreadable") << "unreadable"
                                << "%1/backup.bat cannot be read (permission denied)";
}

void tst_runner::scriptThatCannotStartIsReportedAndTheNextClickStartsAfresh()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);

    testsupport::ScriptDir dir;
    if (obstacle == "directory") {
        // A directory named backup.bat stands where the script should be.
        QVERIFY(QDir(dir.path()).mkdir("backup.bat"));
    } else if (obstacle == "unreadable") {
#ifdef Q_OS_UNIX
        // A process with effective uid 0 can read the file anyway, so the row could not fail.
        if (::geteuid() == 0)
            QSKIP("root reads every file; the suite runs this as an unprivileged user");
#endif
        dir.write("backup.bat", "exit 0");
        // Only the owner's write permission is left: the owner can no longer read the file.
        QVERIFY(QFile::setPermissions(dir.filePath("backup.bat"), QFileDevice::WriteOwner));
    }
    backup form;
    form.convert();
    // The refusal is in the panel as soon as convert returns: no retry is needed.
    QCOMPARE(shownInPanel(form), "backup.bat could not be started: " + reason.arg(QDir::currentPath()) + ".");
    // Nothing is left running after the failed start, so the next click is not taken for a click
    // on Stop.
    QVERIFY(!form.scriptProcess);

    // Clears the obstacle of either kind: remove fails on a directory and rmdir fails on a file,
    // and each failure changes nothing.
    QFile::remove(dir.filePath("backup.bat"));
    QDir(dir.path()).rmdir("backup.bat");
    dir.write("backup.bat", "exit 0");
    // The same form starts a fresh run after the failed one.
    form.convert();
    QVERIFY(form.scriptProcess);
    QTRY_COMPARE(shownInPanel(form), completed);
}

void tst_runner::otherButtonDuringARunStartsNothing()
{
    testsupport::ScriptDir dir;
    // runs.txt is appended to, so a second start would leave a second line.
    dir.write("backup.bat", "echo run >> runs.txt; while [ ! -e go ]; do sleep 0.05; done; echo done");
    dir.write("restore.bat", "echo restore >> runs.txt");
    backup form;
    form.convert();
    // The pointer is kept to check, by identity, that the same run continues.
    ScriptRun *first = form.scriptProcess;
    QVERIFY(first);
    // Waits until backup.bat has really begun before the other button is pressed.
    QTRY_COMPARE(dir.read("runs.txt"), QByteArray("run\n"));
    // The other button does nothing while a script runs; the script's own reads Stop.
    form.browse();
    QCOMPARE(form.scriptProcess, first);
    // Restore keeps its label; only the running script's button reads Stop.
    QCOMPARE(form.restoreButton->text(), QStringLiteral("Restore"));
    QCOMPARE(form.backupButton->text(), QStringLiteral("Stop"));
    // The refusal is appended to the panel, so it is looked for rather than compared with the
    // whole text.
    QTRY_VERIFY(form.textEdit1->toPlainText().contains(
        "restore.bat is not started: backup.bat is running, and one script runs at a time."));

    dir.write("go", "");
    QTRY_COMPARE(shownInPanel(form), completed);
    // Still one line: restore.bat never ran, and backup.bat ran once.
    QCOMPARE(dir.read("runs.txt"), QByteArray("run\n"));
}

void tst_runner::longRunKeepsTheNewestLinesBeforeItsReport()
{
    testsupport::ScriptDir dir;
    // 40000 lines, far more than the panel keeps.
    dir.write("backup.bat", "seq 1 40000; exit 7");
    backup form;
    form.convert();
    const QString report = QStringLiteral("backup.bat failed: it ended with exit status 7.\n");
    // The report comes first, with the newest screenful before it; the older lines are filled in behind
    // them as time allows, however busy the machine is.
    const OutputFeed *feed = form.findChild<OutputFeed *>();
    // Waits for the end of the run and for the feed's backlog to empty, up to 60 s; the report may
    // appear while older lines are still waiting.
    QTRY_VERIFY_WITH_TIMEOUT(!form.scriptProcess && !feed->hasWaitingOutput(), 60000);
    QVERIFY(shownInPanel(form).endsWith(report));

    // The report is cut off and the rest is split into lines; SkipEmptyParts drops the empty piece
    // after the final line break.
    const QStringList lines = shownInPanel(form).chopped(report.size()).split('\n', Qt::SkipEmptyParts);
    // The kept part must lie between 10000 and 12001 lines.
    QVERIFY2(lines.size() >= 10000, qPrintable(QString::number(lines.size())));
    QVERIFY2(lines.size() <= 12001, "the panel kept far more than the newest lines");
    // The kept lines are the newest ones, in order, without a gap.
    QCOMPARE(lines.last(), QStringLiteral("40000"));
    // Each kept line is one more than the line before it, so no line was lost or repeated where
    // the newest screenful met the lines filled in behind it.
    for (int i = 1; i < lines.size(); ++i)
        QCOMPARE(lines[i].toInt(), lines[i - 1].toInt() + 1);
}

void tst_runner::longLineWithoutLineEndIsShownWholeBeforeTheReport()
{
    testsupport::ScriptDir dir;
    QByteArray line;
    // Builds "word0 word1 ..." until it reaches at least 2500 bytes; truncate then makes it
    // exactly 2500, so the script writes pieces of 1000, 1000 and 500 bytes.
    for (int i = 0; line.size() < 2500; ++i)
        line += "word" + QByteArray::number(i) + ' ';
    line.truncate(2500);
    dir.write("line.txt", line);
    // Three pieces, and no line end.
    dir.write("backup.bat",
              "head -c 1000 line.txt; sleep 0.1; tail -c +1001 line.txt | head -c 1000; sleep 0.1; "
              "tail -c +2001 line.txt; exit 1");
    backup form;
    form.convert();
    const QString report = QStringLiteral("backup.bat failed: it ended with exit status 1.\n");
    QTRY_VERIFY(shownInPanel(form).endsWith(report));

    const QString shown = shownInPanel(form).chopped(report.size());
    // The last 500 bytes end the shown text, followed by the single line break before the report.
    QVERIFY2(shown.endsWith(QString::fromLatin1(line.right(500)) + "\n"),
             "the report does not follow the last byte");
    // With the display breaks removed, the text is the start message plus the whole line: no byte
    // is lost or repeated.
    QCOMPARE(QString(shown).remove('\n'), started + QString::fromLatin1(line));
    const QStringList displayLines = shown.split('\n');
    // Four parts: the start message joined with the first piece, the second piece, the third
    // piece, and the empty part after the final break.
    QCOMPARE(displayLines.size(), 4);
    for (const QString &displayLine : displayLines)
        QVERIFY2(displayLine.size() <= started.size() + 1000,
                 "a display line is longer than the panel lays out");
}

void tst_runner::viewFollowsOutputUntilTheOperatorScrollsUp()
{
    testsupport::ScriptDir dir;
    // 300 lines, more than the view shows, then a wait; 300 more come after go.
    dir.write("backup.bat", "seq 1 300; while [ ! -e go ]; do sleep 0.05; done; seq 301 600; exit 1");
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.convert();
    QScrollBar *bar = form.textEdit1->verticalScrollBar();
    QTRY_VERIFY(shownInPanel(form).contains("\n300\n"));
    // The maximum is above zero only once the text is taller than the view.
    QTRY_VERIFY(bar->maximum() > 0);
    // The view followed the output down to the end.
    QTRY_COMPARE(bar->value(), bar->maximum());

    bar->setValue(0); // the operator scrolls up to read
    dir.write("go", "");
    QTRY_VERIFY(shownInPanel(form).endsWith("exit status 1.\n"));
    // The view stayed where the operator left it, despite 300 more lines and the report.
    QCOMPARE(bar->value(), 0);
}

void tst_runner::quitStopsTheScriptAndWhatItStarted_data()
{
    QTest::addColumn<QByteArray>("script");
    // $$ is the script's process id and $! the id of the sleep run in the background; wait keeps
    // the script alive as long as the sleep runs.
    QTest::newRow("ordinary script") << QByteArray(
        "echo $$ > script.pid; sleep 60 & echo $! > child.pid; wait");
    // Both ignore the polite request: only the second, forceful one ends them.
    QTest::newRow("script and child ignore SIGTERM") << QByteArray(
        "trap '' TERM; echo $$ > script.pid; sh -c 'trap \"\" TERM; sleep 60' & echo $! > child.pid; "
        "while :; do sleep 1; done");
    // Programs that leave the script's session and group, and its tree.
    QTest::newRow("setsid in the background")
        << QByteArray("echo $$ > script.pid; setsid sh -c 'echo $$ > child.pid; exec sleep 60' & while :; do "
                      "sleep 1; done");
    // The middle sh ends at once after starting setsid in the background, so the sleep is no
    // longer the script's descendant.
    QTest::newRow("double fork with setsid") << QByteArray(
        "echo $$ > script.pid; sh -c 'setsid sh -c \"echo \\$\\$ > child.pid; exec sleep 60\" &'; "
        "while :; do sleep 1; done");
}

void tst_runner::quitStopsTheScriptAndWhatItStarted()
{
    QFETCH(QByteArray, script);
    testsupport::ScriptDir dir;
    dir.write("backup.bat", script);
    qint64 scriptPid = 0;
    qint64 childPid = 0;
    {
        backup form;
        form.convert();
        // Waits until child.pid holds an id; the file is empty between its creation by the
        // redirect and the echo's write, and "<missing>" is what dir.read gives while it does not
        // exist.
        QTRY_VERIFY(!dir.read("child.pid").isEmpty() && dir.read("child.pid") != "<missing>");
        scriptPid = dir.read("script.pid").trimmed().toLongLong();
        childPid = dir.read("child.pid").trimmed().toLongLong();
        // toLongLong gives 0 for text it cannot read, hence the check that both ids are positive.
        QVERIFY(scriptPid > 0 && childPid > 0);
        QVERIFY(!testsupport::processGone(childPid));
        form.fileExit(); // Quit; the entry point then destroys the form
    }
    // The forceful stop follows the 300 ms grace set in initTestCase, well inside the 5 s limit.
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::processGone(scriptPid), 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(testsupport::processGone(childPid),
                              "a program the script started outlived the program", 5000);
}

void tst_runner::endRequestStopsTheScriptAndItsLogSaysWhy()
{
    testsupport::ScriptDir dir;
    dir.write("backup.bat",
              "echo started; sh -c 'setsid sh -c \"echo \\$\\$ > child.pid; exec sleep 60\" &'; "
              "while :; do sleep 1; done");
    // Empties the log folder, so logText below finds exactly this run's log.
    QDir(RunLog::defaultFolder()).removeRecursively();
    backup form;
    form.convert();
    QTRY_VERIFY(!dir.read("child.pid").isEmpty() && dir.read("child.pid") != "<missing>");
    const qint64 childPid = dir.read("child.pid").trimmed().toLongLong();
    // Checked right after the call returns, with no retry: the program started by the script is
    // already gone by then.
    form.endOnRequest(SIGTERM);
    QVERIFY2(testsupport::processGone(childPid), "a program the script started outlived the request to end");
    // Gives empty bytes unless the folder holds exactly one .log file and it opens, so the retry
    // below waits until the log exists.
    auto logText = [] {
        const QStringList logs = QDir(RunLog::defaultFolder()).entryList({"*.log"}, QDir::Files);
        QFile file(QDir(RunLog::defaultFolder()).filePath(logs.value(0)));
        return logs.size() == 1 && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The log's footer names why the run ended.
    QTRY_VERIFY2(logText().contains("\nResult: stopped, because the program was asked to end\n"),
                 logText().right(200).constData());
    // The header ends with a blank line, after which the output starts: "\n\nstarted\n".
    QVERIFY(logText().contains("\n\nstarted\n"));
}

void tst_runner::enterDuringARunStopsOrQuitsOnlyFromItsOwnButton()
{
    testsupport::ScriptDir dir;
    dir.write("backup.bat", "while [ ! -e go ]; do sleep 0.05; done; echo done; exit 1");
    testsupport::writeStore({"E", {}, {}, false});
    QuitCountingForm form;
    form.show();
    // The window must be active for key clicks to reach its focused widgets.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.convert();
    QVERIFY(form.scriptProcess);
    // In the fields Enter saves, which waits for the end of the run; on the check box it does nothing.
    for (QWidget *where :
         {static_cast<QWidget *>(form.outLineEdit), static_cast<QWidget *>(form.netnamelineEdit),
          static_cast<QWidget *>(form.netcheckBox)}) {
        where->setFocus();
        // Return is sent to each of the three widgets in turn.
        QTest::keyClick(where, Qt::Key_Return);
    }
    // None of the three reached Quit.
    QCOMPARE(form.quits, 0);
    QVERIFY2(form.scriptProcess && form.scriptProcess->isRunning(), "Enter stopped the script");
    // The refusal of Save appears in the panel while the script runs.
    QTRY_VERIFY(shownInPanel(form).contains("Save is not possible while backup.bat is running"));

    // On the button that reads Stop it asks; Enter again keeps the script running.
    Question asked;
    // Enter answers the question; the script must keep running.
    answerNextQuestion(&form, Qt::Key_Return, Qt::NoModifier, &asked);
    form.backupButton->setFocus();
    QTest::keyClick(form.backupButton, Qt::Key_Return);
    QCOMPARE(asked.text, QStringLiteral("Stop backup.bat?"));
    QVERIFY2(form.scriptProcess && form.scriptProcess->isRunning(),
             "Enter in the question stopped the script");
    QCOMPARE(form.quits, 0);

    // Only on Quit itself does Enter quit. (The offscreen platform leaves the window inactive after the
    // question, where a window manager would activate it again.)
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.quitButton->setFocus();
    QTest::keyClick(form.quitButton, Qt::Key_Return);
    // Exactly one Quit, from the Quit button.
    QCOMPARE(form.quits, 1);

    // The script is released so it ends before the form is destroyed.
    dir.write("go", "");
    QTRY_VERIFY(shownInPanel(form).endsWith("exit status 1.\n"));
}

void tst_runner::reportAfterALongFailedRunStandsAlone()
{
    testsupport::ScriptDir dir;
    // 100000 lines, so much output is still waiting when the script ends.
    dir.write("backup.bat", "#  C:\nseq 1 100000; exit 1\n");
    dir.write("restore.bat", "#  C:\n");
    testsupport::writeStore({"E", {}, {}, false});
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.convert();
    // Up to 20 s for the run's end; the backlog is deliberately not waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!form.scriptProcess, 20000);
    // Much of the output still waits to be shown; the save's report replaces all of it.
    form.outbrowse();
    const QString report = shownInPanel(form);
    QCOMPARE(report,
             QStringLiteral("Your drive name has been saved\nYou are now read to use the backup utility."));
    // Nothing follows: once the panel has nothing left to lay out, the report still stands alone.
    QTRY_VERIFY(!form.findChild<OutputFeed *>()->hasWaitingOutput());
    QCOMPARE(shownInPanel(form), report);
}

void tst_runner::stopAsksFirstAndStopsOnlyWhenConfirmed_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("stops");
    // S is the Stop button's mnemonic and works with or without Alt.
    QTest::newRow("S") << int(Qt::Key_S) << int(Qt::NoModifier) << true;
    QTest::newRow("Alt+S") << int(Qt::Key_S) << int(Qt::AltModifier) << true;
    // Enter and Escape give the safe answer, so the script keeps running.
    QTest::newRow("Enter keeps it running") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    QTest::newRow("Escape keeps it running") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
}

void tst_runner::stopAsksFirstAndStopsOnlyWhenConfirmed()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, stops);

    testsupport::ScriptDir dir;
    // The script and its child both ignore SIGTERM, so only the forceful stop after the grace ends
    // them; wait keeps the script alive as long as the child runs.
    dir.write("backup.bat", "echo $$ > script.pid; echo started; trap '' TERM; "
                            "sh -c 'trap \"\" TERM; sleep 300' & echo $! > child.pid; wait");
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.backupButton, Qt::LeftButton);
    QTRY_VERIFY(!dir.read("child.pid").isEmpty() && dir.read("child.pid") != "<missing>");
    const qint64 scriptPid = dir.read("script.pid").trimmed().toLongLong();
    const qint64 childPid = dir.read("child.pid").trimmed().toLongLong();
    QCOMPARE(form.backupButton->text(), QStringLiteral("Stop"));

    Question asked;
    answerNextQuestion(&form, Qt::Key(key), Qt::KeyboardModifiers(modifiers), &asked);
    // Returns once the question has been answered.
    QTest::mouseClick(form.backupButton, Qt::LeftButton);
    QCOMPARE(asked.text, QStringLiteral("Stop backup.bat?"));

    if (!stops) {
        QVERIFY2(form.scriptProcess && !testsupport::processGone(scriptPid) &&
                     !testsupport::processGone(childPid),
                 "the script was stopped although the operator kept it running");
        QCOMPARE(form.backupButton->text(), QStringLiteral("Stop"));
        return; // the form's end stops it
    }
    // Clicked again while it is being stopped, Stop asks nothing more.
    QString askedAgain;
    // A second timer records any question that a second click might open and rejects it, so the
    // test cannot hang on an unexpected box.
    QTimer dismiss;
    connect(&dismiss, &QTimer::timeout, &form, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            askedAgain = box->text();
            box->reject();
        }
    });
    dismiss.start(20);
    // If the run already ended during the grace, there is no Stop button left to click.
    if (form.scriptProcess)
        QTest::mouseClick(form.backupButton, Qt::LeftButton);
    // Still empty: the second click asked nothing.
    QCOMPARE(askedAgain, QString());
    // Both ignore the polite request; the forceful one follows.
    QTRY_VERIFY_WITH_TIMEOUT(!form.scriptProcess, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::processGone(scriptPid) && testsupport::processGone(childPid), 5000);
    // "Read to copy files.started\nbackup.bat was stopped.\n": the output is kept, and the stop is
    // reported after it.
    QCOMPARE(shownInPanel(form), started + "started\nbackup.bat was stopped.\n");
    QCOMPARE(form.backupButton->text(), QStringLiteral("Backup"));

    // A new script, so the next click proves a fresh run can start after the stop.
    dir.write("backup.bat", "echo again");
    QTest::mouseClick(form.backupButton, Qt::LeftButton);
    QTRY_COMPARE(shownInPanel(form), completed);
}

void tst_runner::restoreAsksFirstAndRestoresOnlyWhenConfirmed_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("restores");
    QTest::newRow("R") << int(Qt::Key_R) << int(Qt::NoModifier) << true;
    QTest::newRow("Alt+R") << int(Qt::Key_R) << int(Qt::AltModifier) << true;
    QTest::newRow("Enter cancels") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
}

void tst_runner::restoreAsksFirstAndRestoresOnlyWhenConfirmed()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, restores);

    testsupport::ScriptDir dir;
    dir.write("restore.bat", "echo restored > restored.txt");
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The panel before the question, compared with the panel after a cancel.
    const QString greeting = shownInPanel(form);

    Question asked;
    answerNextQuestion(&form, Qt::Key(key), Qt::KeyboardModifiers(modifiers), &asked);
    QTest::mouseClick(form.restoreButton, Qt::LeftButton);
    QCOMPARE(asked.text, QStringLiteral("Restore the files from the backup now?"));
    // Sorted, so "&Restore" comes first: '&' sorts before the letters.
    QCOMPARE(asked.buttons, (QStringList{"&Restore", "Cancel"}));
    // Cancel is the default, so Enter cancels.
    QCOMPARE(asked.defaultButton, QStringLiteral("Cancel"));
    QCOMPARE(asked.escapeButton, QStringLiteral("Cancel"));

    if (!restores) {
        // A script is started at once or never.
        QVERIFY2(!form.scriptProcess, "the restore script was started although the operator cancelled");
        QCOMPARE(shownInPanel(form), greeting);
        // "<missing>": the restore script never ran, so it never created its file.
        QCOMPARE(dir.read("restored.txt"), QByteArray("<missing>"));
        return;
    }
    QVERIFY(form.scriptProcess);
    QTRY_COMPARE(shownInPanel(form), completed);
    QCOMPARE(dir.read("restored.txt"), QByteArray("restored\n"));
}

void tst_runner::questionsKeepTheFormsColoursUnderADarkDesktopTheme_data()
{
    QTest::addColumn<QString>("question");
    QTest::newRow("Stop") << "Stop";
    QTest::newRow("Restore") << "Restore";
}

void tst_runner::questionsKeepTheFormsColoursUnderADarkDesktopTheme()
{
    QFETCH(QString, question);

    // The dark palette is set before the form exists; cleanup restores the platform's palette.
    testsupport::useDarkDesktopPalette();
    testsupport::ScriptDir dir;
    dir.write("backup.bat", "while [ ! -e go ]; do sleep 0.05; done");
    dir.write("restore.bat", "exit 0");
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QPushButton *button = question == "Stop" ? form.backupButton : form.restoreButton;
    // Stop exists only while a script runs, so the Stop row starts one first; the Restore row asks
    // with no run.
    if (question == "Stop")
        form.convert();

    Question asked;
    // Escape gives the safe answer in both questions.
    answerNextQuestion(&form, Qt::Key_Escape, Qt::NoModifier, &asked);
    QTest::mouseClick(button, Qt::LeftButton);
    // "Stop backup.bat?" and "Restore the files ..." begin with the row's name.
    QVERIFY(asked.text.startsWith(question));
    QVERIFY2(asked.formColours, "the question follows the desktop's dark colours beside the light form");
    // Ends the Stop row's script; in the Restore row nothing was started, so the wait below passes
    // at once.
    dir.write("go", "");
    QTRY_VERIFY(!form.scriptProcess);
}

void tst_runner::questionGoesAwayWhenTheScriptEndsMeanwhile()
{
    testsupport::ScriptDir dir;
    dir.write("backup.bat", "while [ ! -e go ]; do sleep 0.05; done; echo done");
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.backupButton, Qt::LeftButton);
    QVERIFY(form.scriptProcess);
    // The script ends while the question is open, and nobody answers it.
    QString asked;
    QTimer letGo;
    connect(&letGo, &QTimer::timeout, &form, [&] {
        // Only the first sighting counts (asked is still empty), so go is written once.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            box && asked.isEmpty()) {
            asked = box->text();
            dir.write("go", "");
        }
    });
    letGo.start(20);
    // The click returns after the box closes by itself, not after an answer.
    QTest::mouseClick(form.backupButton, Qt::LeftButton);
    QCOMPARE(asked, QStringLiteral("Stop backup.bat?"));
    // No box is left open once the script has ended.
    QVERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(shownInPanel(form), completed);
    // The button reads Backup again.
    QCOMPARE(form.backupButton->text(), QStringLiteral("Backup"));
}

void tst_runner::stopQuestionIsNamedAndKeyboardComplete()
{
    testsupport::ScriptDir dir;
    dir.write("backup.bat", "echo started; while [ ! -e go ]; do sleep 0.05; done");
    backup form;
    form.show();
    // The window must be active so that focus moves into the box when it opens.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(form.backupButton, Qt::LeftButton);
    QVERIFY(form.scriptProcess);
    // The button's accessible name follows its label.
    QCOMPARE(testsupport::accessibleName(form.backupButton), QStringLiteral("Stop"));

    // Looked at once the question is on screen, then answered from the keyboard: Tab to Stop, Enter.
    QString asked;
    QStringList boxSays;
    QString firstFocus;
    QStringList unnamed;
    QStringList cycle;
    QStringList unreachable;
    QString afterRightArrow;
    QTimer look;
    connect(&look, &QTimer::timeout, &form, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Waits until the focus is inside the box; looking earlier would record the form's focus.
        if (!box || !QApplication::focusWidget() || QApplication::focusWidget()->window() != box)
            return;
        // Stopped first, because the key clicks below close the box while this handler still runs.
        look.stop();
        asked = box->text();
        // A screen reader reads an alert's name, its question and the text under it.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
        // Name and Value as the box's accessible interface gives them.
        boxSays = {iface->text(QAccessible::Name), iface->text(QAccessible::Value)};
        firstFocus = testsupport::accessibleName(QApplication::focusWidget());
        unnamed = testsupport::unnamedControls(box);
        for (QWidget *widget : testsupport::tabCycle(box))
            cycle << testsupport::accessibleName(widget);
        unreachable = testsupport::unreachableControls(box);
        // The right arrow moves the focus between the buttons; the button that gets it is
        // recorded.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        afterRightArrow = testsupport::accessibleName(QApplication::focusWidget());
        // At most cycle.size() Tab presses until Stop has the focus; the bound ends the loop in a
        // box that has no Stop.
        for (qsizetype i = 0;
             i < cycle.size() && testsupport::accessibleName(QApplication::focusWidget()) != "Stop"; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Enter on Stop confirms.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    look.start(20);
    QTest::mouseClick(form.backupButton, Qt::LeftButton);

    QCOMPARE(asked, QStringLiteral("Stop backup.bat?"));
    // The box is named after the window title, and its value is the question.
    QCOMPARE(boxSays, (QStringList{"Zelquin-Backup Utility", "Stop backup.bat?"}));
    // Enter right away keeps the script running: the safe answer has the focus.
    QCOMPARE(firstFocus, QStringLiteral("Keep running"));
    QCOMPARE(unnamed, QStringList());
    // The Tab cycle holds exactly the two buttons, the safe one first.
    QCOMPARE(cycle, (QStringList{"Keep running", "Stop"}));
    QCOMPARE(unreachable, QStringList());
    QCOMPARE(afterRightArrow, QStringLiteral("Stop"));
    QTRY_VERIFY_WITH_TIMEOUT(!form.scriptProcess, 5000);
    QCOMPARE(shownInPanel(form), started + "started\nbackup.bat was stopped.\n");
}

void tst_runner::endOfARunIsAnnouncedWithItsReport_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("report"); // how the report starts

    QTest::newRow("completed") << QByteArray("echo copied a.txt; exit 0") << false << completed;
    QTest::newRow("failed") << QByteArray("echo copied a.txt; echo 'disk X: not found' >&2; exit 3") << false
                            << "backup.bat failed: it ended with exit status 3.";
    QTest::newRow("failed in the middle of a line") << QByteArray("printf 'half a line'; exit 1") << false
                                                    << "backup.bat failed: it ended with exit status 1.";
    QTest::newRow("failed after more output than can be shown at once")
        << QByteArray("seq 1 40000; exit 7") << false << "backup.bat failed: it ended with exit status 7.";
    // This script never ends by itself: only the Stop answer below ends it.
    QTest::newRow("stopped") << QByteArray("echo started; while :; do sleep 0.05; done") << true
                             << "backup.bat was stopped.";
}

void tst_runner::endOfARunIsAnnouncedWithItsReport()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, stop);
    QFETCH(QString, report);

    // The log records accessibility events from now on; if accessibility cannot be switched on,
    // nothing would be recorded, hence the check.
    testsupport::AccessibleEventLog log;
    QVERIFY2(log.isOn(), "accessibility cannot be switched on here");
    testsupport::ScriptDir dir;
    dir.write("backup.bat", script);
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.convert();
    if (stop) {
        QTRY_VERIFY(shownInPanel(form).contains("started"));
        Question asked;
        answerNextQuestion(&form, Qt::Key_S, Qt::NoModifier, &asked);
        // convert while the script runs is the Stop click; the timer answers S.
        form.convert();
        QCOMPARE(asked.text, QStringLiteral("Stop backup.bat?"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!form.scriptProcess, 20000);
    // Both waits matter: the report may be inserted before the backlog is drained.
    QTRY_VERIFY_WITH_TIMEOUT(!form.findChild<OutputFeed *>()->hasWaitingOutput(), 20000);

    // The report is told by itself, whole, as the text inserted at the end of the panel.
    const QString panel = form.textEdit1->toPlainText();
    // The last occurrence is the report at the end of the panel.
    const qsizetype reportStart = panel.lastIndexOf(report);
    QVERIFY2(reportStart >= 0, qPrintable(panel.right(300)));
    // From the report to the end of the panel: the report with the lines that follow it, such as
    // error output and the log line.
    const QString shownReport = panel.mid(reportStart);
    QStringList told;
    bool announced = false;
    for (const testsupport::AccessibleEventRecord &event : log.insertionsInto(form.textEdit1)) {
        QString text = event.textInserted;
        // An insertion may begin with the line break that separates it; that break is dropped
        // before comparing.
        if (text.startsWith('\n'))
            text.remove(0, 1);
        // The first 60 characters of each insertion, for the failure message.
        told << text.left(60);
        // Counts only a TextInserted event whose text equals the whole report; a report split over
        // several events does not count.
        announced = announced || (event.type == QAccessible::TextInserted && text == shownReport);
    }
    // The failure message shows the last five insertions.
    QVERIFY2(announced, qPrintable("the report was not told by itself; the insertions began with:\n" +
                                   told.mid(qMax(0, told.size() - 5)).join("\n")));
}

void tst_runner::titleAndButtonSayThatAScriptRuns()
{
    testsupport::ScriptDir dir;
    dir.write("restore.bat", "while [ ! -e go ]; do sleep 0.05; done");
    backup form;
    Question asked;
    answerNextQuestion(&form, Qt::Key_R, Qt::NoModifier, &asked);
    // browse starts restore.bat, once the timer has answered R.
    form.browse();
    // No completed earlier run of restore.bat is logged, so the title gives no figure.
    QCOMPARE(form.windowTitle(), QStringLiteral("restore.bat running - Zelquin-Backup Utility"));
    QCOMPARE(form.restoreButton->text(), QStringLiteral("Stop"));
    QCOMPARE(form.backupButton->text(), QStringLiteral("Backup"));
    dir.write("go", "");
    QTRY_VERIFY(!form.scriptProcess);
    QCOMPARE(form.windowTitle(), QStringLiteral("Zelquin-Backup Utility"));
    QCOMPARE(form.restoreButton->text(), QStringLiteral("Restore"));
}

namespace {

// A fixture log of a run started daysAgo days ago and ended 60 s later, with outputBytes bytes of
// 'x' as its output.
testsupport::FixtureLog earlierRun(const QString &folder, const QString &result, qint64 outputBytes,
                                   int daysAgo)
{
    testsupport::FixtureLog log;
    // Native separators, as the headers of real logs write the folder.
    log.folder = QDir::toNativeSeparators(folder);
    log.started = QDateTime::currentDateTime().addDays(-daysAgo);
    log.ended = log.started.addSecs(60);
    log.result = result;
    log.runFrom = "the window";
    log.output = QByteArray(outputBytes, 'x');
    log.outputBytes = outputBytes;
    return log;
}

} // namespace

void tst_runner::titleEstimatesTheProgressFromTheLastCompletedRun_data()
{
    QTest::addColumn<bool>("earlierFormat");
    QTest::newRow("log with its output's size") << false;
    // Its output's size is told by the log's own.
    QTest::newRow("log of an earlier version") << true;
}

void tst_runner::titleEstimatesTheProgressFromTheLastCompletedRun()
{
    QFETCH(bool, earlierFormat);
    testsupport::ScriptDir dir;
    QDir(RunLog::defaultFolder()).removeRecursively();
    // The last completed run here wrote 1000 bytes. Newer runs that do not count: a failed one, and a
    // completed one of another folder.
    testsupport::FixtureLog last = earlierRun(dir.path(), "completed (exit status 0)", 1000, 3);
    if (earlierFormat) {
        last.earlierFormat = true;
        last.runFrom.clear();
        // Without the run-from line and the size field, so the size must be taken from the log's
        // output itself.
        last.outputBytes.reset();
    }
    testsupport::writeLog(RunLog::defaultFolder(), last);
    // Newer but failed, with 4000 bytes.
    testsupport::writeLog(RunLog::defaultFolder(),
                          earlierRun(dir.path(), "failed with exit status 1", 4000, 2));
    QTemporaryDir elsewhere;
    // The newest, completed, but of another folder, with 100 bytes.
    testsupport::writeLog(RunLog::defaultFolder(),
                          earlierRun(elsewhere.path(), "completed (exit status 0)", 100, 1));

    // 400 bytes of output, 100 of error output, then far more than last time.
    dir.write("backup.bat", "printf '%0399d\\n' 0; while [ ! -e go1 ]; do sleep 0.05; done; "
                            "printf '%099d\\n' 0 >&2; while [ ! -e go2 ]; do sleep 0.05; done; "
                            "seq 1 3000; while [ ! -e go3 ]; do sleep 0.05; done");
    backup form;
    QStringList titles;
    // Records every title the form sets.
    connect(&form, &QWidget::windowTitleChanged, &form, [&](const QString &title) { titles << title; });
    form.convert();
    const QString running = QStringLiteral("backup.bat running %1 % - Zelquin-Backup Utility");
    // 0 % right after the start.
    QCOMPARE(form.windowTitle(), running.arg(0));
    // 400 of the last run's 1000 bytes: 40 %.
    QTRY_COMPARE(form.windowTitle(), running.arg(40));
    dir.write("go1", "");
    // 100 more bytes of error output give 500 of 1000: 50 %, so error output counts too.
    QTRY_COMPARE(form.windowTitle(), running.arg(50));
    dir.write("go2", "");
    // seq 1 3000 writes far more than 1000 bytes in all.
    QTRY_VERIFY(shownInPanel(form).endsWith("\n3000\n"));
    // Beyond the last run's size, and not yet ended: never 100.
    QCOMPARE(form.windowTitle(), running.arg(99));
    dir.write("go3", "");
    QTRY_VERIFY(!form.scriptProcess);
    // The plain title once the script has ended.
    QCOMPARE(form.windowTitle(), QStringLiteral("Zelquin-Backup Utility"));

    // The title changed only when its figure did, and the figure only grew.
    int previous = -1;
    // The last title is the plain one, with no figure, so it is left out.
    for (const QString &title : titles.mid(0, titles.size() - 1)) {
        static const QRegularExpression figure(QStringLiteral("running (\\d+) %"));
        // The figure is taken from each title; each must exceed the previous one, so no title
        // repeats a figure.
        const int percent = figure.match(title).captured(1).toInt();
        QVERIFY2(percent > previous, qPrintable(titles.join('\n')));
        previous = percent;
    }
}

void tst_runner::titleEstimatesNothingWithoutACompletedRunOfTheScriptHere_data()
{
    QTest::addColumn<QString>("earlier"); // what ran before
    QTest::newRow("first run") << "";
    QTest::newRow("only failed runs") << "failed";
    QTest::newRow("only another folder's runs") << "elsewhere";
    QTest::newRow("only another script's runs") << "restore";
    QTest::newRow("only a run without end") << "unended";
}

void tst_runner::titleEstimatesNothingWithoutACompletedRunOfTheScriptHere()
{
    QFETCH(QString, earlier);
    testsupport::ScriptDir dir;
    QTemporaryDir elsewhere;
    QDir(RunLog::defaultFolder()).removeRecursively();
    // This log alone would give an estimate; each row changes one field so that it no longer
    // counts.
    testsupport::FixtureLog log = earlierRun(dir.path(), "completed (exit status 0)", 1000, 1);
    if (earlier == "failed")
        log.result = "failed with exit status 2";
    else if (earlier == "elsewhere")
        log.folder = QDir::toNativeSeparators(elsewhere.path());
    else if (earlier == "restore")
        log.script = "restore.bat";
    else if (earlier == "unended")
        log.ended.reset();
    // The first-run row writes no log at all.
    if (!earlier.isEmpty())
        testsupport::writeLog(RunLog::defaultFolder(), log);

    // 399 zeros and a line end, 400 bytes, then a wait.
    dir.write("backup.bat", "printf '%0399d\\n' 0; while [ ! -e go ]; do sleep 0.05; done");
    backup form;
    form.convert();
    // The 400 bytes have reached the panel before the title is read.
    QTRY_VERIFY(shownInPanel(form).endsWith("0\n"));
    // The title has no percentage.
    QCOMPARE(form.windowTitle(), QStringLiteral("backup.bat running - Zelquin-Backup Utility"));
    dir.write("go", "");
    QTRY_VERIFY(!form.scriptProcess);
}

void tst_runner::logHoldsTheWholeRunWithItsHeaderAndFooter()
{
    testsupport::ScriptDir dir;
    // More lines than the panel keeps, with error output among them.
    dir.write("backup.bat", "echo 'warn one' >&2; seq 1 12000; echo 'warn two' >&2; echo last; exit 3");
    backup form;
    form.convert();
    // The panel ends with the line naming the log, whose path is captured below.
    QTRY_VERIFY_WITH_TIMEOUT(form.textEdit1->toPlainText().endsWith(".log\n"), 20000);
    const QRegularExpression logLine(QStringLiteral("The whole run is in the log ([^\\n]*)\\n$"));
    const QString logPath = logLine.match(form.textEdit1->toPlainText()).captured(1);
    // The log's file name ends with the script's name.
    QVERIFY2(logPath.endsWith("_backup.bat.log"), qPrintable(logPath));

    QFile file(logPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // The header: script, folder in native separators, then the start time.
    const QString header =
        "Script: backup.bat\nFolder: " + QDir::toNativeSeparators(dir.path()) + "\nStarted: ";
    QVERIFY2(log.startsWith(header), qPrintable(log.left(200)));
    QVERIFY(log.contains("warn one\n"));
    QVERIFY(log.contains("warn two\n"));
    QString expected;
    for (int i = 1; i <= 12000; ++i)
        expected += QString::number(i) + '\n';
    // The two error lines are removed, so the output lines must still form one unbroken run ending
    // with "last".
    QString outputOnly = log;
    outputOnly.remove("warn one\n").remove("warn two\n");
    QVERIFY2(outputOnly.contains(expected + "last\n"), "the log misses output lines");
    // Bytes written to both streams: the number lines plus 23 for "warn one\n", "warn two\n" and
    // "last\n"; all ASCII, so characters equal bytes.
    const qsizetype written = expected.size() + QString("warn one\nwarn two\nlast\n").size();
    // The footer after a blank line: end time with date, time and UTC offset, the result, and the
    // byte count; $ makes it the log's end.
    QVERIFY2(QRegularExpression("\n\nEnded: [0-9-]+ [0-9:]+ [+-][0-9][0-9]:[0-9][0-9]\nResult: failed with "
                                "exit status 3\nOutput: " +
                                QString::number(written) + " bytes\n$")
                 .match(log)
                 .hasMatch(),
             qPrintable(log.right(100)));
}

void tst_runner::unwritableLogIsReportedOnceAndTheRunCompletes_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("failing run") << 1;
    // Its report replaces the panel, and the notice with it: the report says it again.
    QTest::newRow("successful run") << 0;
}

void tst_runner::unwritableLogIsReportedOnceAndTheRunCompletes()
{
    QFETCH(int, status);
    testsupport::ScriptDir dir;
    // 2000 lines, so the run goes on well after the notice.
    dir.write("backup.bat", QStringLiteral("seq 1 2000; exit %1").arg(status).toLatin1());
    // A file where the log folder should be.
    const QString logFolder = RunLog::defaultFolder();
    QDir(logFolder).removeRecursively();
    // The parent folder is made so that the blocking file can be created.
    QVERIFY(QDir().mkpath(QFileInfo(logFolder).path()));
    // An empty file at the log folder's path, so the folder cannot be created.
    QFile blocker(logFolder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    backup form;
    form.convert();
    QTRY_VERIFY_WITH_TIMEOUT(!form.scriptProcess, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!form.findChild<OutputFeed *>()->hasWaitingOutput(), 20000);
    // The file is removed, so later tests can create the folder.
    QFile::remove(logFolder);
    const QString shown = form.textEdit1->toPlainText();
    // No log line, since no log exists.
    QVERIFY(!shown.contains("The whole run is in the log"));
    if (status == 0) {
        // Success: the completed text replaces the panel and is followed by the notice, worded
        // "could not be written".
        QVERIFY2(shown.startsWith(completed + "\nThe log of this run could not be written ("),
                 qPrintable(shown));
        return;
    }
    // The notice given during the run, worded "cannot be written", appears exactly once.
    QCOMPARE(shown.count("The log of this run cannot be written"), 1);
    // The notice may have scrolled away long ago: the report says it again.
    QVERIFY2(
        shown.endsWith("\n2000\nbackup.bat failed: it ended with exit status 1.\nThe log of this run could "
                       "not be written (the folder " +
                       QDir::toNativeSeparators(logFolder) + " cannot be created).\n"),
        qPrintable(shown.right(300)));
}

void tst_runner::logKeepsEverythingAsItComes()
{
    testsupport::ScriptDir dir;
    // The panel shows a zero byte as a mark; the log keeps the byte.
    dir.write("backup.bat", "printf 'a\\000b\\n'; echo first; while [ ! -e go ]; do sleep 0.05; done; "
                            "echo last; exit 1");
    QDir(RunLog::defaultFolder()).removeRecursively();
    backup form;
    form.convert();
    auto logText = [] {
        const QStringList logs = QDir(RunLog::defaultFolder()).entryList({"*.log"}, QDir::Files, QDir::Name);
        QFile file(QDir(RunLog::defaultFolder()).filePath(logs.value(0)));
        return logs.size() == 1 && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // On the disk while the script still runs, as a killed program would leave it.
    const QByteArray firstLines("a\0b\nfirst\n", 10);
    // Retried until the log, written while the script waits, ends with these bytes;
    // percent-encoding makes the zero byte visible in the failure message.
    QTRY_VERIFY2(logText().endsWith(firstLines), logText().toPercentEncoding().constData());
    // Still running: the bytes reached the disk before the end of the run.
    QVERIFY(form.scriptProcess);

    dir.write("go", "");
    QTRY_VERIFY(!form.scriptProcess);
    QTRY_VERIFY(shownInPanel(form).endsWith("exit status 1.\n"));
    // In the panel, the zero byte shows as U+FFFD.
    QVERIFY2(shownInPanel(form).startsWith(started + QString::fromUtf16(u"a\uFFFDb\nfirst\n")),
             qPrintable(shownInPanel(form)));
    QVERIFY(logText().contains(firstLines + "last\n"));
}

void tst_runner::scriptsDoNotChangeWhileAScriptRuns_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<bool>("networkMode");
    QTest::addColumn<QString>("action");
    // Each row names the slot to call during the run and the action named in the refusal.
    QTest::newRow("local Save") << "outbrowse" << false << "Save";
    QTest::newRow("network Save") << "savenet" << true << "Save";
    QTest::newRow("Reset") << "reset" << true << "Reset";
}

void tst_runner::scriptsDoNotChangeWhileAScriptRuns()
{
    QFETCH(QString, slot);
    QFETCH(bool, networkMode);
    QFETCH(QString, action);

    testsupport::ScriptDir dir;
    const QByteArray waiting(": C: waits\nwhile [ ! -e go ]; do sleep 0.05; done; echo done; exit 1\n");
    const QByteArray other("REMC: other\n");
    QVERIFY(writeScriptsOneWaiting(dir, networkMode, waiting, other));

    testsupport::writeStore({"E", "host", "share", networkMode});
    backup form;
    form.convert();
    QVERIFY(form.scriptProcess);
    // Calls the slot by name; invokeMethod returns false if the form has no such slot.
    QVERIFY(QMetaObject::invokeMethod(&form, slot.toLatin1()));
    // Both scripts of the mode are unchanged, byte for byte.
    QCOMPARE(dir.read(networkMode ? "networkbackup.bat" : "backup.bat"), waiting);
    QCOMPARE(dir.read(networkMode ? "networkrestore.bat" : "restore.bat"), other);

    dir.write("go", "");
    QTRY_VERIFY(!form.scriptProcess);
    QTRY_VERIFY(shownInPanel(form).contains("exit status 1.\n"));
    const QString refusal = QString("%1 is not possible while %2 is running").arg(action, backupScript);
    QVERIFY2(shownInPanel(form).contains(refusal), qPrintable(shownInPanel(form)));
    // The refusal comes before the script's "done", so it was shown during the run.
    QVERIFY(shownInPanel(form).contains("No script was changed.\ndone\n"));
}

// Two windows of the program in one folder: what one runs, the other neither runs beside it nor
// changes under it, and says who holds the folder. Here both windows live in this process; tst_e2e has
// two programs.
void tst_runner::anotherWindowsRunKeepsThisWindowFromActing_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<bool>("networkMode");
    QTest::addColumn<QString>("refusal");

    const QString change = "%1 is not possible now: %2. One script at a time runs or is changed in a folder: "
                           "wait until that has ended, then try again. No script was changed.";
    const QString run =
        "%1 is not started: %2. One script at a time runs or is changed in a folder: wait until "
        "that has ended, then try again.";
    // arg fills the action and puts "%1" back, leaving that place for the holder text the test
    // fills in.
    QTest::newRow("local Save") << "outbrowse" << false << change.arg("Save", "%1");
    QTest::newRow("network Save") << "savenet" << true << change.arg("Save", "%1");
    QTest::newRow("Reset") << "reset" << true << change.arg("Reset", "%1");
    QTest::newRow("Backup") << "convert" << false << run.arg("backup.bat", "%1");
    QTest::newRow("Restore") << "browse" << false << run.arg("restore.bat", "%1");
}

void tst_runner::anotherWindowsRunKeepsThisWindowFromActing()
{
    QFETCH(QString, slot);
    QFETCH(bool, networkMode);
    QFETCH(QString, refusal);

    testsupport::ScriptDir dir;
    const QByteArray waiting("REMC: waits\nwhile [ ! -e go ]; do sleep 0.05; done; echo done\n");
    const QByteArray other("REMC: other\necho ran > ran.txt\n");
    QVERIFY(writeScriptsOneWaiting(dir, networkMode, waiting, other));
    const QString running = networkMode ? "networkbackup.bat" : "backup.bat";

    testsupport::writeStore({"E", "host", "share", networkMode});
    // Both windows live in this process and share the same folder.
    backup first;
    backup second;
    // Taken just before the run starts, so the time shown is this second or the next one.
    const QDateTime before = QDateTime::currentDateTime();
    first.convert();
    QVERIFY(first.scriptProcess);
    QVERIFY(QMetaObject::invokeMethod(&second, slot.toLatin1()));
    // The second window started nothing.
    QVERIFY(!second.scriptProcess);
    // The time is the run's start, to the second.
    const QString since = before.time().toString("HH:mm:ss");
    const QString holder =
        QString("%1 has been running in another window of this program since %2 (process %3)")
            .arg(running)
            .arg(since)
            .arg(QCoreApplication::applicationPid());
    const QString shown = second.textEdit1->toPlainText();
    // Either this second or the next, for a start that crosses a second boundary: before at
    // 12:00:59.9 may show 12:01:00.
    QVERIFY2(shown == refusal.arg(holder) ||
                 shown == refusal.arg(
                              QString(holder).replace(since, before.time().addSecs(1).toString("HH:mm:ss"))),
             qPrintable(shown));
    // Every script is unchanged: the waiting one and the three others.
    for (const char *name : {"backup.bat", "restore.bat", "networkbackup.bat", "networkrestore.bat"})
        QCOMPARE(dir.read(name), QByteArray(name) == running ? waiting : other);
    // None of the other scripts ran.
    QVERIFY(!QFile::exists(dir.filePath("ran.txt")));

    // Once the run has ended, the folder is free for either window; a Restore asks first again.
    dir.write("go", "");
    QTRY_VERIFY(!first.scriptProcess);
    Question asked;
    if (slot == "browse")
        answerNextQuestion(&second, Qt::Key_R, Qt::NoModifier, &asked);
    // The same slot again, now that the folder is free.
    QVERIFY(QMetaObject::invokeMethod(&second, slot.toLatin1()));
    QTRY_VERIFY(!second.scriptProcess);
    const QString after = second.textEdit1->toPlainText();
    QVERIFY2(!after.contains("another window") && !after.contains("is not possible now"), qPrintable(after));
    if (slot == "browse")
        QTRY_COMPARE(dir.read("ran.txt"), QByteArray("ran\n"));
    else if (slot == "outbrowse" || slot == "reset")
        QVERIFY2(after.startsWith(slot == "reset" ? "The backup utility has been Reset"
                                                  : "Your drive name has been saved"),
                 qPrintable(after));
    // The first window can start a script again after the second one has acted.
    first.convert();
    QVERIFY(first.scriptProcess);
}

void tst_runner::lockThatCannotBeTakenStartsNothing()
{
    testsupport::ScriptDir dir;
    dir.write("backup.bat", "echo ran > ran.txt\n");
    dir.write("restore.bat", "REMC:\n");
    dir.write("blocker", "");
    // The lock folder would lie inside a plain file, so it cannot be created.
    FolderLock::setLockFolder(dir.filePath("blocker/locks"));
    // Resets the lock folder on every way out of the test, including a failed check, so later
    // tests use the usual folder.
    const auto back = qScopeGuard([] { FolderLock::setLockFolder({}); });

    backup form;
    form.convert();
    QVERIFY(!form.scriptProcess);
    // The whole panel is the refusal, and it is there as soon as convert returns.
    QCOMPARE(
        form.textEdit1->toPlainText(),
        "backup.bat is not started: the folder for the lock files, " +
            QDir::toNativeSeparators(dir.filePath("blocker/locks")) +
            ", cannot be created: " + QDir::toNativeSeparators(dir.filePath("blocker")) +
            " is a file, not a folder, and without that lock another window of this program could run or "
            "change the scripts at the same time.");
    form.outbrowse();
    QVERIFY2(form.textEdit1->toPlainText().startsWith(
                 "Save is not possible now: the folder for the lock files, ") &&
                 form.textEdit1->toPlainText().endsWith(" No script was changed."),
             qPrintable(form.textEdit1->toPlainText()));
    // The Save was refused, so restore.bat is unchanged.
    QCOMPARE(dir.read("restore.bat"), QByteArray("REMC:\n"));
    QVERIFY(!QFile::exists(dir.filePath("ran.txt")));
}

// Creates the application that the widgets need and runs every test slot in turn.
QTEST_MAIN(tst_runner)
#include "tst_runner.moc"
