#include "form/scheduledialog.h"

#include "form/formlook.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

QString scheduleChoiceText(const ScheduleChoice &choice)
{
    const QString time = choice.time.toString(QStringLiteral("HH:mm"));
    switch (choice.repeat) {
    case ScheduleChoice::Repeat::Off:
        break;
    case ScheduleChoice::Repeat::Daily:
        return QStringLiteral("daily ") + time;
    case ScheduleChoice::Repeat::Weekly: {
        QStringList days;
        for (const Qt::DayOfWeek day : choice.days)
            days << dayAbbreviation(day);
        return QStringLiteral("weekly %1 %2").arg(days.join(QLatin1Char(',')), time);
    }
    }
    return {};
}

ScheduleDialog::ScheduleDialog(const Scheduler &scheduler, const QString &program, const QString &folder,
                               QWidget *parent)
    : QDialog(parent), m_scheduler(scheduler), m_program(program), m_folder(folder)
{
    setWindowTitle(QStringLiteral("Schedule backups - %1").arg(formlook::formTitle()));
    // Light like the window it belongs to, whatever the desktop's theme.
    setPalette(formlook::formPalette());

    auto *intro =
        new QLabel(QStringLiteral("Back up the scripts in %1:").arg(QDir::toNativeSeparators(folder)));
    intro->setWordWrap(true);

    m_repeat = new QButtonGroup(this);
    m_off = new QRadioButton(QStringLiteral("&Not on a schedule"));
    m_daily = new QRadioButton(QStringLiteral("&Every day"));
    m_weekly = new QRadioButton(QStringLiteral("On these &days:"));
    m_repeat->addButton(m_off);
    m_repeat->addButton(m_daily);
    m_repeat->addButton(m_weekly);

    auto *days = new QHBoxLayout;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        auto *box = new QCheckBox(QLocale(QLocale::English).dayName(day, QLocale::ShortFormat));
        box->setAccessibleName(QLocale(QLocale::English).dayName(day));
        m_days << box;
        days->addWidget(box);
    }

    auto *timeLabel = new QLabel(QStringLiteral("At &time:"));
    m_time = new QTimeEdit(QTime(2, 30));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_time->setAccessibleName(QStringLiteral("Time of day"));
    m_time->setAccessibleDescription(QStringLiteral("The time of day the backup runs, on a 24-hour clock"));
    timeLabel->setBuddy(m_time);
    // Alt+T selects the hours even when the field has the focus already, so that what is typed next
    // replaces the time rather than being dropped.
    timeLabel->installEventFilter(this);
    m_timeLabel = timeLabel;
    auto *time = new QHBoxLayout;
    time->addWidget(timeLabel);
    time->addWidget(m_time);
    time->addStretch();

    m_status = new QLabel;
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_status->setMinimumWidth(360);

    auto *buttons = new QDialogButtonBox;
    m_apply = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::ApplyRole);
    m_apply->setDefault(true);
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    connect(m_apply, &QPushButton::clicked, this, &ScheduleDialog::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_off);
    layout->addWidget(m_daily);
    layout->addWidget(m_weekly);
    layout->addLayout(days);
    layout->addLayout(time);
    layout->addWidget(m_status);
    layout->addWidget(buttons);

    connect(m_repeat, &QButtonGroup::buttonToggled, this, &ScheduleDialog::enableDays);

    // Reading order, the buttons last; the button box would put them in an order of its own.
    QList<QWidget *> order{m_off, m_daily, m_weekly};
    for (QCheckBox *box : std::as_const(m_days))
        order << box;
    order << m_time << m_apply << close;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // What is in force now, as the system keeps it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ScheduleOutcome current = m_scheduler.current(m_folder);
    QApplication::restoreOverrideCursor();
    ScheduleChoice shown;
    shown.time = QTime(2, 30);
    if (current.schedule) {
        shown.repeat = current.schedule->repeat == Schedule::Repeat::Daily ? ScheduleChoice::Repeat::Daily
                                                                           : ScheduleChoice::Repeat::Weekly;
        shown.days = current.schedule->days;
        shown.time = QTime(current.schedule->hour, current.schedule->minute);
    }
    setChoice(shown);
    m_inForce = current.problem.isEmpty() ? current.report : current.problem;
    say(m_inForce);
    (current.schedule ? static_cast<QWidget *>(m_time) : m_daily)->setFocus();
}

ScheduleChoice ScheduleDialog::choice() const
{
    ScheduleChoice choice;
    choice.repeat = m_daily->isChecked()    ? ScheduleChoice::Repeat::Daily
                    : m_weekly->isChecked() ? ScheduleChoice::Repeat::Weekly
                                            : ScheduleChoice::Repeat::Off;
    for (int i = 0; i < m_days.size(); ++i) {
        if (m_days[i]->isChecked())
            choice.days << Qt::DayOfWeek(Qt::Monday + i);
    }
    choice.time = m_time->time();
    return choice;
}

void ScheduleDialog::setChoice(const ScheduleChoice &choice)
{
    (choice.repeat == ScheduleChoice::Repeat::Daily    ? m_daily
     : choice.repeat == ScheduleChoice::Repeat::Weekly ? m_weekly
                                                       : m_off)
        ->setChecked(true);
    for (int i = 0; i < m_days.size(); ++i)
        m_days[i]->setChecked(choice.days.contains(Qt::DayOfWeek(Qt::Monday + i)));
    m_time->setTime(choice.time);
    enableDays();
}

bool ScheduleDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_timeLabel && event->type() == QEvent::Shortcut && m_time->isEnabled()) {
        m_time->setFocus(Qt::ShortcutFocusReason);
        m_time->setSelectedSection(QDateTimeEdit::HourSection);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString ScheduleDialog::status() const
{
    return m_status->text();
}

void ScheduleDialog::enableDays()
{
    for (QCheckBox *box : std::as_const(m_days))
        box->setEnabled(m_weekly->isChecked());
    m_time->setEnabled(!m_off->isChecked());
}

void ScheduleDialog::apply()
{
    // A choice made by its Alt+letter is checked only as its click ends, a moment later: the choice
    // pressed counts already. (The click that ends it then finds it checked, and changes nothing.)
    for (QRadioButton *repeat : {m_off, m_daily, m_weekly}) {
        if (repeat->isDown())
            repeat->setChecked(true);
    }
    const QString text = scheduleChoiceText(choice());
    if (text.isEmpty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const ScheduleOutcome outcome = m_scheduler.remove(m_folder);
        QApplication::restoreOverrideCursor();
        showOutcome(outcome);
        return;
    }
    if (choice().repeat == ScheduleChoice::Repeat::Weekly && choice().days.isEmpty()) {
        // What is in force stays said.
        say(QStringLiteral("Tick the days on which the backups run, then Apply. ") + m_inForce);
        return;
    }
    const ScheduleParse parsed = parseSchedule(text);
    if (!parsed.problem.isEmpty()) {
        say(parsed.problem);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ScheduleOutcome outcome = m_scheduler.set(*parsed.schedule, m_program, m_folder);
    QApplication::restoreOverrideCursor();
    showOutcome(outcome);
}

void ScheduleDialog::say(const QString &text)
{
    m_status->setText(text);
    // A longer answer wraps to more lines: the dialog grows to show them rather than cut them off.
    layout()->activate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    if (needed > height())
        resize(width(), needed);
}

void ScheduleDialog::showOutcome(const ScheduleOutcome &outcome)
{
    const QString text = outcome.problem.isEmpty() ? outcome.report : outcome.problem;
    m_inForce = text;
    say(text);
    emit scheduleChanged(text);
}
