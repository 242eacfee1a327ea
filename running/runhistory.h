#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The runs kept in the log folder, as their logs' headers and footers tell them: for the greeting,
// the list of earlier runs and the estimate of a run's progress. Only the first and the last few KB of
// a log are read, so that a folder of large logs is read as fast as one of small ones.
struct RunRecord
{
    enum class Outcome
    {
        Completed,     // exit status 0
        Failed,        // another exit status
        Crashed,       // crashed, or killed by a signal
        Stopped,       // by the operator, or because the program ended
        AskedToEnd,    // because the program was asked to end
        CouldNotStart, // the script never ran
        NoEnd,         // no footer: still running, or the program was killed meanwhile
        Unrecognised   // a footer whose result this version does not know
    };
    enum class Origin
    {
        Window,
        CommandLine,
        Schedule,
        Unknown // logs of earlier versions say nothing about it
    };

    QString script;
    QString folder; // as the header names it
    // Local time with its offset from UTC; in logs of earlier versions, local time. Invalid when neither
    // the header nor the log's name tells it.
    QDateTime started;
    std::optional<QDateTime> ended;
    Outcome outcome = Outcome::NoEnd;
    int exitStatus = 0;
    QString result; // the footer's "Result:" text as written
    // The bytes of output and error output the script wrote. Logs of earlier versions do not say: for
    // a whole run it is estimated from the log's size without its header and footer, which is the
    // output as the log keeps it (re-encoded as UTF-8, so not always byte for byte what the script wrote).
    std::optional<qint64> outputBytes;
    bool outputBytesEstimated = false;
    // Why the log is not whole ("Log: incomplete (...)" in the footer), or empty.
    QString logIncomplete;
    Origin origin = Origin::Unknown;
    QString logPath;
    // Why the log could not be read, or empty. A log that cannot be read still has the start time and
    // script its name gives.
    QString problem;

    // Seconds from start to end, when both are known and in that order.
    std::optional<qint64> durationSeconds() const;
};

// What the header and footer of the log at the path say. Never reads more than the first and the last
// headBytes/tailBytes of it, nor anything that is not a regular file.
RunRecord readRunRecord(const QString &path);
inline constexpr qint64 headBytes = 8 * 1024;
inline constexpr qint64 tailBytes = 8 * 1024;

struct RunHistory
{
    QList<RunRecord> runs; // newest first, by the start time the header gives; unknown times last
    QString problem;       // why the folder could not be read, or empty (also when it does not exist)
};

// Every *.log file of the folder. Their names hold the start time (in UTC, or in earlier versions in
// local time); the header's time is the one trusted, the name's only stands in where the header cannot
// be read.
RunHistory readHistory(const QString &logFolder);

// The start time a log's name gives, invalid when the name has neither form.
QDateTime startFromLogName(const QString &fileName);

// Whether the header's folder is the scripts folder: the same script name in another folder is
// another script.
bool sameScriptFolder(const QString &headerFolder, const QString &folder);

// The newest run of each script, in the order of scriptNames, of those that ran from the folder.
QList<RunRecord> lastRuns(const QList<RunRecord> &history, const QStringList &scriptNames,
                          const QString &folder);
// The newest completed run of the script from the folder whose output size is known.
std::optional<RunRecord> lastCompletedRun(const QList<RunRecord> &history, const QString &scriptName,
                                          const QString &folder);

// How far a run has come, in percent, from the bytes it has written so far and those the script's
// last completed run wrote: nothing without such a run, never 100 before the end (a run that outgrows
// the last one stays at 99).
std::optional<int> estimatePercent(qint64 bytesSoFar, std::optional<qint64> lastCompletedOutputBytes);

// A run's length in a few words: "12 s", "4 min 10 s", "1 h 3 min".
QString durationText(qint64 seconds);
// How a run ended, in a few words: "completed", "failed with exit status 3", "stopped by the operator".
QString outcomeText(const RunRecord &run);
// Where the run was started from, for people ("the schedule"), or empty when unknown.
QString originText(RunRecord::Origin origin);
// Whether the run failed: an exit status, a crash, or it could not start.
bool isFailure(const RunRecord &run);

// One line of the greeting about a script's last run, with the part that stands out.
struct LastRunLine
{
    enum class Emphasis
    {
        None,
        Notice, // long ago, stopped, or without end: bold
        Failure // bold, in the form's red
    };
    QString text;
    Emphasis emphasis = Emphasis::None;
    // The part of the text that stands out. It never reaches the end of the line, so that text added
    // after it is not drawn the same way.
    qsizetype emphasisStart = 0;
    qsizetype emphasisLength = 0;
};

struct NamedScript
{
    QString what;   // "backup", "restore"
    QString script; // "backup.bat"
};

// A run longer ago than this many days is called out.
inline constexpr int staleDays = 7;

// The greeting's lines about the last run of each script that has run from the folder, as seen at
// now: when it started, how long it took and how it ended, the log of one that did not complete.
QList<LastRunLine> lastRunLines(const QList<RunRecord> &history, const QList<NamedScript> &scripts,
                                const QString &folder, const QDateTime &now);
