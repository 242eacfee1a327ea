#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// When backups of a scripts folder run: every day, or on some days of the week, at a time of day in
// the machine's local time. The operating system's own scheduler keeps it (see scheduler.h); what is
// here needs no system call.

struct Schedule
{
    enum class Repeat
    {
        Daily,
        Weekly
    };
    Repeat repeat = Repeat::Daily;
    QList<Qt::DayOfWeek> days; // weekly only: in week order, Monday first, none twice
    int hour = 0;              // 0 to 23
    int minute = 0;            // 0 to 59
};

bool operator==(const Schedule &a, const Schedule &b);
inline bool operator!=(const Schedule &a, const Schedule &b)
{
    return !(a == b);
}

// A schedule as the operator writes it, or why it is not one, in a sentence.
struct ScheduleParse
{
    std::optional<Schedule> schedule;
    QString problem;
};

// "daily HH:MM" or "weekly <days> HH:MM", <days> a comma list of mon, tue, wed, thu, fri, sat, sun
// (in any case and order, none twice). "off" and "show" are words of the command line, not schedules.
ScheduleParse parseSchedule(const QString &text);

// The schedule written back as it is parsed: "daily 02:30", "weekly mon,thu 21:05".
QString scheduleText(const Schedule &schedule);

// For people: "daily at 02:30", "every Monday and Thursday at 21:05", so that a sentence such as
// "Backups run daily at 02:30." can be built around it.
QString describeSchedule(const Schedule &schedule);

// "mon" ... "sun".
QString dayAbbreviation(Qt::DayOfWeek day);

// The folder as the schedule names it: the path cleaned of "." and ".." parts, doubled and trailing
// separators (a drive root keeps its own), with the platform's separators read as "/".
QString scheduleFolder(const QString &folder);

// Names the entries of a folder's schedule in the system's scheduler: the first 16 hex digits of the
// SHA-256 of scheduleFolder(folder) in UTF-8, so that each folder has its own and finds it again.
QString scheduleFolderId(const QString &folder);

// What the scheduled run is given after the program: a backup, started by the schedule (so that the
// program reports a failure itself, with no one watching), of the scripts in that folder.
QStringList scheduledArguments(const QString &folder);

// Why the folder, or the program, cannot be written into a schedule, in a sentence for the operator,
// or an empty string when it can: each must be an absolute path, and neither may hold a control
// character (a line break would end an entry and start another).
QString scheduleFolderProblem(const QString &folder);
QString scheduleProgramProblem(const QString &program);

// A command for a system tool, in the form QProcess takes it. Where a Windows tool parses its command
// line by rules of its own, the whole command line after the program is given as it is to be read.
struct SystemCommand
{
    QString program;
    QStringList arguments;
    QString nativeArguments;
};
