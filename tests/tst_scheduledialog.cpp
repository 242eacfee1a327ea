// The window's side of the schedule: the dialog's choices as schedule texts, the dialog over a system
// without a scheduler and, where the operator's crontab keeps schedules, a round trip through it (the
// crontab saved before and put back after), the greeting's line, and the ways the window opens the
// dialog: its key and the panel's menu.
#include "accessiblecontrols.h"
#include "crontabkeeper.h"
#include "form/backup.h"
#include "form/scheduledialog.h"
#include "schedule/scheduleplatform.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimeEdit>

namespace {

// Answers the next dialog the window opens, once it is on screen, and keeps what it said.
template <typename Dialog> void closeNextDialog(QObject *context, QString *said)
{
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [=] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        *said = dialog->windowTitle();
        timer->stop();
        timer->deleteLater();
        dialog->reject();
    });
    timer->start(20);
}

void clickApply(QWidget *dialog)
{
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->text() == QLatin1String("&Apply"))
            button->click();
    }
}

} // namespace

class tst_scheduledialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void choiceIsTheScheduleText_data();
    void choiceIsTheScheduleText();
    void withoutASchedulerTheDialogSaysSoAndChangesNothing();
    void scheduleIsSetShownAndRemovedFromTheWindow();
    void keyAndPanelMenuOpenTheDialog();

private:
    testsupport::SettingsSandbox m_settings;
};

// The label that says the schedule has the room its text needs, inside the dialog.
bool statusShownWhole(ScheduleDialog *dialog)
{
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->text() != dialog->status())
            continue;
        const QRect inDialog(label->mapTo(dialog, QPoint(0, 0)), label->size());
        return label->height() >= label->heightForWidth(label->width()) && dialog->rect().contains(inDialog);
    }
    return false;
}

void tst_scheduledialog::init()
{
    testsupport::clearStore();
    testsupport::forgetEarlierQuit();
}

void tst_scheduledialog::choiceIsTheScheduleText_data()
{
    QTest::addColumn<int>("repeat");
    QTest::addColumn<QList<Qt::DayOfWeek>>("days");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    using R = ScheduleChoice::Repeat;
    QTest::newRow("off") << int(R::Off) << QList<Qt::DayOfWeek>{Qt::Monday} << QTime(2, 30) << QString();
    QTest::newRow("daily, the days left aside")
        << int(R::Daily) << QList<Qt::DayOfWeek>{Qt::Monday} << QTime(2, 30) << "daily 02:30";
    QTest::newRow("weekly") << int(R::Weekly) << QList<Qt::DayOfWeek>{Qt::Monday, Qt::Thursday}
                            << QTime(21, 5) << "weekly mon,thu 21:05";
    QTest::newRow("weekly, every day")
        << int(R::Weekly) << QList<Qt::DayOfWeek>{Qt::Monday, Qt::Tuesday,  Qt::Wednesday, Qt::Thursday,
                                                  Qt::Friday, Qt::Saturday, Qt::Sunday}
        << QTime(0, 0) << "weekly mon,tue,wed,thu,fri,sat,sun 00:00";
}

void tst_scheduledialog::choiceIsTheScheduleText()
{
    QFETCH(int, repeat);
    QFETCH(QList<Qt::DayOfWeek>, days);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    const QString chosen = scheduleChoiceText({ScheduleChoice::Repeat(repeat), days, time});
    QCOMPARE(chosen, text);
    if (!text.isEmpty())
        QCOMPARE(scheduleText(*parseSchedule(chosen).schedule), text);
}

void tst_scheduledialog::withoutASchedulerTheDialogSaysSoAndChangesNothing()
{
    const QString noScheduler("Backups cannot be scheduled here: this system has neither a systemd user "
                              "manager that answers nor crontab.");
    QTemporaryDir folder;
    ScheduleDialog dialog(Scheduler(SchedulerKind::None), QCoreApplication::applicationFilePath(),
                          folder.path());
    QCOMPARE(dialog.status(), noScheduler);
    QCOMPARE(dialog.choice().repeat, ScheduleChoice::Repeat::Off);
    // Named, and reached by Tab, with the days to choose too.
    dialog.setChoice({ScheduleChoice::Repeat::Weekly, {Qt::Monday}, QTime(2, 30)});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY2(testsupport::unnamedControls(&dialog).isEmpty(),
             qPrintable(testsupport::unnamedControls(&dialog).join(", ")));
    QVERIFY2(testsupport::unreachableControls(&dialog).isEmpty(),
             qPrintable(testsupport::unreachableControls(&dialog).join(", ")));

    QSignalSpy changed(&dialog, &ScheduleDialog::scheduleChanged);
    dialog.setChoice({ScheduleChoice::Repeat::Daily, {}, QTime(2, 30)});
    clickApply(&dialog);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toString(), noScheduler);
    QCOMPARE(dialog.status(), noScheduler);

    // Alt+T makes what is typed the time, also when the field has the focus already.
    auto *time = dialog.findChild<QTimeEdit *>();
    time->setFocus();
    QTest::keyClick(time, Qt::Key_Right);
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(&dialog, Qt::Key_T, Qt::AltModifier);
        QTest::keyClicks(QApplication::focusWidget(), i == 0 ? "0745" : "2105");
        QCOMPARE(time->time(), i == 0 ? QTime(7, 45) : QTime(21, 5));
    }

    // A week without days is no schedule: said in the dialog, and nothing is asked of the system.
    dialog.setChoice({ScheduleChoice::Repeat::Weekly, {}, QTime(2, 30)});
    clickApply(&dialog);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(dialog.status(), "Tick the days on which the backups run, then Apply. " + noScheduler);

    // A choice made by its Alt+letter counts even when Apply follows at once, before its click ends:
    // here a week without days, which asks nothing of the system, rather than the day chosen before.
    dialog.setChoice({ScheduleChoice::Repeat::Daily, {}, QTime(2, 30)});
    clickApply(&dialog);
    QCOMPARE(dialog.status(), noScheduler);
    QCOMPARE(changed.size(), 2);
    QTest::keyClick(&dialog, Qt::Key_D, Qt::AltModifier);
    clickApply(&dialog);
    QTRY_VERIFY2(dialog.status().startsWith("Tick the days"), qPrintable(dialog.status()));
    QCOMPARE(changed.size(), 2);
    // Its click ends, and changes nothing more.
    const auto pressed = [&dialog] {
        const auto buttons = dialog.findChildren<QAbstractButton *>();
        return std::any_of(buttons.cbegin(), buttons.cend(), [](QAbstractButton *b) { return b->isDown(); });
    };
    QTRY_VERIFY(!pressed());
    QCOMPARE(dialog.choice().repeat, ScheduleChoice::Repeat::Weekly);
    QCOMPARE(changed.size(), 2);

    // A longer answer than the dialog was sized for is shown whole, not cut off at its old height.
    dialog.resize(dialog.minimumSizeHint());
    dialog.setChoice({ScheduleChoice::Repeat::Daily, {}, QTime(2, 30)});
    clickApply(&dialog);
    QCOMPARE(dialog.status(), noScheduler);
    QTRY_VERIFY2(statusShownWhole(&dialog), "the dialog cuts its answer off");
}

void tst_scheduledialog::scheduleIsSetShownAndRemovedFromTheWindow()
{
    if (Scheduler::nativeKind() != SchedulerKind::Cron)
        QSKIP("the round trip runs where the operator's crontab keeps the schedule");
    const testsupport::CrontabKeeper keeper;
    QVERIFY2(keeper.known(), qPrintable(keeper.problem()));
    testsupport::ScriptDir dir;
    const QString folder = QDir(dir.path()).absolutePath();
    const QString program = QCoreApplication::applicationFilePath();
    {
        ScheduleDialog dialog(Scheduler(), program, folder);
        QCOMPARE(dialog.status(), QStringLiteral("No backups of %1 are scheduled.").arg(folder));
        dialog.setChoice({ScheduleChoice::Repeat::Weekly, {Qt::Monday, Qt::Thursday}, QTime(21, 5)});
        clickApply(&dialog);
        QVERIFY2(
            dialog.status().startsWith(QStringLiteral("Backups of %1 %2 every Monday and Thursday at 21:05")
                                           .arg(folder, cronDaemonRuns() ? "now run" : "are set to run")),
            qPrintable(dialog.status()));
    }
    QVERIFY(testsupport::crontabNow().contains(
        QStringLiteral("5 21 * * 1,4 '%1' --backup --scheduled --folder '%2'")
            .arg(QCoreApplication::applicationFilePath(), folder)));

    // The window greets with it, once the scheduler has answered, and the dialog opens on it.
    backup form;
    // With the reason it may not run yet, where it may not.
    const QString greeting =
        cronDaemonRuns()
            ? "Backups run every Monday and Thursday at 21:05."
            : "Backups are set to run every Monday and Thursday at 21:05. No cron daemon runs on this "
              "machine now: the entry runs only once one does.";
    QTRY_VERIFY2(form.textEdit1->toPlainText().endsWith("\n" + greeting + "\n"),
                 qPrintable(form.textEdit1->toPlainText()));
    ScheduleDialog again(Scheduler(), program, folder);
    const ScheduleChoice shown = again.choice();
    QCOMPARE(shown.repeat, ScheduleChoice::Repeat::Weekly);
    QCOMPARE(shown.days, (QList<Qt::DayOfWeek>{Qt::Monday, Qt::Thursday}));
    QCOMPARE(shown.time, QTime(21, 5));

    again.setChoice({ScheduleChoice::Repeat::Off, {}, QTime(21, 5)});
    clickApply(&again);
    QVERIFY2(again.status().startsWith(QStringLiteral("Backups of %1 are no longer scheduled").arg(folder)),
             qPrintable(again.status()));
    QVERIFY(!testsupport::crontabNow().contains(folder));
}

void tst_scheduledialog::keyAndPanelMenuOpenTheDialog()
{
    testsupport::ScriptDir dir;
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QString opened;
    closeNextDialog<ScheduleDialog>(&form, &opened);
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(opened, QStringLiteral("Schedule backups - Zelquin-Backup Utility"));

    // The panel's own menu offers it, with its key, after the usual entries.
    QStringList entries;
    QTimer readMenu;
    connect(&readMenu, &QTimer::timeout, &form, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                entries << action->text() + QLatin1Char('\t') + action->shortcut().toString();
        }
        menu->close();
    });
    readMenu.start(20);
    QMetaObject::invokeMethod(form.textEdit1, "customContextMenuRequested", Q_ARG(QPoint, QPoint(20, 20)));
    QTRY_VERIFY2(entries.contains(QString::fromUtf16(u"&Schedule backups\u2026\tCtrl+Shift+S")),
                 qPrintable(entries.join('|')));
    QVERIFY2(entries.size() > 1, "the panel's usual entries are gone");
}

QTEST_MAIN(tst_scheduledialog)
#include "tst_scheduledialog.moc"
