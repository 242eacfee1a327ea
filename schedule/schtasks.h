#pragma once

#include "schedule/schedule.h"

// A schedule as a task of the Windows Task Scheduler, kept with schtasks.exe: its command lines, built
// here so that every character of them is known and tested on any platform, and the schedule read back
// from the task's XML (schtasks /Query /XML).
//
// Two command lines are nested. The task's own, /TR, is split by the program it runs the way
// CommandLineToArgvW does; schtasks.exe in turn gets /TR as one argument of its command line, split by
// the same rules. Windows paths hold no double quote, but a backslash before a closing quote must be
// doubled at each level, or a folder such as D:\ would swallow the quote.

// One argument in double quotes, by CommandLineToArgvW's rules: each " written \", and the backslashes
// before a " or before the closing quote doubled.
QString windowsQuoteArgument(const QString &argument);

// The arguments of a command line after the program, split as CommandLineToArgvW splits them.
QStringList windowsSplitArguments(const QString &commandLine);

// "Zelquin-Backup\<id>": the task, in a folder of the Task Scheduler of its own.
QString windowsTaskName(const QString &folderId);

// The task's command line: the program in quotes, then scheduledArguments(folder), the folder quoted
// as above. Or why there is none: a path holding a double quote or a % (the Task Scheduler expands
// %NAME% in it), or a command line longer than the 261 characters schtasks.exe takes.
struct WindowsTaskRun
{
    QString commandLine;
    QString problem;
};
WindowsTaskRun windowsTaskRun(const QString &program, const QString &folder);

// schtasks.exe in the Windows folder, never looked up in the current one.
QString schtasksProgram(const QString &systemRoot);

// /Create /F (replacing a task of that name) /TN <name> /SC DAILY /ST 02:30, or
// /SC WEEKLY /D MON,THU /ST 21:05, then /TR <command line>; all of it as native arguments.
SystemCommand schtasksCreate(const QString &schtasks, const Schedule &schedule, const QString &taskName,
                             const QString &taskRun);
// /Delete /F /TN <name>
SystemCommand schtasksDelete(const QString &schtasks, const QString &taskName);
// /Query /TN <name> /XML
SystemCommand schtasksQuery(const QString &schtasks, const QString &taskName);

// The task as the Task Scheduler keeps it: its schedule and folder, whether it is switched on, or why
// it is not a task of this program's (changed by hand, or not written by it).
struct WindowsTaskRead
{
    std::optional<Schedule> schedule;
    QString folder;
    bool enabled = false;
    QString problem;
};
WindowsTaskRead readWindowsTaskXml(const QString &xml);
