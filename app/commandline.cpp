#include "app/commandline.h"

#include "app/console.h"
#include "app/notify.h"

#include "running/endrequest.h"
#include "running/runlog.h"
#include "running/scriptrun.h"
#include "schedule/scheduler.h"
#include "settings/folderlock.h"
#include "settings/inputs.h"
#include "settings/mode.h"
#include "settings/program.h"
#include "settings/scriptfolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// Qt's own options for a window, which QApplication takes before the program sees the rest; each may
// be written with one dash or two, and a value also after "=".
bool isWindowOption(const QString &argument, bool *takesValue)
{
    static const QStringList withValue{QStringLiteral("platform"),
                                       QStringLiteral("platformpluginpath"),
                                       QStringLiteral("platformtheme"),
                                       QStringLiteral("plugin"),
                                       QStringLiteral("qwindowgeometry"),
                                       QStringLiteral("qwindowicon"),
                                       QStringLiteral("qwindowtitle"),
                                       QStringLiteral("session"),
                                       QStringLiteral("display"),
                                       QStringLiteral("geometry"),
                                       QStringLiteral("style"),
                                       QStringLiteral("stylesheet"),
                                       QStringLiteral("title"),
                                       QStringLiteral("name"),
                                       QStringLiteral("font"),
                                       QStringLiteral("fn"),
                                       QStringLiteral("background"),
                                       QStringLiteral("bg"),
                                       QStringLiteral("foreground"),
                                       QStringLiteral("fg"),
                                       QStringLiteral("button"),
                                       QStringLiteral("btn"),
                                       QStringLiteral("visual"),
                                       QStringLiteral("ncols"),
                                       QStringLiteral("cmap"),
                                       QStringLiteral("im"),
                                       QStringLiteral("inputstyle"),
                                       QStringLiteral("qmljsdebugger")};
    static const QStringList withoutValue{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                          QStringLiteral("nograb"),  QStringLiteral("dograb"),
                                          QStringLiteral("sync"),    QStringLiteral("testability")};
    if (!argument.startsWith(QLatin1Char('-')))
        return false;
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    if (equals >= 0) {
        *takesValue = false; // the value is attached
        return withValue.contains(name.left(equals));
    }
    *takesValue = withValue.contains(name);
    return *takesValue || withoutValue.contains(name);
}

struct Options
{
    QCommandLineOption backup{QStringLiteral("backup"),
                              QStringLiteral("Runs the backup script of the stored mode without a window: "
                                             "backup.bat, or networkbackup.bat in network mode.")};
    QCommandLineOption restore{QStringLiteral("restore"),
                               QStringLiteral("Runs restore.bat without a window. Refused in network mode, "
                                              "as the window's Restore is.")};
    QCommandLineOption folder{
        QStringLiteral("folder"),
        QStringLiteral("The folder that holds the scripts, for a run, a schedule or the "
                       "window. Default: the current folder."),
        QStringLiteral("dir")};
    QCommandLineOption schedule{
        QStringLiteral("schedule"),
        QStringLiteral(
            "Backs up the folder on a schedule kept by the system's own scheduler: \"daily 02:30\", "
            "\"weekly mon,thu 21:05\"; \"off\" removes it, \"show\" says what it is."),
        QStringLiteral("when")};
    QCommandLineOption scheduled{QStringLiteral("scheduled"),
                                 QStringLiteral("With --backup: the run was started by the schedule, and a "
                                                "failure is also told on the desktop.")};
};

void setUp(QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(
        QString::fromLatin1(program::title) +
        QStringLiteral(": runs the prepared backup and restore scripts of a folder.\n"
                       "Without options it opens the window, in the current folder or the one --folder "
                       "names.\n"
                       "A run without a window passes the script's output through, keeps the same log as "
                       "the window and ends with the script's exit status; 127 when the script could not "
                       "be started, 128+N when it or the program was ended by signal N, 75 when another "
                       "run, Save or Reset holds the folder, 2 when the command line cannot be carried "
                       "out, 1 when a schedule cannot be kept."));
    parser.addOptions({options.backup, options.restore, options.folder, options.schedule, options.scheduled});
    parser.addHelpOption();
    parser.addVersionOption();
}

// Once a stream has been given up (its reader went away, or stopped reading when the program was
// asked to end), nothing more is written to it.
bool streamOpen[3] = {true, true, true};
constexpr int standardOutput = 1;
constexpr int standardError = 2;

void say(const QString &text);

// While a script runs, its output goes to the standard output; otherwise the program's own answer does.
bool passingOnOutput = false;
// Why the program's own answer could not be written whole, or empty.
QString answerProblem;

void write(int stream, const QByteArray &bytes)
{
    if (bytes.isEmpty() || !streamOpen[stream])
        return;
    QString problem;
    streamOpen[stream] = writeToConsole(stream, bytes, &problem);
    if (streamOpen[stream] || problem.isEmpty() || stream != standardOutput)
        return;
    if (passingOnOutput)
        say(QStringLiteral("the output cannot be passed on any further (%1); the run goes on, and its log "
                           "keeps what it can.")
                .arg(problem));
    else
        answerProblem = problem;
}

// The program's own answer, and whether it could be written.
int answer(const QString &text)
{
    write(standardOutput, text.toLocal8Bit());
    if (answerProblem.isEmpty())
        return 0;
    say(QStringLiteral("the answer could not be written (%1).").arg(answerProblem));
    return exitstatus::failure;
}

// What the program itself last said, for the desktop's notice of a scheduled run.
QString lastSaid;

// What the program itself says goes to the error output, marked as its own and not the script's.
void say(const QString &text)
{
    lastSaid = text;
    write(standardError, (QStringLiteral("zqbackup: ") + text + QLatin1Char('\n')).toLocal8Bit());
}

} // namespace

bool opensWindow(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--folder")) {
            // Without its folder it is said without a window, so that no display is needed to hear it.
            if (++i >= arguments.size())
                return false;
            continue;
        }
        if (argument.startsWith(QLatin1String("--folder=")))
            continue;
        bool takesValue = false;
        if (!isWindowOption(argument, &takesValue))
            return false;
        if (takesValue)
            ++i;
    }
    return true;
}

QByteArrayList joinFolderValues(const QByteArrayList &arguments)
{
    QByteArrayList joined;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i > 0 && arguments[i] == "--folder" && i + 1 < arguments.size()) {
            joined << "--folder=" + arguments[i + 1];
            ++i;
            continue;
        }
        joined << arguments[i];
    }
    return joined;
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const Options options;
    setUp(parser, options);
    CommandLine result;
    // Qt's options for a window mean nothing without one; the window's application object has taken
    // them already.
    QStringList own;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // The folder's name is the folder's, whatever it looks like ("-title").
        if (arguments[i] == QLatin1String("--folder") && i + 1 < arguments.size()) {
            own << arguments[i] << arguments[i + 1];
            ++i;
            continue;
        }
        bool takesValue = false;
        if (i > 0 && isWindowOption(arguments[i], &takesValue)) {
            i += takesValue ? 1 : 0;
            continue;
        }
        own << arguments[i];
    }
    if (!parser.parse(own)) {
        result.problem = parser.errorText();
        return result;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLine::Action::Help;
        result.windowOptions = parser.isSet(QStringLiteral("help-all"));
        return result;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        result.action = CommandLine::Action::Version;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.problem = QStringLiteral("Unexpected argument: %1.").arg(parser.positionalArguments().first());
        return result;
    }
    const int actions = int(parser.isSet(options.backup)) + int(parser.isSet(options.restore)) +
                        int(parser.isSet(options.schedule));
    if (actions > 1) {
        result.problem = QStringLiteral("Give one of --backup, --restore and --schedule at a time.");
        return result;
    }
    result.folder = parser.value(options.folder);
    if (parser.isSet(options.folder) && result.folder.isEmpty()) {
        result.problem = QStringLiteral("--folder needs the folder that holds the scripts.");
        return result;
    }
    result.scheduled = parser.isSet(options.scheduled);
    if (parser.isSet(options.backup))
        result.action = CommandLine::Action::Backup;
    else if (parser.isSet(options.restore))
        result.action = CommandLine::Action::Restore;
    else if (parser.isSet(options.schedule)) {
        result.action = CommandLine::Action::Schedule;
        result.schedule = parser.value(options.schedule).trimmed();
    }
    if (result.scheduled && result.action != CommandLine::Action::Backup)
        result.problem = QStringLiteral("--scheduled goes with --backup only.");
    return result;
}

QString helpText()
{
    QCommandLineParser parser;
    const Options options;
    setUp(parser, options);
    return parser.helpText();
}

int exitStatusOf(const RunEnd &end)
{
    switch (end.kind) {
    case RunEnd::Kind::Completed:
        return 0;
    case RunEnd::Kind::Failed:
        return end.exitStatus;
    case RunEnd::Kind::Crashed:
#ifdef Q_OS_WIN
        return end.exitStatus;
#else
        // The number of the signal that ended it, as a shell gives it.
        return exitstatus::bySignal + end.exitStatus;
#endif
    case RunEnd::Kind::Stopped:
        break;
    }
    // Stopped: its tree was asked to end as SIGTERM asks.
    constexpr int terminateSignal = 15;
    return exitstatus::bySignal + terminateSignal;
}

// Why the folder cannot be worked in, or an empty string: gone, a file, or out of reach.
static QString namedFolderProblem(const QString &folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    const QFileInfo info(folder);
    if (!info.exists()) {
        // A folder behind one that may not be entered cannot be seen, which is not its being gone.
        const QFileInfo nearest = nearestExisting(info.absolutePath());
        if (nearest.isDir() && !nearest.isExecutable())
            return QStringLiteral("the folder %1 cannot be reached: the folder %2 may not be entered "
                                  "(permission denied)")
                .arg(shown, QDir::toNativeSeparators(nearest.absoluteFilePath()));
        return QStringLiteral("the folder %1 does not exist").arg(shown);
    }
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder").arg(shown);
#ifndef Q_OS_WIN
    if (!info.isExecutable())
        return QStringLiteral("the folder %1 may not be entered (permission denied)").arg(shown);
#endif
    return {};
}

// Enters the scripts folder, as the window runs in it. Gives why it cannot, or an empty string.
QString enterFolder(const QString &folder)
{
    if (folder.isEmpty())
        return {};
#ifndef Q_OS_WIN
    // Bytes of the name that are not text came as U+FFFD: the name as the program holds it is another
    // folder's, or none.
    if (folder.contains(QChar::ReplacementCharacter))
        return QStringLiteral("the folder's name %1 holds bytes that are not valid text in the system's "
                              "encoding (shown as %2), so the program cannot be sure which folder it names; "
                              "give the folder a name that is text, or run from within it")
            .arg(QDir::toNativeSeparators(folder), QString(QChar::ReplacementCharacter));
#endif
    if (const QString problem = namedFolderProblem(folder); !problem.isEmpty())
        return problem;
    if (!QDir::setCurrent(folder))
        return QStringLiteral("the folder %1 cannot be entered").arg(QDir::toNativeSeparators(folder));
    return {};
}

namespace {

// A run that never started is in the log folder too, so that the window's greeting and the list of
// earlier runs tell it: nobody may have seen the command line say it.
void logNotStarted(const QString &scriptName, RunOrigin origin, const QString &reason,
                   const QString &folder = scriptFolder())
{
    const QDateTime now = QDateTime::currentDateTime();
    RunLog log(RunLog::defaultFolder(), scriptName, folder, now, origin);
    log.finish(now, QStringLiteral("could not be started: %1").arg(reason), 0);
}

// A folder that cannot be entered (moved, deleted, not mounted) is logged under the folder the run was
// meant for, so that its greeting tells of the missed run once the folder is back. Only where the
// stored mode says which script it was.
void logFolderProblem(const CommandLine &commandLine, const QString &problem)
{
    const LoadResult stored = loadStoredInputs();
    if (!stored.problem.isEmpty())
        return;
    const ActiveScripts scripts = activeScripts(stored.inputs.networkMode);
    logNotStarted(commandLine.action == CommandLine::Action::Backup ? scripts.backup : scripts.restore,
                  commandLine.scheduled ? RunOrigin::Schedule : RunOrigin::CommandLine, problem,
                  QFileInfo(commandLine.folder).absoluteFilePath());
}

int runScript(const CommandLine &commandLine)
{
    const RunOrigin origin = commandLine.scheduled ? RunOrigin::Schedule : RunOrigin::CommandLine;
    // Who holds the folder, as others are told: a scheduled run is the schedule's.
    if (commandLine.scheduled)
        FolderLock::setFrontEnd(QStringLiteral("the schedule"));
    const LoadResult stored = loadStoredInputs();
    // Which scripts are active depends on the stored mode: without it, either could be the wrong one.
    if (!stored.problem.isEmpty()) {
        say(QStringLiteral("Nothing was run: the entries could not be read from %1 (%2), so whether this "
                           "computer is a client on a network, which decides the script, is not known.")
                .arg(QDir::toNativeSeparators(stored.location), stored.problem));
        return exitstatus::notStarted;
    }
    const bool network = stored.inputs.networkMode;
    if (commandLine.action == CommandLine::Action::Restore && network) {
        say(QStringLiteral("Restore is not run in network mode: the window offers no Restore there either. "
                           "Run networkrestore.bat yourself, or clear the network check box in the window."));
        return exitstatus::usage;
    }
    const ActiveScripts scripts = activeScripts(network);
    const QString scriptName =
        commandLine.action == CommandLine::Action::Backup ? scripts.backup : scripts.restore;

    // One run or change at a time in a folder, whichever window or command line asks.
    FolderLockTake taken =
        FolderLock::take(scriptFolder(), QStringLiteral("%1 has been running").arg(scriptName));
    if (!taken.lock) {
        say(QStringLiteral("%1 is not started: %2.").arg(scriptName, taken.problem));
        logNotStarted(scriptName, origin, taken.problem);
        return taken.busy ? exitstatus::folderBusy : exitstatus::notStarted;
    }

    ScriptRun run;
    run.keepLock(std::move(taken.lock));
    run.setOrigin(origin);
    int status = exitstatus::notStarted;
    bool done = false;
    int endedBySignal = 0;
    QObject::connect(&run, &ScriptRun::output, &run,
                     [](const QString &, const QByteArray &bytes) { write(standardOutput, bytes); });
    QObject::connect(&run, &ScriptRun::errorOutput, &run,
                     [](const QString &, const QByteArray &bytes) { write(standardError, bytes); });
    QObject::connect(&run, &ScriptRun::couldNotStart, &run, [&](const QString &reason) {
        say(startFailureReport(scriptName, reason));
        status = exitstatus::notStarted;
        done = true;
        QCoreApplication::exit(status);
    });
    QObject::connect(&run, &ScriptRun::ended, &run, [&](const RunEnd &end) {
        status = endedBySignal ? exitstatus::bySignal + endedBySignal : exitStatusOf(end);
        // A run that went well says nothing of its own; the log says where it is kept in any case.
        if (end.kind != RunEnd::Kind::Completed || !end.logProblem.isEmpty()) {
            // Its error output has passed through already.
            RunEnd told = end;
            told.errorLines.clear();
            say(endReport(scriptName, told).trimmed().replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
        done = true;
        QCoreApplication::exit(status);
    });
    // Asked from outside to end: the script goes with everything it started, as in the window.
    onEndRequest(&run, [&](int signal) {
        endedBySignal = signal;
        say(QStringLiteral("asked to end (signal %1): %2 is stopped, with every program it started.")
                .arg(signal)
                .arg(scriptName));
        run.stopNow(RunEnd::StopReason::EndRequested);
    });
    passingOnOutput = true;
    run.start(scriptFolder(), scriptName, RunLog::defaultFolder());
    // A script refused before it started has said so already.
    if (!done)
        QCoreApplication::exec();
    return status;
}

// Nobody watches a scheduled run: when it fails, however early, the desktop tells the operator, where
// it can be reached.
void tellTheDesktop(const QString &folder, int status)
{
    const QString summary =
        QStringLiteral("The scheduled backup of %1 failed").arg(QDir::toNativeSeparators(folder));
    const QString body = status == exitstatus::folderBusy
                             ? lastSaid + QStringLiteral(" It runs again at its next time.")
                             : lastSaid;
    if (const QString problem = notifyDesktop(summary, body); !problem.isEmpty())
        say(QStringLiteral("The desktop was not told: %1.").arg(problem));
}

// Sets, removes or tells the folder's schedule in the system's own scheduler.
int keepSchedule(const CommandLine &commandLine)
{
    const QString folder =
        QDir(commandLine.folder.isEmpty() ? QDir::currentPath() : commandLine.folder).absolutePath();
    std::optional<Schedule> schedule;
    if (commandLine.schedule != QLatin1String("show") && commandLine.schedule != QLatin1String("off")) {
        const ScheduleParse parsed = parseSchedule(commandLine.schedule);
        if (!parsed.problem.isEmpty()) {
            say(parsed.problem + QStringLiteral(" See zqbackup --help."));
            return exitstatus::usage;
        }
        schedule = parsed.schedule;
    }
    const Scheduler scheduler;
    const ScheduleOutcome outcome = schedule ? scheduler.set(*schedule, program::file(), folder)
                                    : commandLine.schedule == QLatin1String("off")
                                        ? scheduler.remove(folder)
                                        : scheduler.current(folder);
    if (!outcome.problem.isEmpty()) {
        say(outcome.problem);
        return exitstatus::failure;
    }
    QString report = outcome.report;
    // Moved, deleted, not mounted, out of reach: the schedule stays, and each run fails until that changes.
    if (const QString problem = outcome.schedule ? namedFolderProblem(folder) : QString(); !problem.isEmpty())
        report += QStringLiteral(" Each run fails now, and says so: %1.").arg(problem);
    return answer(report + QLatin1Char('\n'));
}

} // namespace

int runWithoutWindow(const CommandLine &commandLine)
{
    if (!commandLine.problem.isEmpty()) {
        say(commandLine.problem + QStringLiteral(" See zqbackup --help."));
        return exitstatus::usage;
    }
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        return answer(
            helpText() +
            (commandLine.windowOptions
                 ? QStringLiteral("\nQt's own options for the window, such as -style <style>, -platform "
                                  "<platform>, -reverse, -display <display> (X11), -geometry <geometry> "
                                  "(X11), -qwindowgeometry <geometry>, -stylesheet <file>, are taken by "
                                  "the window and mean nothing without one.\n")
                 : QString()));
    case CommandLine::Action::Version:
        return answer(QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                    QCoreApplication::applicationVersion()));
    case CommandLine::Action::Window:
        break;
    case CommandLine::Action::Schedule:
        return keepSchedule(commandLine);
    case CommandLine::Action::Backup:
    case CommandLine::Action::Restore: {
        int status = exitstatus::notStarted;
        if (const QString problem = enterFolder(commandLine.folder); !problem.isEmpty()) {
            say(QStringLiteral("Nothing was run: %1.").arg(problem));
            logFolderProblem(commandLine, problem);
        } else {
            status = runScript(commandLine);
        }
        if (commandLine.scheduled && status != 0)
            tellTheDesktop(commandLine.folder.isEmpty() ? QDir::currentPath()
                                                        : QFileInfo(commandLine.folder).absoluteFilePath(),
                           status);
        return status;
    }
    }
    return exitstatus::usage; // the window is never run from here
}
