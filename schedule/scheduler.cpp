#include "schedule/scheduler.h"

#include "running/consoledecoder.h"
#include "schedule/crontab.h"
#include "schedule/launchd.h"
#include "schedule/scheduleplatform.h"
#include "schedule/schtasks.h"
#include "schedule/systemdunits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// How long any tool of the system's scheduler is given; they answer at once when all is well.
constexpr int toolTimeoutMs = 5000;

// How a tool ended: its output, or what went wrong in a sentence that quotes its error output.
struct ToolRun
{
    bool started = false;
    QString output;
    QString problem;
    QByteArray bytes; // the output as it came
};

QString commandText(const SystemCommand &command)
{
    QString text = QFileInfo(QDir::fromNativeSeparators(command.program)).fileName();
    for (const QString &argument : command.arguments)
        text += QLatin1Char(' ') + argument;
    if (!command.nativeArguments.isEmpty())
        text += QLatin1Char(' ') + command.nativeArguments;
    return text;
}

QString decodeToolOutput(const QByteArray &bytes)
{
    // A UTF-16 text says so by its byte order mark; console tools otherwise write the console's encoding.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    const auto decoder = consoleDecoder();
    return decoder->decode(bytes) + decoder->finish();
}

ToolRun runTool(const SystemCommand &command, const QByteArray &input = {})
{
    ToolRun run;
    const QString text = commandText(command);
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
#ifdef Q_OS_WIN
    if (!command.nativeArguments.isEmpty())
        process.setNativeArguments(command.nativeArguments);
#endif
    process.start();
    if (!process.waitForStarted(toolTimeoutMs)) {
        run.problem = QStringLiteral("%1 could not be started: %2").arg(text, process.errorString());
        process.kill();
        process.waitForFinished(1000);
        return run;
    }
    run.started = true;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        run.problem = QStringLiteral("%1 did not finish within %2 seconds and was stopped")
                          .arg(text, QString::number(toolTimeoutMs / 1000));
        return run;
    }
    run.bytes = process.readAllStandardOutput();
    run.output = decodeToolOutput(run.bytes);
    const QString errors = decodeToolOutput(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit) {
        run.problem = QStringLiteral("%1 crashed").arg(text);
    } else if (process.exitCode() != 0) {
        // The report goes on after the tool's words, so they lose a full stop of their own.
        QString words = errors.isEmpty() ? run.output.trimmed() : errors;
        while (words.endsWith(QLatin1Char('.')))
            words.chop(1);
        run.problem = words.isEmpty() ? QStringLiteral("%1 ended with exit status %2")
                                            .arg(text, QString::number(process.exitCode()))
                                      : QStringLiteral("%1 failed: %2").arg(text, words);
    }
    return run;
}

QString shownFolder(const QString &folder)
{
    return QDir::toNativeSeparators(folder);
}

ScheduleOutcome failed(const QString &problem)
{
    return {{}, problem, std::nullopt};
}

QString setFailure(const QString &folder, const QString &why)
{
    return QStringLiteral("Backups of %1 could not be scheduled: %2. Nothing was changed.")
        .arg(shownFolder(folder), why);
}

QString removeFailure(const QString &folder, const QString &why)
{
    return QStringLiteral("The schedule of the backups of %1 could not be removed: %2.")
        .arg(shownFolder(folder), why);
}

QString showFailure(const QString &folder, const QString &why)
{
    return QStringLiteral("The schedule of the backups of %1 cannot be told: %2.")
        .arg(shownFolder(folder), why);
}

ScheduleOutcome setDone(const Schedule &schedule, const QString &folder, const QString &where)
{
    return {QStringLiteral("Backups of %1 now run %2 (%3).")
                .arg(shownFolder(folder), describeSchedule(schedule), where),
            {},
            schedule};
}

ScheduleOutcome removeDone(const QString &folder, const QString &where)
{
    return {
        QStringLiteral("Backups of %1 are no longer scheduled (%2 removed).").arg(shownFolder(folder), where),
        {},
        std::nullopt};
}

ScheduleOutcome nothingToRemove(const QString &folder)
{
    return {QStringLiteral("No backups of %1 were scheduled; nothing was changed.").arg(shownFolder(folder)),
            {},
            std::nullopt};
}

ScheduleOutcome noSchedule(const QString &folder, const QString &note = {})
{
    QString report = QStringLiteral("No backups of %1 are scheduled.").arg(shownFolder(folder));
    if (!note.isEmpty())
        report += QStringLiteral(" (%1.)").arg(note);
    return {report, {}, std::nullopt};
}

ScheduleOutcome scheduled(const Schedule &schedule, const QString &folder, const QString &where)
{
    return {QStringLiteral("Backups of %1 run %2 (%3).")
                .arg(shownFolder(folder), describeSchedule(schedule), where),
            {},
            schedule};
}

// Why nothing can be scheduled with this program and folder, or an empty string.
QString setProblem(const QString &program, const QString &folder)
{
    if (const QString problem = scheduleProgramProblem(program); !problem.isEmpty())
        return problem;
    if (const QString problem = scheduleFolderProblem(folder); !problem.isEmpty())
        return problem;
    const QFileInfo programInfo(program);
    if (!programInfo.isFile() || !programInfo.isExecutable())
        return QStringLiteral("The program %1 is not a program file that can be run.")
            .arg(QDir::toNativeSeparators(program));
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("The folder %1 does not exist.").arg(shownFolder(folder));
    return {};
}

std::optional<QByteArray> readFile(const QString &path, QString &problem)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        problem =
            QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("%1 cannot be written: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    return {};
}

// Puts a file back as it was before: its earlier bytes, or no file.
void restoreFile(const QString &path, const std::optional<QByteArray> &before)
{
    if (before)
        writeFile(path, *before);
    else
        QFile::remove(path);
}

// ---- systemd user timer ----

SystemCommand systemctl(const QStringList &arguments)
{
    return {QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments, {}};
}

QString systemdDirectory()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/systemd/user");
}

struct SystemdPaths
{
    QString name;
    QString timer;
    QString service;
};

SystemdPaths systemdPaths(const QString &folder)
{
    const QString name = systemdUnitName(scheduleFolderId(folder));
    const QDir directory(systemdDirectory());
    return {name, directory.filePath(name + QStringLiteral(".timer")),
            directory.filePath(name + QStringLiteral(".service"))};
}

QString systemdWhere(const SystemdPaths &paths)
{
    return QStringLiteral("systemd user timer %1.timer").arg(paths.name);
}

ScheduleOutcome systemdSet(const Schedule &schedule, const QString &program, const QString &folder)
{
    if (const QString problem = systemdPathProblem(program, folder); !problem.isEmpty())
        return failed(problem);
    const SystemdPaths paths = systemdPaths(folder);
    if (!QDir().mkpath(systemdDirectory()))
        return failed(
            setFailure(folder, QStringLiteral("the folder %1 cannot be made").arg(systemdDirectory())));
    QString problem;
    const std::optional<QByteArray> oldTimer = readFile(paths.timer, problem);
    const std::optional<QByteArray> oldService = readFile(paths.service, problem);
    if (!problem.isEmpty())
        return failed(setFailure(folder, problem));
    const auto putBack = [&] {
        restoreFile(paths.service, oldService);
        restoreFile(paths.timer, oldTimer);
    };

    problem = writeFile(paths.service, systemdServiceText(program, folder).toUtf8());
    if (problem.isEmpty())
        problem =
            writeFile(paths.timer, systemdTimerText(schedule, folder, scheduleFolderId(folder)).toUtf8());
    if (!problem.isEmpty()) {
        putBack();
        return failed(setFailure(folder, problem));
    }
    const QString timer = paths.name + QStringLiteral(".timer");
    QList<QStringList> steps{{QStringLiteral("daemon-reload")},
                             {QStringLiteral("enable"), QStringLiteral("--now"), timer}};
    if (oldTimer) // a timer that was running goes by its new times from now on
        steps.append({QStringLiteral("restart"), timer});
    for (const QStringList &arguments : steps) {
        const ToolRun run = runTool(systemctl(arguments));
        if (!run.problem.isEmpty()) {
            putBack();
            runTool(systemctl({QStringLiteral("daemon-reload")}));
            return failed(setFailure(folder, run.problem));
        }
    }
    return setDone(schedule, folder, systemdWhere(paths));
}

ScheduleOutcome systemdRemove(const QString &folder)
{
    const SystemdPaths paths = systemdPaths(folder);
    if (!QFile::exists(paths.timer) && !QFile::exists(paths.service))
        return nothingToRemove(folder);
    const ToolRun disable = runTool(systemctl(
        {QStringLiteral("disable"), QStringLiteral("--now"), paths.name + QStringLiteral(".timer")}));
    if (!disable.problem.isEmpty())
        return failed(removeFailure(folder, disable.problem));
    for (const QString &path : {paths.timer, paths.service}) {
        QFile file(path);
        if (file.exists() && !file.remove())
            return failed(removeFailure(
                folder, QStringLiteral("%1 cannot be deleted: %2").arg(path, file.errorString())));
    }
    ScheduleOutcome outcome = removeDone(folder, systemdWhere(paths));
    if (const ToolRun reload = runTool(systemctl({QStringLiteral("daemon-reload")}));
        !reload.problem.isEmpty())
        outcome.report +=
            QStringLiteral(" The user's systemd manager has yet to forget it: %1.").arg(reload.problem);
    return outcome;
}

ScheduleOutcome systemdCurrent(const QString &folder)
{
    const SystemdPaths paths = systemdPaths(folder);
    QString problem;
    const std::optional<QByteArray> text = readFile(paths.timer, problem);
    if (!problem.isEmpty())
        return failed(showFailure(folder, problem));
    if (!text)
        return noSchedule(folder);
    const SystemdTimerRead read = readSystemdTimer(QString::fromUtf8(*text));
    if (!read.problem.isEmpty())
        return failed(showFailure(folder, QStringLiteral("in %1, %2").arg(paths.timer, read.problem)));
    if (read.folder != folder)
        return failed(showFailure(
            folder,
            QStringLiteral("%1 is the schedule of another folder, %2").arg(paths.timer, read.folder)));

    const ToolRun state =
        runTool(systemctl({QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("UnitFileState"),
                           QStringLiteral("-p"), QStringLiteral("ActiveState"), QStringLiteral("-p"),
                           QStringLiteral("NextElapseUSecRealtime"), paths.name + QStringLiteral(".timer")}));
    if (!state.problem.isEmpty()) {
        ScheduleOutcome outcome = scheduled(*read.schedule, folder, systemdWhere(paths));
        outcome.report += QStringLiteral(" Whether the timer is on cannot be asked: %1.").arg(state.problem);
        return outcome;
    }
    QMap<QString, QString> properties;
    for (const QString &line : state.output.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            properties.insert(line.left(equals), line.mid(equals + 1).trimmed());
    }
    const QString unitFileState = properties.value(QStringLiteral("UnitFileState"));
    const QString activeState = properties.value(QStringLiteral("ActiveState"));
    if (unitFileState != QLatin1String("enabled") || activeState != QLatin1String("active"))
        return {QStringLiteral("Backups of %1 are not scheduled: %2 is written for %3, but it is %4 and %5.")
                    .arg(shownFolder(folder), systemdWhere(paths), describeSchedule(*read.schedule),
                         unitFileState.isEmpty() ? QStringLiteral("not known") : unitFileState,
                         activeState.isEmpty() ? QStringLiteral("not known") : activeState),
                {},
                std::nullopt};
    QString where = systemdWhere(paths);
    if (const QString next = properties.value(QStringLiteral("NextElapseUSecRealtime")); !next.isEmpty())
        where += QStringLiteral(", next run %1").arg(next);
    return scheduled(*read.schedule, folder, where);
}

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
bool systemdUserManagerAnswers()
{
    return runTool(systemctl({QStringLiteral("show-environment")})).problem.isEmpty();
}
#endif

// ---- crontab ----

struct CrontabText
{
    QString text;
    QString problem;
};

enum class CrontabUse
{
    Read,
    Change
};

CrontabText readCrontab(CrontabUse use = CrontabUse::Read)
{
    const ToolRun run = runTool({QStringLiteral("crontab"), {QStringLiteral("-l")}, {}});
    if (run.problem.isEmpty()) {
        // Rewritten, bytes that are not text would come back as U+FFFD, in the operator's own lines too.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(run.bytes);
        if (use == CrontabUse::Change && utf8.hasError())
            return {
                {},
                QStringLiteral("the crontab holds bytes that are not valid UTF-8 text, which rewriting it "
                               "would change; it is left as it is (crontab -e shows them)")};
        return {text, {}};
    }
    // An operator without a crontab has an empty one.
    if (run.started && run.problem.contains(QLatin1String("no crontab for")))
        return {};
    return {{}, run.problem};
}

QString writeCrontab(const QString &text)
{
    const ToolRun run = runTool({QStringLiteral("crontab"), {QStringLiteral("-")}, {}}, text.toUtf8());
    return run.problem.isEmpty() ? QString() : run.problem;
}

QString cronWhere(const QString &folder)
{
    return QStringLiteral("entry zqbackup %1 of the crontab").arg(scheduleFolderId(folder));
}

// The crontab is read, changed and written back whole: two changes at once would each write back what
// it read, and one would be lost. The program's own changes wait for each other here.
class CrontabChange
{
public:
    CrontabChange()
    {
        const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                   .filePath(QStringLiteral("zqbackup/locks"));
        // Without a folder for the lock (no home folder, as cron may give) it goes on alone.
        if (!QDir().mkpath(folder))
            return;
        m_lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("crontab.lock")));
        if (!m_lock->tryLock(toolTimeoutMs * 2))
            m_problem =
                QStringLiteral("another change of the crontab by this program did not end within %1 seconds")
                    .arg(toolTimeoutMs * 2 / 1000);
    }
    QString problem() const { return m_problem; }

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_problem;
};

// An entry in the crontab does nothing until a cron daemon reads it: say so where none runs.
// Not "now run" nor "run" then: nothing runs the entry yet.
ScheduleOutcome cronOutcome(const Schedule &schedule, const QString &folder, bool set)
{
    const bool waiting = !cronDaemonRuns();
    ScheduleOutcome outcome{QStringLiteral("Backups of %1 %2 %3 (%4).")
                                .arg(shownFolder(folder),
                                     waiting ? QStringLiteral("are set to run")
                                     : set   ? QStringLiteral("now run")
                                             : QStringLiteral("run"),
                                     describeSchedule(schedule), cronWhere(folder)),
                            {},
                            schedule};
    if (waiting) {
        outcome.caveat =
            QStringLiteral("No cron daemon runs on this machine now: the entry runs only once one does.");
        outcome.report += QLatin1Char(' ') + outcome.caveat;
    }
    return outcome;
}

ScheduleOutcome cronSet(const Schedule &schedule, const QString &program, const QString &folder)
{
    if (const QString problem = crontabPathProblem(program, folder); !problem.isEmpty())
        return failed(problem);
    const CrontabChange change;
    if (!change.problem().isEmpty())
        return failed(setFailure(folder, change.problem()));
    const CrontabText crontab = readCrontab(CrontabUse::Change);
    if (!crontab.problem.isEmpty())
        return failed(setFailure(folder, crontab.problem));
    if (const QString problem = writeCrontab(crontabWithEntry(crontab.text, schedule, program, folder));
        !problem.isEmpty())
        return failed(setFailure(folder, problem));
    return cronOutcome(schedule, folder, true);
}

ScheduleOutcome cronRemove(const QString &folder)
{
    const CrontabChange change;
    if (!change.problem().isEmpty())
        return failed(removeFailure(folder, change.problem()));
    const CrontabText crontab = readCrontab(CrontabUse::Change);
    if (!crontab.problem.isEmpty())
        return failed(removeFailure(folder, crontab.problem));
    const QString without = crontabWithoutEntry(crontab.text, folder);
    if (without == crontab.text)
        return nothingToRemove(folder);
    if (const QString problem = writeCrontab(without); !problem.isEmpty())
        return failed(removeFailure(folder, problem));
    return removeDone(folder, cronWhere(folder));
}

ScheduleOutcome cronCurrent(const QString &folder)
{
    const CrontabText crontab = readCrontab();
    if (!crontab.problem.isEmpty())
        return failed(showFailure(folder, crontab.problem));
    const CrontabRead read = readCrontabEntry(crontab.text, folder);
    if (!read.found)
        return noSchedule(folder, read.problem);
    // An entry changed by hand still says what it does; only not in this program's terms.
    if (!read.schedule)
        return {QStringLiteral("Backups of %1 are in the crontab, but %2 (%3).")
                    .arg(shownFolder(folder), read.problem, cronWhere(folder)),
                {},
                std::nullopt};
    return cronOutcome(*read.schedule, folder, false);
}

// ---- launchd agent ----

struct LaunchdPaths
{
    QString label;
    QString plist;
    QString domain;
};

LaunchdPaths launchdPaths(const QString &folder)
{
    const QString label = launchdLabel(scheduleFolderId(folder));
    return {label,
            QDir::homePath() + QStringLiteral("/Library/LaunchAgents/") + label + QStringLiteral(".plist"),
            launchdUserDomain()};
}

SystemCommand launchctl(const QStringList &arguments)
{
    return {QStringLiteral("launchctl"), arguments, {}};
}

QString launchdWhere(const LaunchdPaths &paths)
{
    return QStringLiteral("launchd agent %1").arg(paths.label);
}

// Whether launchd has the agent loaded, or why that cannot be asked.
struct Loaded
{
    bool loaded = false;
    QString problem;
};

Loaded launchdLoaded(const LaunchdPaths &paths)
{
    if (paths.domain.isEmpty())
        return {false, QStringLiteral("there is no launchd on this system")};
    const ToolRun run =
        runTool(launchctl({QStringLiteral("print"), paths.domain + QLatin1Char('/') + paths.label}));
    if (!run.started)
        return {false, run.problem};
    return {run.problem.isEmpty(), {}};
}

ScheduleOutcome launchdSet(const Schedule &schedule, const QString &program, const QString &folder)
{
    const LaunchdPaths paths = launchdPaths(folder);
    const Loaded loaded = launchdLoaded(paths);
    if (!loaded.problem.isEmpty())
        return failed(setFailure(folder, loaded.problem));
    if (!QDir().mkpath(QFileInfo(paths.plist).path()))
        return failed(setFailure(
            folder, QStringLiteral("the folder %1 cannot be made").arg(QFileInfo(paths.plist).path())));
    QString problem;
    const std::optional<QByteArray> old = readFile(paths.plist, problem);
    if (!problem.isEmpty())
        return failed(setFailure(folder, problem));
    const SystemCommand bootstrap = launchctl({QStringLiteral("bootstrap"), paths.domain, paths.plist});
    if (loaded.loaded) {
        const ToolRun bootout =
            runTool(launchctl({QStringLiteral("bootout"), paths.domain + QLatin1Char('/') + paths.label}));
        if (!bootout.problem.isEmpty())
            return failed(setFailure(folder, bootout.problem));
    }
    problem = writeFile(paths.plist, launchdPlist(paths.label, schedule, program, folder).toUtf8());
    const ToolRun run = problem.isEmpty() ? runTool(bootstrap) : ToolRun{};
    if (!problem.isEmpty() || !run.problem.isEmpty()) {
        restoreFile(paths.plist, old);
        if (loaded.loaded)
            runTool(bootstrap);
        return failed(setFailure(folder, problem.isEmpty() ? run.problem : problem));
    }
    return setDone(schedule, folder, launchdWhere(paths));
}

ScheduleOutcome launchdRemove(const QString &folder)
{
    const LaunchdPaths paths = launchdPaths(folder);
    const Loaded loaded = launchdLoaded(paths);
    if (!loaded.problem.isEmpty())
        return failed(removeFailure(folder, loaded.problem));
    if (!loaded.loaded && !QFile::exists(paths.plist))
        return nothingToRemove(folder);
    if (loaded.loaded) {
        const ToolRun bootout =
            runTool(launchctl({QStringLiteral("bootout"), paths.domain + QLatin1Char('/') + paths.label}));
        if (!bootout.problem.isEmpty())
            return failed(removeFailure(folder, bootout.problem));
    }
    QFile file(paths.plist);
    if (file.exists() && !file.remove())
        return failed(removeFailure(
            folder, QStringLiteral("%1 cannot be deleted: %2").arg(paths.plist, file.errorString())));
    return removeDone(folder, launchdWhere(paths));
}

ScheduleOutcome launchdCurrent(const QString &folder)
{
    const LaunchdPaths paths = launchdPaths(folder);
    QString problem;
    const std::optional<QByteArray> text = readFile(paths.plist, problem);
    if (!problem.isEmpty())
        return failed(showFailure(folder, problem));
    if (!text)
        return noSchedule(folder);
    const LaunchdRead read = readLaunchdPlist(QString::fromUtf8(*text));
    if (!read.problem.isEmpty())
        return failed(showFailure(folder, QStringLiteral("in %1, %2").arg(paths.plist, read.problem)));
    if (read.folder != folder)
        return failed(showFailure(
            folder,
            QStringLiteral("%1 is the schedule of another folder, %2").arg(paths.plist, read.folder)));
    const Loaded loaded = launchdLoaded(paths);
    if (!loaded.problem.isEmpty())
        return failed(showFailure(folder, loaded.problem));
    if (!loaded.loaded)
        return {QStringLiteral(
                    "Backups of %1 are not scheduled: %2 is written for %3, but launchd has not loaded it.")
                    .arg(shownFolder(folder), launchdWhere(paths), describeSchedule(*read.schedule)),
                {},
                std::nullopt};
    return scheduled(*read.schedule, folder, launchdWhere(paths));
}

// ---- Windows Task Scheduler ----

QString schtasks()
{
    return schtasksProgram(qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows")));
}

QString taskWhere(const QString &folder)
{
    return QStringLiteral("scheduled task %1").arg(windowsTaskName(scheduleFolderId(folder)));
}

ScheduleOutcome taskSet(const Schedule &schedule, const QString &program, const QString &folder)
{
    const WindowsTaskRun taskRun = windowsTaskRun(program, folder);
    if (!taskRun.problem.isEmpty())
        return failed(taskRun.problem);
    const ToolRun run = runTool(
        schtasksCreate(schtasks(), schedule, windowsTaskName(scheduleFolderId(folder)), taskRun.commandLine));
    if (!run.problem.isEmpty())
        return failed(setFailure(folder, run.problem));
    return setDone(schedule, folder, taskWhere(folder));
}

ScheduleOutcome taskRemove(const QString &folder)
{
    const QString name = windowsTaskName(scheduleFolderId(folder));
    // schtasks says that there is no such task only in the system's language, and with the status it
    // gives every other failure; so a failed query is reported as no task, in schtasks' own words.
    const ToolRun query = runTool(schtasksQuery(schtasks(), name));
    if (!query.problem.isEmpty()) {
        ScheduleOutcome outcome = nothingToRemove(folder);
        outcome.report += QStringLiteral(" (%1.)").arg(query.problem);
        return outcome;
    }
    const ToolRun run = runTool(schtasksDelete(schtasks(), name));
    if (!run.problem.isEmpty())
        return failed(removeFailure(folder, run.problem));
    return removeDone(folder, taskWhere(folder));
}

ScheduleOutcome taskCurrent(const QString &folder)
{
    const ToolRun query = runTool(schtasksQuery(schtasks(), windowsTaskName(scheduleFolderId(folder))));
    if (!query.problem.isEmpty())
        return noSchedule(folder, query.problem);
    const WindowsTaskRead read = readWindowsTaskXml(query.output);
    if (!read.problem.isEmpty())
        return failed(showFailure(folder, QStringLiteral("in %1, %2").arg(taskWhere(folder), read.problem)));
    if (scheduleFolder(read.folder) != folder)
        return failed(showFailure(
            folder,
            QStringLiteral("%1 is the schedule of another folder, %2").arg(taskWhere(folder), read.folder)));
    if (!read.enabled)
        return {
            QStringLiteral("Backups of %1 are not scheduled: %2 is written for %3, but it is switched off.")
                .arg(shownFolder(folder), taskWhere(folder), describeSchedule(*read.schedule)),
            {},
            std::nullopt};
    return scheduled(*read.schedule, folder, taskWhere(folder));
}

QString noScheduler()
{
    return QStringLiteral("Backups cannot be scheduled here: this system has neither a systemd user manager "
                          "that answers nor crontab.");
}

} // namespace

SchedulerKind Scheduler::nativeKind()
{
#if defined(Q_OS_WIN)
    return SchedulerKind::TaskScheduler;
#elif defined(Q_OS_MACOS)
    return SchedulerKind::Launchd;
#else
    if (systemdUserManagerAnswers())
        return SchedulerKind::SystemdUser;
    if (!QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty())
        return SchedulerKind::Cron;
    return SchedulerKind::None;
#endif
}

Scheduler::Scheduler() : m_kind(nativeKind()), m_native(true) {}

Scheduler::Scheduler(SchedulerKind kind) : m_kind(kind) {}

namespace {

// The folder as the scheduler names it: where it is, whatever link or ".." led to it, so that one folder
// has one schedule; as given when it does not exist (or no longer does).
QString whereFolderIs(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return scheduleFolder(canonical.isEmpty() ? folder : canonical);
}

ScheduleOutcome setIn(SchedulerKind kind, const Schedule &schedule, const QString &program,
                      const QString &folder)
{
    switch (kind) {
    case SchedulerKind::SystemdUser:
        return systemdSet(schedule, program, folder);
    case SchedulerKind::Cron:
        return cronSet(schedule, program, folder);
    case SchedulerKind::Launchd:
        return launchdSet(schedule, program, folder);
    case SchedulerKind::TaskScheduler:
        return taskSet(schedule, program, folder);
    case SchedulerKind::None:
        break;
    }
    return failed(noScheduler());
}

ScheduleOutcome removeIn(SchedulerKind kind, const QString &folder)
{
    switch (kind) {
    case SchedulerKind::SystemdUser:
        return systemdRemove(folder);
    case SchedulerKind::Cron:
        return cronRemove(folder);
    case SchedulerKind::Launchd:
        return launchdRemove(folder);
    case SchedulerKind::TaskScheduler:
        return taskRemove(folder);
    case SchedulerKind::None:
        break;
    }
    return failed(noScheduler());
}

ScheduleOutcome currentIn(SchedulerKind kind, const QString &folder)
{
    switch (kind) {
    case SchedulerKind::SystemdUser:
        return systemdCurrent(folder);
    case SchedulerKind::Cron:
        return cronCurrent(folder);
    case SchedulerKind::Launchd:
        return launchdCurrent(folder);
    case SchedulerKind::TaskScheduler:
        return taskCurrent(folder);
    case SchedulerKind::None:
        break;
    }
    return failed(noScheduler());
}

// Adds what was done about the folder's schedule in the other scheduler to what was done in this one.
void addOther(ScheduleOutcome &outcome, const ScheduleOutcome &other)
{
    const QString said = other.problem.isEmpty() ? other.report : other.problem;
    outcome.report += (outcome.report.isEmpty() ? QString() : QStringLiteral(" ")) + said;
}

} // namespace

std::optional<SchedulerKind> Scheduler::otherKind() const
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Which of the two answers can change from one session to the next (a user systemd manager is
    // reached from the desktop, not over su): a schedule kept by the other one is still the folder's.
    if (!m_native)
        return std::nullopt;
    if (m_kind == SchedulerKind::SystemdUser &&
        !QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty())
        return SchedulerKind::Cron;
    if (m_kind == SchedulerKind::Cron)
        return SchedulerKind::SystemdUser;
#endif
    return std::nullopt;
}

ScheduleOutcome Scheduler::set(const Schedule &schedule, const QString &program, const QString &folder) const
{
    if (const QString problem = setProblem(program, folder); !problem.isEmpty())
        return failed(problem);
    const QString where = whereFolderIs(folder);
    ScheduleOutcome outcome = setIn(m_kind, schedule, program, where);
    // One schedule per folder: one left in the other scheduler goes.
    if (const std::optional<SchedulerKind> other = otherKind(); other && outcome.problem.isEmpty()) {
        if (currentIn(*other, where).schedule) {
            const ScheduleOutcome removed = removeIn(*other, where);
            // Said as what it is, a replacement: "no longer scheduled" would read as if nothing were.
            if (removed.problem.isEmpty())
                outcome.report +=
                    QStringLiteral(" It replaces the schedule the %1 kept for this folder, which "
                                   "is removed.")
                        .arg(*other == SchedulerKind::Cron ? QStringLiteral("crontab")
                                                           : QStringLiteral("systemd user timers"));
            else
                addOther(outcome, removed);
        }
    }
    return outcome;
}

ScheduleOutcome Scheduler::remove(const QString &folder) const
{
    if (const QString problem = scheduleFolderProblem(folder); !problem.isEmpty())
        return failed(problem);
    const QString where = whereFolderIs(folder);
    ScheduleOutcome outcome = removeIn(m_kind, where);
    if (const std::optional<SchedulerKind> other = otherKind()) {
        if (currentIn(*other, where).schedule) {
            const ScheduleOutcome removed = removeIn(*other, where);
            if (outcome.problem.isEmpty() && !outcome.schedule && !removed.problem.isEmpty())
                outcome = {{}, removed.problem, std::nullopt};
            else
                addOther(outcome, removed);
        }
    }
    return outcome;
}

ScheduleOutcome Scheduler::current(const QString &folder) const
{
    if (const QString problem = scheduleFolderProblem(folder); !problem.isEmpty())
        return failed(problem);
    const QString where = whereFolderIs(folder);
    ScheduleOutcome outcome = currentIn(m_kind, where);
    if (const std::optional<SchedulerKind> other = otherKind()) {
        const ScheduleOutcome elsewhere = currentIn(*other, where);
        if (elsewhere.schedule && !outcome.schedule)
            return elsewhere;
        if (elsewhere.schedule)
            outcome.report +=
                QStringLiteral(" An earlier schedule of this folder is kept too: ") + elsewhere.report;
    }
    return outcome;
}
