#pragma once

#include "schedule/scheduler.h"

#include <QDialog>
#include <QList>
#include <QTime>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;

// What the operator chose in the schedule dialog, and the schedule text it stands for ("daily 02:30",
// "weekly mon,thu 21:05"), or an empty text for no schedule.
struct ScheduleChoice
{
    enum class Repeat
    {
        Off,
        Daily,
        Weekly
    };
    Repeat repeat = Repeat::Off;
    QList<Qt::DayOfWeek> days;
    QTime time;
};
QString scheduleChoiceText(const ScheduleChoice &choice);

// Sets or removes the backup schedule of one scripts folder, in the system's own scheduler. It shows
// the schedule in force when it opens and what each change did; nothing changes until Apply.
class ScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    ScheduleDialog(const Scheduler &scheduler, const QString &program, const QString &folder,
                   QWidget *parent = nullptr);

    ScheduleChoice choice() const;
    void setChoice(const ScheduleChoice &choice);
    // What the dialog says about the folder's schedule now.
    QString status() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A change was made, or failed; the text says which.
    void scheduleChanged(const QString &report);

private:
    void apply();
    void showOutcome(const ScheduleOutcome &outcome);
    void say(const QString &text);
    void enableDays();

    Scheduler m_scheduler;
    QString m_program;
    QString m_folder;
    QButtonGroup *m_repeat;
    QRadioButton *m_off;
    QRadioButton *m_daily;
    QRadioButton *m_weekly;
    QList<QCheckBox *> m_days;
    QTimeEdit *m_time;
    QLabel *m_timeLabel;
    QLabel *m_status;
    QPushButton *m_apply;
    QString m_inForce; // what the scheduler last said is in force, or why it could not say
};
