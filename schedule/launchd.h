#pragma once

#include "schedule/schedule.h"

// A schedule as a launchd agent of the operator's (macOS): the property list in
// ~/Library/LaunchAgents, and the schedule read back from it. See launchd.plist(5).

// "com.zelquin.zqbackup.<id>", the agent's label and the name of its file (with ".plist").
QString launchdLabel(const QString &folderId);

// The agent: runs the program with scheduledArguments(folder), in the folder, at the schedule's
// times: a StartCalendarInterval of Hour and Minute for a daily schedule, and an array of them, one
// per day with its Weekday (0 is Sunday, 1 Monday), for a weekly one. Every string is escaped for XML.
QString launchdPlist(const QString &label, const Schedule &schedule, const QString &program,
                     const QString &folder);

// The agent's label, program arguments and schedule as a property list holds them, or why it is not an
// agent of this program's (changed by hand, or not written by it).
struct LaunchdRead
{
    QString label;
    QStringList programArguments;
    std::optional<Schedule> schedule;
    QString folder;
    QString problem;
};
LaunchdRead readLaunchdPlist(const QString &xml);
