// The earlier runs as the operator meets them: the table's rows and columns over fixture logs of both
// formats, the dialog that Ctrl+H and the panel's menu open, its keys and buttons (Enter opens a log
// through an opener the test puts in place of the desktop's viewer), and the greeting's last-run lines
// in the panel, a failure set apart without the panel taking markup.
#include "form/backup.h"
#include "form/earlierruns.h"
#include "form/formlook.h"
#include "runlogfixtures.h"
#include "running/runlog.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>

#include <cmath>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using testsupport::FixtureLog;

namespace {

FixtureLog fixture(const QString &script, const QDateTime &started, qint64 seconds, const QString &result,
                   const QString &folder)
{
    return testsupport::windowRunLog(script, started, seconds, result, folder, "copied\n");
}

QDateTime local(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

QString cell(const QAbstractItemModel &model, int row, int column)
{
    return model.index(row, column).data().toString();
}

// WCAG's contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

EarlierRuns *openedDialog(const backup &form)
{
    auto *dialog = form.findChild<EarlierRuns *>();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The window system says a window is active a little before the application has moved the keyboard
// into it.
bool keyboardIn(QWidget *window)
{
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// The two runs most cases look at, in the program's log folder: a backup that failed one evening and
// one that completed the next night. Each gives its log's path.
QString writeFailedBackup(const QString &folder)
{
    return testsupport::writeLog(RunLog::defaultFolder(), fixture("backup.bat", local(2026, 12, 12, 21, 5),
                                                                  12, "failed with exit status 3", folder));
}

QString writeCompletedBackup(const QString &folder)
{
    return testsupport::writeLog(RunLog::defaultFolder(), fixture("backup.bat", local(2026, 12, 13, 2, 30),
                                                                  250, "completed (exit status 0)", folder));
}

} // namespace

class tst_earlierruns : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tableListsTheRunsNewestFirst();
    void tableOfManyLogsKeepsEveryRunInOrder();
    void ctrlHOpensTheDialogWhereverTheKeyboardIs_data();
    void ctrlHOpensTheDialogWhereverTheKeyboardIs();
    void panelMenuKeepsItsEntriesAndOpensTheEarlierRuns();
    void enterAndDoubleClickOpenTheSelectedLog();
    void copyPathPutsTheSelectedLogsPathOnTheClipboard();
    void escapeAndCloseCloseTheDialogAndItReadsTheLogsAgain();
    void dialogWithoutRunsSaysSoAndOpensNothing();
    void greetingSaysHowTheLastRunsEndedAndSetsAFailureApart();
    void failureColourReadsWellOnThePanel();

private:
    testsupport::SettingsSandbox m_settings;
};

void tst_earlierruns::init()
{
    testsupport::clearStore();
    QDir(RunLog::defaultFolder()).removeRecursively();
}

void tst_earlierruns::cleanup()
{
    QDir(RunLog::defaultFolder()).removeRecursively();
}

void tst_earlierruns::tableListsTheRunsNewestFirst()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("scripts");
    const FixtureLog failed =
        fixture("backup.bat", local(2026, 12, 12, 21, 5), 12, "failed with exit status 3", folder);
    FixtureLog scheduled =
        fixture("backup.bat", local(2026, 12, 13, 2, 30), 250, "completed (exit status 0)", folder);
    scheduled.runFrom = "the schedule";
    FixtureLog earlier =
        fixture("restore.bat", local(2026, 12, 1, 9, 0), 3800, "completed (exit status 0)", folder);
    earlier.earlierFormat = true;
    earlier.runFrom.clear();
    FixtureLog unended = fixture("backup.bat", local(2026, 12, 13, 9, 58), 0, {}, folder);
    unended.ended.reset();
    const QString logs = dir.filePath("logs");
    const QString failedPath = testsupport::writeLog(logs, failed);
    const QString scheduledPath = testsupport::writeLog(logs, scheduled);
    testsupport::writeLog(logs, earlier);
    testsupport::writeLog(logs, unended);
    // Not a log, with a log's name: listed by the time its name gives, with what is wrong with it.
    QFile garbage(QDir(logs).filePath("2026-12-05_08-00-00.000Z_backup.bat.log"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("\x7f"
                  "ELF");
    garbage.close();

    EarlierRunsModel model;
    model.setRuns(readHistory(logs).runs);
    QCOMPARE(model.columnCount(), 6);
    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers << model.headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Started", "Script", "Duration", "Result", "From", "Folder"}));
    QCOMPARE(model.rowCount(), 5);

    auto row = [&](int r) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << cell(model, r, column);
        return cells;
    };
    const QString native = QDir::toNativeSeparators(folder);
    QCOMPARE(row(0), (QStringList{"Sun 13 Dec 2026 09:58:00", "backup.bat", "", "no end in its log",
                                  "the window", native}));
    QCOMPARE(row(1), (QStringList{"Sun 13 Dec 2026 02:30:00", "backup.bat", "4 min 10 s", "completed",
                                  "the schedule", native}));
    QCOMPARE(row(2), (QStringList{"Sat 12 Dec 2026 21:05:00", "backup.bat", "12 s",
                                  "failed with exit status 3", "the window", native}));
    QCOMPARE(row(3).mid(1, 3), (QStringList{"backup.bat", "",
                                            "its log cannot be read (it does not begin as a run "
                                            "log does)"}));
    QCOMPARE(row(4),
             (QStringList{"Tue 1 Dec 2026 09:00:00", "restore.bat", "1 h 3 min", "completed", "", native}));

    QCOMPARE(model.index(1, 0).data(EarlierRunsModel::LogPathRole).toString(), scheduledPath);
    QCOMPARE(model.index(2, 3).data(EarlierRunsModel::LogPathRole).toString(), failedPath);
    QCOMPARE(model.index(2, 1).data(Qt::ToolTipRole).toString(), QDir::toNativeSeparators(failedPath));
    // A failure stands out; the rest keeps the table's own colours.
    QCOMPARE(model.index(2, 3).data(Qt::ForegroundRole).value<QColor>(), formlook::failureColour());
    QVERIFY(model.index(2, 3).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!model.index(1, 3).data(Qt::ForegroundRole).isValid());
    QVERIFY(!model.index(0, 3).data(Qt::ForegroundRole).isValid());
}

void tst_earlierruns::tableOfManyLogsKeepsEveryRunInOrder()
{
    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    // Written in an order of their own, and thrice as many as are ever kept.
    const int count = 3 * RunLog::bounds().keptRuns * 10;
    for (int i = 0; i < count; ++i) {
        const int minute = (i * 7919) % count;
        testsupport::writeLog(logs, fixture(i % 2 ? "backup.bat" : "restore.bat",
                                            local(2026, 1, 1, 0, 0).addSecs(60 * minute), 30,
                                            "completed (exit status 0)", dir.path()));
    }
    EarlierRunsModel model;
    model.setRuns(readHistory(logs).runs);
    QCOMPARE(model.rowCount(), count);
    for (int row = 1; row < count; ++row)
        QVERIFY2(model.run(row - 1).started > model.run(row).started, qPrintable(QString::number(row)));
    QCOMPARE(model.run(0).started, local(2026, 1, 1, 0, 0).addSecs(60 * (count - 1)));
}

void tst_earlierruns::ctrlHOpensTheDialogWhereverTheKeyboardIs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("drive letter field") << "outLineEdit";
    QTest::newRow("host name field") << "netnamelineEdit";
    QTest::newRow("panel") << "textEdit1";
    QTest::newRow("Backup button") << "backupButton";
    QTest::newRow("check box") << "netcheckBox";
}

void tst_earlierruns::ctrlHOpensTheDialogWhereverTheKeyboardIs()
{
    QFETCH(QString, focus);
    testsupport::ScriptDir scripts;
    writeFailedBackup(scripts.path());
    const QString newest = writeCompletedBackup(scripts.path());

    backup form;
    form.show();
    QVERIFY(keyboardIn(&form));
    auto *widget = form.findChild<QWidget *>(focus);
    widget->setFocus();
    const QString panel = form.textEdit1->toPlainText();
    const QString field = form.outLineEdit->text();
    QTest::keyClick(widget, Qt::Key_H, Qt::ControlModifier);

    EarlierRuns *dialog = openedDialog(form);
    QVERIFY2(dialog, "Ctrl+H opened no dialog");
    QVERIFY(keyboardIn(dialog));
    auto *table = dialog->findChild<QTableView *>("runsTable");
    QCOMPARE(QApplication::focusWidget(), table);
    QCOMPARE(table->selectionModel()->selectedRows().value(0).row(), 0);
    QCOMPARE(dialog->selectedLogPath(), newest);
    // Ctrl+H typed nothing anywhere.
    QCOMPARE(form.textEdit1->toPlainText(), panel);
    QCOMPARE(form.outLineEdit->text(), field);

    // Every control says what it is.
    QCOMPARE(table->accessibleName(), QStringLiteral("Earlier runs"));
    QStringList buttons;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        buttons << button->text().remove('&');
    QCOMPARE(buttons, (QStringList{"Open log", "Copy path", "Close"}));
    // The form's light colours, whatever the desktop's.
    QCOMPARE(dialog->palette().color(QPalette::Base), formlook::formPalette().color(QPalette::Base));
    QCOMPARE(table->palette().color(QPalette::Text), formlook::formPalette().color(QPalette::Text));
}

void tst_earlierruns::panelMenuKeepsItsEntriesAndOpensTheEarlierRuns()
{
    testsupport::ScriptDir scripts;
    writeCompletedBackup(scripts.path());
    backup form;
    form.show();
    QVERIFY(keyboardIn(&form));

    const QPoint where(20, 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, where, form.textEdit1->viewport()->mapToGlobal(where));
    QApplication::sendEvent(form.textEdit1->viewport(), &event);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QCOMPARE(menu->objectName(), QStringLiteral("panelMenu"));

    QStringList entries;
    QAction *earlier = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        entries << action->text().remove('&').section('\t', 0, 0);
        if (action->objectName() == "earlierRunsAction")
            earlier = action;
    }
    // The panel's own entries stay.
    for (const char *standard : {"Copy", "Select All"})
        QVERIFY2(entries.contains(standard), qPrintable(entries.join(", ")));
    QVERIFY2(earlier, qPrintable(entries.join(", ")));
    // After them, with the window's other entries.
    QVERIFY2(entries.indexOf(QString::fromUtf16(u"Earlier runs\u2026")) > entries.indexOf("Select All"),
             qPrintable(entries.join(", ")));
    QCOMPARE(earlier->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    QVERIFY(earlier->isShortcutVisibleInContextMenu());

    // Chosen from the keyboard, as from the mouse.
    menu->setActiveAction(earlier);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(openedDialog(form));
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void tst_earlierruns::enterAndDoubleClickOpenTheSelectedLog()
{
    testsupport::ScriptDir scripts;
    const QString older = writeFailedBackup(scripts.path());
    const QString newest = writeCompletedBackup(scripts.path());
    backup form;
    form.show();
    QVERIFY(keyboardIn(&form));
    QTest::keyClick(form.outLineEdit, Qt::Key_H, Qt::ControlModifier);
    EarlierRuns *dialog = openedDialog(form);
    QVERIFY(dialog);
    QVERIFY(keyboardIn(dialog));
    QList<QUrl> opened;
    bool viewerThere = true;
    dialog->openUrl = [&](const QUrl &url) {
        opened << url;
        return viewerThere;
    };
    auto *table = dialog->findChild<QTableView *>("runsTable");
    auto *status = dialog->findChild<QLabel *>("earlierRunsStatus");

    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(newest)});
    QVERIFY2(dialog->isVisible(), "Enter closed the dialog");

    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Enter);
    QCOMPARE(opened.value(1), QUrl::fromLocalFile(older));

    const QRect firstRow = table->visualRect(table->model()->index(0, 1));
    // As the window system sends it: a click, then the second press as a double click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, firstRow.center());
    QCOMPARE(opened.size(), 2);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, firstRow.center());
    QCOMPARE(opened.size(), 3);
    QCOMPARE(opened.value(2), QUrl::fromLocalFile(newest));

    // No viewer for text files: the dialog says so and stays.
    viewerThere = false;
    QTest::keyClick(table, Qt::Key_Return);
    QVERIFY2(status->text().contains("could not be opened"), qPrintable(status->text()));
    QVERIFY(dialog->isVisible());
}

void tst_earlierruns::copyPathPutsTheSelectedLogsPathOnTheClipboard()
{
    testsupport::ScriptDir scripts;
    const QString older =
        testsupport::writeLog(RunLog::defaultFolder(), fixture("restore.bat", local(2026, 12, 12, 21, 5), 12,
                                                               "stopped by the operator", scripts.path()));
    writeCompletedBackup(scripts.path());
    backup form;
    form.show();
    QVERIFY(keyboardIn(&form));
    QTest::keyClick(form.outLineEdit, Qt::Key_H, Qt::ControlModifier);
    EarlierRuns *dialog = openedDialog(form);
    QVERIFY(dialog);
    QVERIFY(keyboardIn(dialog));
    dialog->openUrl = [](const QUrl &) { return true; };
    auto *table = dialog->findChild<QTableView *>("runsTable");
    QTest::keyClick(table, Qt::Key_Down);
    QApplication::clipboard()->clear();

    // With the keyboard: Tab to the button, Space presses it.
    auto *copy = dialog->findChild<QPushButton *>("copyPathButton");
    for (int tabs = 0; QApplication::focusWidget() != copy; ++tabs) {
        QVERIFY2(tabs < 5, "Tab never reached Copy path");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QTest::keyClick(copy, Qt::Key_Space);
    QCOMPARE(QApplication::clipboard()->text(), QDir::toNativeSeparators(older));
    // Enter on the focused button presses it too, and opens nothing.
    QApplication::clipboard()->clear();
    QTest::keyClick(copy, Qt::Key_Return);
    QCOMPARE(QApplication::clipboard()->text(), QDir::toNativeSeparators(older));
    QVERIFY(dialog->isVisible());
}

void tst_earlierruns::escapeAndCloseCloseTheDialogAndItReadsTheLogsAgain()
{
    testsupport::ScriptDir scripts;
    writeFailedBackup(scripts.path());
    backup form;
    form.show();
    QVERIFY(keyboardIn(&form));
    QTest::keyClick(form.outLineEdit, Qt::Key_H, Qt::ControlModifier);
    EarlierRuns *dialog = openedDialog(form);
    QVERIFY(dialog);
    QVERIFY(keyboardIn(dialog));
    QCOMPARE(dialog->findChild<QTableView *>("runsTable")->model()->rowCount(), 1);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY2(form.isVisible(), "Escape in the dialog closed the window");
    form.activateWindow();

    // A run logged meanwhile is there the next time.
    const QString newer = writeCompletedBackup(scripts.path());
    QVERIFY(keyboardIn(&form));
    QTest::keyClick(form.outLineEdit, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(openedDialog(form), dialog);
    auto *table = dialog->findChild<QTableView *>("runsTable");
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(dialog->selectedLogPath(), newer);
    QTRY_COMPARE(QApplication::focusWidget(), table);

    QTest::mouseClick(dialog->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(form.isVisible());
}

void tst_earlierruns::dialogWithoutRunsSaysSoAndOpensNothing()
{
    testsupport::ScriptDir scripts;
    backup form;
    form.show();
    QVERIFY(keyboardIn(&form));
    QTest::keyClick(form.outLineEdit, Qt::Key_H, Qt::ControlModifier);
    EarlierRuns *dialog = openedDialog(form);
    QVERIFY(dialog);
    QVERIFY(keyboardIn(dialog));
    int opened = 0;
    dialog->openUrl = [&](const QUrl &) { return ++opened > 0; };

    QCOMPARE(dialog->findChild<QLabel *>("earlierRunsHeading")->text(),
             "No run is kept in " + QDir::toNativeSeparators(RunLog::defaultFolder()) + " yet.");
    QVERIFY(!dialog->findChild<QPushButton *>("openLogButton")->isEnabled());
    QVERIFY(!dialog->findChild<QPushButton *>("copyPathButton")->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(opened, 0);
    QVERIFY(dialog->isVisible());

#ifdef Q_OS_UNIX
    if (::geteuid() == 0)
        QSKIP("root reads every folder; the suite runs this as an unprivileged user");
    writeCompletedBackup(scripts.path());
    QVERIFY(QFile::setPermissions(RunLog::defaultFolder(), QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    dialog->reload();
    QFile::setPermissions(RunLog::defaultFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(dialog->findChild<QLabel *>("earlierRunsHeading")->text(),
             "No run can be listed: the folder " + QDir::toNativeSeparators(RunLog::defaultFolder()) +
                 " cannot be read.");
#endif
}

namespace {

// The format the character at the position is drawn in.
QTextCharFormat formatAt(const QTextDocument *document, qsizetype position)
{
    const QTextBlock block = document->findBlock(int(position));
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(int(position)))
            return it.fragment().charFormat();
    }
    return block.charFormat(); // the line end
}

bool standsOut(const QTextCharFormat &format)
{
    return format.fontWeight() > QFont::Normal;
}

bool inFailureColour(const QTextCharFormat &format)
{
    return format.hasProperty(QTextFormat::ForegroundBrush) &&
           format.foreground().color() == formlook::failureColour();
}

} // namespace

void tst_earlierruns::greetingSaysHowTheLastRunsEndedAndSetsAFailureApart()
{
    testsupport::ScriptDir scripts;
    scripts.write("backup.bat", "#  E:\n");
    scripts.write("restore.bat", "#  E:\n");
    // Long enough ago that no "today" or "yesterday" depends on when the test runs.
    const FixtureLog failed =
        fixture("backup.bat", local(2020, 3, 4, 2, 30), 12, "failed with exit status 3", scripts.path());
    const FixtureLog restored =
        fixture("restore.bat", local(2020, 3, 1, 10, 0), 62, "completed (exit status 0)", scripts.path());
    testsupport::writeLog(RunLog::defaultFolder(), failed);
    testsupport::writeLog(RunLog::defaultFolder(), restored);
    // Newer, but from another folder: another script.
    QTemporaryDir elsewhere;
    testsupport::writeLog(RunLog::defaultFolder(), fixture("backup.bat", local(2020, 3, 5, 2, 30), 12,
                                                           "completed (exit status 0)", elsewhere.path()));

    const QDate today = QDate::currentDate();
    backup form;
    QVERIFY2(QDate::currentDate() == today, "midnight passed while the form was built; run it again");
    const QString failureStatement =
        QStringLiteral("Last backup: %1 days ago (4 Mar 2020 02:30), 12 s, failed with "
                       "exit status 3.")
            .arg(QDate(2020, 3, 4).daysTo(today));
    const QString restoreAge = QStringLiteral("%1 days ago").arg(QDate(2020, 3, 1).daysTo(today));
    const QString intro = "The scripts are looked for in " + QDir::toNativeSeparators(scripts.path()) +
                          ".\nThe scripts of local mode are all there.\n";
    const QString failureLine = failureStatement + " Its log: " + testsupport::logFileName(failed);
    const QString restoreLine = "Last restore: " + restoreAge + " (1 Mar 2020 10:00), 1 min 2 s, completed.";
    QCOMPARE(form.textEdit1->toPlainText(),
             intro + failureLine + "\n" + restoreLine + "\nCtrl+H shows the earlier runs.");
    QVERIFY(!form.textEdit1->acceptRichText());

    const QTextDocument *document = form.textEdit1->document();
    for (qsizetype i = 0; i < intro.size(); ++i)
        QVERIFY(!standsOut(formatAt(document, i)));
    const qsizetype failureAt = intro.size();
    for (qsizetype i = 0; i < failureStatement.size(); ++i) {
        QVERIFY2(standsOut(formatAt(document, failureAt + i)), qPrintable(QString::number(i)));
        QVERIFY2(inFailureColour(formatAt(document, failureAt + i)), qPrintable(QString::number(i)));
    }
    for (qsizetype i = failureStatement.size(); i < failureLine.size(); ++i)
        QVERIFY(!standsOut(formatAt(document, failureAt + i)) &&
                !inFailureColour(formatAt(document, failureAt + i)));
    // Long ago, but completed: how long ago stands out, in the panel's own colour.
    const qsizetype restoreAt = failureAt + failureLine.size() + 1;
    const qsizetype ageAt = restoreAt + QStringLiteral("Last restore: ").size();
    for (qsizetype i = restoreAt; i < restoreAt + restoreLine.size(); ++i) {
        const bool inAge = i >= ageAt && i < ageAt + restoreAge.size();
        QCOMPARE(standsOut(formatAt(document, i)), inAge);
        QVERIFY(!inFailureColour(formatAt(document, i)));
    }

    // What the panel says next does not take the look of what stands before it.
    form.netcheckBox->setChecked(true);
    const QString added = QStringLiteral("The program starts in network mode the next time.");
    QTRY_VERIFY(form.textEdit1->toPlainText().contains(added));
    const qsizetype addedAt = form.textEdit1->toPlainText().indexOf(added);
    for (qsizetype i = addedAt; i < addedAt + added.size(); ++i)
        QVERIFY(!standsOut(formatAt(document, i)) && !inFailureColour(formatAt(document, i)));

    // An action's report replaces all of it, plain.
    form.outbrowse();
    for (qsizetype i = 0; i < form.textEdit1->toPlainText().size(); ++i)
        QVERIFY(!standsOut(formatAt(document, i)) && !inFailureColour(formatAt(document, i)));
}

void tst_earlierruns::failureColourReadsWellOnThePanel()
{
    const QColor base = formlook::formPalette().color(QPalette::Active, QPalette::Base);
    QVERIFY2(contrast(formlook::failureColour(), base) >= 4.5,
             qPrintable(QString::number(contrast(formlook::failureColour(), base))));
    // The check itself: Quit's red on white is known to fall short.
    QVERIFY(contrast(QColor(255, 0, 0), Qt::white) < 4.5);
}

QTEST_MAIN(tst_earlierruns)
#include "tst_earlierruns.moc"
