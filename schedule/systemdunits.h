#pragma once

#include "schedule/schedule.h"

// A schedule as a systemd user timer and the service it starts (Linux): the unit texts, and the
// schedule read back from a timer this program wrote. See systemd.syntax(7), systemd.service(5),
// systemd.timer(5) and systemd.time(7).

// "zqbackup-<id>": the name of both units, without ".service" or ".timer".
QString systemdUnitName(const QString &folderId);

// One argument of ExecStart=: in double quotes, with \ and " escaped by a backslash, % doubled (it
// starts a specifier) and $ doubled (it starts a variable).
QString systemdQuote(const QString &argument);

// The calendar event of the timer: "*-*-* 02:30:00", "Mon,Thu *-*-* 21:05:00".
QString systemdOnCalendar(const Schedule &schedule);

// Why the program and folder cannot be written into the units, or an empty string: systemd takes no
// quote, backslash or $ in the name of the program it runs, a setting's value loses its blanks at the
// end, and a backslash at the end of a line joins the next line to it.
QString systemdPathProblem(const QString &program, const QString &folder);

// The service: runs the program once, in the folder, with scheduledArguments(folder).
QString systemdServiceText(const QString &program, const QString &folder);

// The timer: starts the service at the schedule's times; a time missed while the machine was off is
// made up at the next start. Its first lines are comments that give the schedule and the folder back.
QString systemdTimerText(const Schedule &schedule, const QString &folder, const QString &folderId);

// The schedule and folder of a timer written by systemdTimerText, or why the text is not one: not
// written by this program, or its calendar event since changed by hand.
struct SystemdTimerRead
{
    std::optional<Schedule> schedule;
    QString folder;
    QString problem;
};
SystemdTimerRead readSystemdTimer(const QString &text);
