#pragma once

#include "schedule/schedule.h"

// A schedule as an entry of the operator's crontab (Linux without a systemd user manager, and other
// POSIX systems): the entry's text, and the crontab's text with the entry added, replaced or taken out.
// Every other line of the crontab, other folders' entries included, stays exactly as it was. See
// crontab(5).

// The time fields: "30 2 * * *", "5 21 * * 1,4" (0 is Sunday).
QString cronFields(const Schedule &schedule);

// One word for /bin/sh: in single quotes, each ' written as '\''.
QString shellQuote(const QString &word);

// The command cron hands to /bin/sh: the program with scheduledArguments(folder), which enters the folder.
// Every % is written \%, since cron takes a bare % for a line break and feeds what follows to the
// command's input.
QString crontabCommand(const QString &program, const QString &folder);

// Why the program and folder cannot be written into a crontab, or an empty string: cron
// implementations disagree on what a backslash before another one means, so none is written.
QString crontabPathProblem(const QString &program, const QString &folder);

// The folder's entry: a comment that marks it and says what it is, then the line cron runs, each with
// its line end:
//   # zqbackup schedule <id>: weekly mon,thu 21:05 in /srv/scripts
//   5 21 * * 1,4 '/usr/bin/zqbackup' --backup --scheduled --folder '/srv/scripts'
QString crontabEntry(const Schedule &schedule, const QString &program, const QString &folder);

// The crontab with the folder's entry: where an entry of the folder stood, in its place (a second one
// is taken out), else at the end.
QString crontabWithEntry(const QString &crontab, const Schedule &schedule, const QString &program,
                         const QString &folder);

// The crontab without the folder's entry.
QString crontabWithoutEntry(const QString &crontab, const QString &folder);

// The folder's entry as cron will run it: whether the crontab holds one, and its schedule, read from
// the time fields cron goes by; or why they are not a schedule of this program's (changed by hand).
struct CrontabRead
{
    bool found = false;
    std::optional<Schedule> schedule;
    QString problem;
};
CrontabRead readCrontabEntry(const QString &crontab, const QString &folder);
