#include "app/commandline.h"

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

void write(std::FILE *stream, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

// What the program itself says goes to the error output, marked as its own and not the script's.
void say(const QString &text)
{
    write(stderr, (QStringLiteral("zqbackup: ") + text + QLatin1Char('\n')).toLocal8Bit());
}

} // namespace

bool opensWindow(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--folder")) {
            ++i;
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

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const Options options;
    setUp(parser, options);
    CommandLine result;
    if (!parser.parse(arguments)) {
        result.problem = parser.errorText();
        return result;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        result.action = CommandLine::Action::Help;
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

namespace {

// Enters the scripts folder, as the window runs in it. Gives why it cannot, or an empty string.
QString enterFolder(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder));
    if (!QDir::setCurrent(folder))
        return QStringLiteral("the folder %1 cannot be entered").arg(QDir::toNativeSeparators(folder));
    return {};
}

int runScript(const CommandLine &commandLine)
{
    const bool network = loadInputs().networkMode;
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
        return taken.busy ? exitstatus::folderBusy : exitstatus::notStarted;
    }

    ScriptRun run;
    run.keepLock(std::move(taken.lock));
    run.setOrigin(commandLine.scheduled ? RunOrigin::Schedule : RunOrigin::CommandLine);
    int status = exitstatus::notStarted;
    bool done = false;
    int endedBySignal = 0;
    QObject::connect(&run, &ScriptRun::output, &run,
                     [](const QString &, const QByteArray &bytes) { write(stdout, bytes); });
    QObject::connect(&run, &ScriptRun::errorOutput, &run,
                     [](const QString &, const QByteArray &bytes) { write(stderr, bytes); });
    QObject::connect(&run, &ScriptRun::couldNotStart, &run, [&](const QString &reason) {
        say(startFailureReport(scriptName, reason));
        status = exitstatus::notStarted;
        done = true;
        QCoreApplication::exit(status);
    });
    QObject::connect(&run, &ScriptRun::ended, &run, [&](const RunEnd &end) {
        status = endedBySignal ? exitstatus::bySignal + endedBySignal : exitStatusOf(end);
        // A run that went well says nothing more, so that a scheduler has nothing to mail; the log
        // says where it is kept in any case.
        if (end.kind != RunEnd::Kind::Completed || !end.logProblem.isEmpty()) {
            // Its error output has passed through already.
            RunEnd told = end;
            told.errorLines.clear();
            const QString report =
                endReport(scriptName, told).trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
            say(report);
            // Nobody watches a scheduled run: the desktop tells the operator, where it can be reached.
            if (commandLine.scheduled && end.kind != RunEnd::Kind::Completed) {
                if (const QString problem =
                        notifyDesktop(QStringLiteral("The scheduled backup failed"), report);
                    !problem.isEmpty())
                    say(QStringLiteral("The desktop was not told: %1.").arg(problem));
            }
        }
        done = true;
        QCoreApplication::exit(status);
    });
    // Asked from outside to end: the script goes with everything it started, as in the window.
    onEndRequest(&run, [&](int signal) {
        endedBySignal = signal;
        run.stopNow(RunEnd::StopReason::EndRequested);
    });
    run.start(scriptFolder(), scriptName, RunLog::defaultFolder());
    // A script refused before it started has said so already.
    if (!done)
        QCoreApplication::exec();
    return status;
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
    const ScheduleOutcome outcome =
        schedule ? scheduler.set(*schedule, QCoreApplication::applicationFilePath(), folder)
        : commandLine.schedule == QLatin1String("off") ? scheduler.remove(folder)
                                                       : scheduler.current(folder);
    if (!outcome.problem.isEmpty()) {
        say(outcome.problem);
        return exitstatus::failure;
    }
    write(stdout, (outcome.report + QLatin1Char('\n')).toLocal8Bit());
    return 0;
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
        write(stdout, helpText().toLocal8Bit());
        return 0;
    case CommandLine::Action::Version:
        write(stdout, QStringLiteral("%1 %2\n")
                          .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion())
                          .toLocal8Bit());
        return 0;
    case CommandLine::Action::Window:
        break;
    case CommandLine::Action::Schedule:
        return keepSchedule(commandLine);
    case CommandLine::Action::Backup:
    case CommandLine::Action::Restore:
        if (const QString problem = enterFolder(commandLine.folder); !problem.isEmpty()) {
            say(QStringLiteral("Nothing was run: %1.").arg(problem));
            return exitstatus::notStarted;
        }
        return runScript(commandLine);
    }
    return exitstatus::usage; // the window is never run from here
}
