#pragma once

#include "schedule/schedule.h"

// One backup schedule per scripts folder, kept by the operating system's own scheduler, so that no
// program of ours has to keep running: a systemd user timer on Linux (or, where no user systemd
// manager answers, the operator's crontab), a launchd agent on macOS, a Task Scheduler task on Windows.
// The scheduled run is <program> --backup --scheduled --folder <folder>, in the folder.
//
// Every call waits for the system's tools, each for a few seconds at most; one that takes longer is
// stopped and reported.

enum class SchedulerKind
{
    SystemdUser,   // $XDG_CONFIG_HOME/systemd/user (~/.config/systemd/user), systemctl --user
    Cron,          // crontab -l, crontab -
    Launchd,       // ~/Library/LaunchAgents, launchctl
    TaskScheduler, // schtasks.exe
    None           // nothing here can keep a schedule
};

// What a call did, or what went wrong, in the operator's words (and the system's own, quoted), and the
// schedule that is now in force for the folder, if any.
struct ScheduleOutcome
{
    QString report;  // what was done, or what is in force
    QString problem; // what went wrong; empty when nothing did
    std::optional<Schedule> schedule;
    // Why the schedule in force may not run now (no cron daemon); empty when nothing stops it. Given a
    // default, so that the results made with only the first three need not name it.
    QString caveat = {};
};

class Scheduler
{
public:
    // The scheduler of the system the program runs on; on Linux, the user's systemd manager when it
    // answers, else cron when crontab is there, else none.
    static SchedulerKind nativeKind();

    Scheduler();
    // A given scheduler, whatever the system, so that each can be tried where it exists.
    explicit Scheduler(SchedulerKind kind);

    SchedulerKind kind() const { return m_kind; }

    // Backups of the folder run by the program at the schedule's times from now on, in place of any
    // earlier schedule of that folder. When it fails, what was in place stays.
    ScheduleOutcome set(const Schedule &schedule, const QString &program, const QString &folder) const;

    // Backups of the folder are no longer scheduled; succeeds too when none were.
    ScheduleOutcome remove(const QString &folder) const;

    // The folder's schedule as the system keeps it, or none.
    ScheduleOutcome current(const QString &folder) const;

private:
    // The other scheduler that may keep a schedule of the folder from another session: on Linux, cron
    // beside the user's systemd manager and the other way round; only for the system's own choice.
    std::optional<SchedulerKind> otherKind() const;

    SchedulerKind m_kind;
    bool m_native = false;
};
