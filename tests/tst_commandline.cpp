// The command line: which arguments open the window and which run without one, what they ask for, the
// exit statuses, and real runs of the program without a display in temporary folders: output and error
// output passed through, the run's log, --folder, network mode, and the end of the script's tree when
// the program is asked to end.
#include "app/commandline.h"
#include "crontabkeeper.h"
#include "processes.h"
#include "running/scriptrun.h"
#include "schedule/scheduleplatform.h"
#include "schedule/scheduler.h"
#include "testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <QDBusConnection>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

#ifdef Q_OS_UNIX
// The built program, run as an operator's cron job or terminal would: no display, its settings and
// logs under a home of its own.
struct ProgramRun
{
    int status = -1;
    QByteArray output;
    QByteArray errors;
    bool finished = false;
};

class Program
{
public:
    Program()
    {
        QVERIFY(m_home.isValid());
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME",
                                 "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"})
            m_environment.remove(QString::fromLatin1(name));
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
    }

    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }

    QString logFolder() const { return m_home.filePath(QStringLiteral(".local/share/zqbackup/logs")); }

    void storeNetworkMode(bool network) const
    {
        QSettings settings(m_home.filePath(QStringLiteral(".config/zelquin.com/ZQbackup.conf")),
                           QSettings::IniFormat);
        settings.setValue(settingsstore::path(settingsstore::networkModeKey), network);
    }

    void start(QProcess &process, const QStringList &arguments, const QString &folder) const
    {
        process.setProcessEnvironment(m_environment);
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral(ZQ_PROGRAM), arguments);
    }

    ProgramRun run(const QStringList &arguments, const QString &folder,
                   const std::function<void()> &inChild = {}) const
    {
        QProcess process;
        if (inChild)
            process.setChildProcessModifier(inChild);
        start(process, arguments, folder);
        return finish(process);
    }

    // Arguments that a QString cannot carry, bytes that are not text, made by the shell.
    ProgramRun runInShell(const QByteArray &command, const QString &folder) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QString::fromLatin1(command), QStringLiteral(ZQ_PROGRAM)});
        return finish(process);
    }

    static ProgramRun finish(QProcess &process)
    {
        ProgramRun result;
        result.finished = process.waitForFinished(30000);
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.output = process.readAllStandardOutput();
        result.errors = process.readAllStandardError();
        return result;
    }

    QStringList logs() const
    {
        return QDir(logFolder()).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
};

void writeScript(const QString &folder, const QString &name, const QByteArray &text)
{
    QFile file(QDir(folder).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The desktop's notification service, as far as the program sees it, on a session bus of the test's
// own: it keeps what it is told.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList told;

public slots:
    uint Notify(const QString &application, uint, const QString &, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &hints, int)
    {
        told << QStringLiteral("%1: %2: %3 (urgency %4)")
                    .arg(application, summary, body,
                         QString::number(hints.value(QStringLiteral("urgency")).toInt()));
        return uint(told.size());
    }
};

// A session bus of its own, for as long as it lives.
class SessionBus
{
public:
    SessionBus()
    {
        m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~SessionBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("test"));
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
#endif

} // namespace

class tst_commandline : public QObject
{
    Q_OBJECT

private slots:
    void onlyWindowOptionsOpenTheWindow_data();
    void onlyWindowOptionsOpenTheWindow();
    void folderValueIsJoinedForTheWindow_data();
    void folderValueIsJoinedForTheWindow();
    void argumentsSayWhatIsAsked_data();
    void argumentsSayWhatIsAsked();
    void exitStatusIsTheScriptsOwnOr128PlusTheSignal_data();
    void exitStatusIsTheScriptsOwnOr128PlusTheSignal();
#ifdef Q_OS_UNIX
    void runWithoutDisplayPassesOutputThroughAndEndsWithTheScriptsStatus_data();
    void runWithoutDisplayPassesOutputThroughAndEndsWithTheScriptsStatus();
    void folderOptionNamesWhereTheScriptsAre();
    void networkModeRunsTheNetworkBackupAndRefusesRestore();
    void secondRunInTheFolderIsRefusedWithStatus75();
    void askedToEndTheProgramEndsTheScriptsTreeAnd128PlusTheSignal_data();
    void askedToEndTheProgramEndsTheScriptsTreeAnd128PlusTheSignal();
    void askedToEndWhileItsReaderDoesNotReadTheProgramStillEnds();
    void fileSizeLimitFailsTheLogNotTheRun();
    void closedStandardStreamsReachNoFileOfTheProgram();
    void helpVersionAndUnknownOptionsNeedNoDisplay_data();
    void helpVersionAndUnknownOptionsNeedNoDisplay();
    void scheduleIsSetShownAndRemovedInTheSystemsScheduler();
    void scheduleThatIsNoScheduleIsRefused();
    void failedScheduledRunTellsTheDesktop_data();
    void failedScheduledRunTellsTheDesktop();
#endif
};

void tst_commandline::onlyWindowOptionsOpenTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("window");

    QTest::newRow("nothing") << QStringList{} << true;
    QTest::newRow("folder") << QStringList{"--folder", "/srv/scripts"} << true;
    QTest::newRow("folder with =") << QStringList{"--folder=/srv/scripts"} << true;
    QTest::newRow("Qt's style, one dash") << QStringList{"-style", "fusion"} << true;
    QTest::newRow("Qt's style, two dashes, =") << QStringList{"--style=fusion"} << true;
    QTest::newRow("Qt's platform and reverse")
        << QStringList{"-platform", "offscreen", "-reverse", "--folder", "x"} << true;
    // The value of a window option is never read as an option of the program's own.
    QTest::newRow("a title that looks like an option") << QStringList{"-qwindowtitle", "--backup"} << true;
    QTest::newRow("backup") << QStringList{"--backup"} << false;
    QTest::newRow("backup after Qt's option") << QStringList{"-style", "fusion", "--backup"} << false;
    QTest::newRow("restore") << QStringList{"--restore", "--folder", "x"} << false;
    QTest::newRow("schedule") << QStringList{"--schedule", "show"} << false;
    QTest::newRow("help") << QStringList{"--help"} << false;
    QTest::newRow("short help") << QStringList{"-h"} << false;
    QTest::newRow("version") << QStringList{"--version"} << false;
    // Said to be unknown without a window, so a machine without a display hears why too.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << false;
    QTest::newRow("stray argument") << QStringList{"backup"} << false;
    QTest::newRow("folder without its folder") << QStringList{"--folder"} << false;
}

void tst_commandline::onlyWindowOptionsOpenTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, window);
    QCOMPARE(opensWindow(QStringList{"zqbackup"} + arguments), window);
}

void tst_commandline::folderValueIsJoinedForTheWindow_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArrayList>("joined");
    QTest::newRow("a folder named like Qt's option")
        << QByteArrayList{"zqbackup", "--folder", "-title", "-style", "fusion"}
        << QByteArrayList{"zqbackup", "--folder=-title", "-style", "fusion"};
    QTest::newRow("bytes that are not text stay") << QByteArrayList{"zqbackup", "--folder", "caf\xE9"}
                                                  << QByteArrayList{"zqbackup", "--folder=caf\xE9"};
    QTest::newRow("joined already") << QByteArrayList{"zqbackup", "--folder=x"}
                                    << QByteArrayList{"zqbackup", "--folder=x"};
    QTest::newRow("without its folder")
        << QByteArrayList{"zqbackup", "--folder"} << QByteArrayList{"zqbackup", "--folder"};
}

void tst_commandline::folderValueIsJoinedForTheWindow()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArrayList, joined);
    QCOMPARE(joinFolderValues(arguments), joined);
    // What the window's parser then reads.
    QStringList decoded;
    for (const QByteArray &argument : std::as_const(joined))
        decoded << QString::fromLocal8Bit(argument);
    if (arguments.size() > 2 && arguments[2] == "-title")
        QCOMPARE(parseCommandLine(decoded).folder, QStringLiteral("-title"));
}

void tst_commandline::argumentsSayWhatIsAsked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<QString>("problem");

    using A = CommandLine::Action;
    const QString none;
    QTest::newRow("window") << QStringList{} << A::Window << none << none << false << none;
    QTest::newRow("window in a folder")
        << QStringList{"--folder", "/srv/a b"} << A::Window << "/srv/a b" << none << false << none;
    QTest::newRow("backup") << QStringList{"--backup"} << A::Backup << none << none << false << none;
    QTest::newRow("scheduled backup in a folder") << QStringList{"--backup", "--scheduled", "--folder=/srv"}
                                                  << A::Backup << "/srv" << none << true << none;
    QTest::newRow("restore") << QStringList{"--restore"} << A::Restore << none << none << false << none;
    QTest::newRow("a folder named like Qt's option")
        << QStringList{"--backup", "--folder", "-title"} << A::Backup << "-title" << none << false << none;
    // Qt's options for a window are no unknown options of the program's own.
    QTest::newRow("Qt's options beside backup")
        << QStringList{"-platform", "offscreen", "--backup", "-reverse"} << A::Backup << none << none << false
        << none;
    QTest::newRow("schedule") << QStringList{"--schedule", " weekly mon,thu 21:05 "} << A::Schedule << none
                              << "weekly mon,thu 21:05" << false << none;
    QTest::newRow("help") << QStringList{"--help"} << A::Help << none << none << false << none;
    QTest::newRow("version") << QStringList{"-v"} << A::Version << none << none << false << none;
    QTest::newRow("two actions") << QStringList{"--backup", "--restore"} << A::Window << none << none << false
                                 << "Give one of --backup, --restore and --schedule at a time.";
    QTest::newRow("scheduled without backup") << QStringList{"--restore", "--scheduled"} << A::Restore << none
                                              << none << true << "--scheduled goes with --backup only.";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << A::Window << none << none << false
                                    << "Unknown option 'bogus'.";
    QTest::newRow("folder without a folder") << QStringList{"--backup", "--folder"} << A::Window << none
                                             << none << false << "Missing value after '--folder'.";
    QTest::newRow("empty folder") << QStringList{"--backup", "--folder="} << A::Window << none << none
                                  << false << "--folder needs the folder that holds the scripts.";
    QTest::newRow("stray argument") << QStringList{"--backup", "now"} << A::Window << none << none << false
                                    << "Unexpected argument: now.";
}

void tst_commandline::argumentsSayWhatIsAsked()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, folder);
    QFETCH(QString, schedule);
    QFETCH(bool, scheduled);
    QFETCH(QString, problem);

    const CommandLine parsed = parseCommandLine(QStringList{"zqbackup"} + arguments);
    QCOMPARE(parsed.problem, problem);
    if (!problem.isEmpty() && parsed.action == CommandLine::Action::Window)
        return; // nothing else is read from a command line that cannot be carried out
    QCOMPARE(parsed.action, action);
    QCOMPARE(parsed.folder, folder);
    QCOMPARE(parsed.schedule, schedule);
    QCOMPARE(parsed.scheduled, scheduled);
}

void tst_commandline::exitStatusIsTheScriptsOwnOr128PlusTheSignal_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<int>("status");
    QTest::newRow("completed") << int(RunEnd::Kind::Completed) << 0 << 0;
    QTest::newRow("failed") << int(RunEnd::Kind::Failed) << 3 << 3;
    QTest::newRow("failed, status 255") << int(RunEnd::Kind::Failed) << 255 << 255;
#ifndef Q_OS_WIN
    QTest::newRow("killed by SIGKILL") << int(RunEnd::Kind::Crashed) << 9 << 137;
    QTest::newRow("crashed by SIGSEGV") << int(RunEnd::Kind::Crashed) << 11 << 139;
#endif
    QTest::newRow("stopped") << int(RunEnd::Kind::Stopped) << 0 << 143;
}

void tst_commandline::exitStatusIsTheScriptsOwnOr128PlusTheSignal()
{
    QFETCH(int, kind);
    QFETCH(int, exitStatus);
    QFETCH(int, status);
    RunEnd end;
    end.kind = RunEnd::Kind(kind);
    end.exitStatus = exitStatus;
    QCOMPARE(exitStatusOf(end), status);
}

#ifdef Q_OS_UNIX
void tst_commandline::runWithoutDisplayPassesOutputThroughAndEndsWithTheScriptsStatus_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("errors"); // a pattern
    QTest::addColumn<QString>("result"); // the log's last line, or none when no log is written

    // Bytes that are not valid text pass through as they are.
    QTest::newRow("completed, quiet")
        << QByteArray("printf 'copied \\303\\251t\\303\\251 \\351\\n'; echo 'a warning' >&2; exit 0") << 0
        << QByteArray("copied \xC3\xA9t\xC3\xA9 \xE9\n") << "^a warning\\n$"
        << "Result: completed (exit status 0)";
    QTest::newRow("failed with status 3")
        << QByteArray("echo copying; echo 'disk X: not found' >&2; exit 3") << 3 << QByteArray("copying\n")
        << "^disk X: not found\\nzqbackup: backup.bat failed: it ended with exit status 3\\. The whole run "
           "is in the log .*_backup\\.bat\\.log\\n$"
        << "Result: failed with exit status 3";
    QTest::newRow("killed by a signal")
        << QByteArray("echo started; kill -9 $$") << 137 << QByteArray("started\n")
        << "^zqbackup: backup.bat failed: it crashed or was killed before it could finish\\."
        << "";
    // Logged all the same, so that the window's greeting can tell it.
    QTest::newRow("missing script") << QByteArray() << 127 << QByteArray()
                                    << "^zqbackup: backup.bat could not be started: there is no such file in "
                                    << "Result: could not be started: there is no such file in ";
}

void tst_commandline::runWithoutDisplayPassesOutputThroughAndEndsWithTheScriptsStatus()
{
    QFETCH(QByteArray, script);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QFETCH(QString, errors);
    QFETCH(QString, result);

    QTemporaryDir folder;
    if (!script.isEmpty())
        writeScript(folder.path(), "backup.bat", script);
    Program program;
    const ProgramRun run = program.run({"--backup"}, folder.path());
    QVERIFY(run.finished);
    QCOMPARE(run.status, status);
    QCOMPARE(run.output, output);
    QVERIFY2(QRegularExpression(errors).match(QString::fromUtf8(run.errors)).hasMatch(),
             run.errors.constData());

    const QStringList logs = program.logs();
    if (result.isNull()) {
        QVERIFY(logs.isEmpty());
        return;
    }
    QCOMPARE(logs.size(), 1);
    const QByteArray log = readFile(QDir(program.logFolder()).filePath(logs.first()));
    QVERIFY2(log.startsWith("Script: backup.bat\nFolder: " + QDir(folder.path()).canonicalPath().toUtf8()) ||
                 log.startsWith("Script: backup.bat\nFolder: " + folder.path().toUtf8()),
             log.left(200).constData());
    // The log keeps the bytes as the script wrote them, and says where the run came from.
    QVERIFY2(log.contains("\nRun from: the command line\n\n" + output), log.constData());
    if (!result.isEmpty())
        QVERIFY2(log.contains('\n' + result.toUtf8()), log.right(200).constData());
}

void tst_commandline::folderOptionNamesWhereTheScriptsAre()
{
    QTemporaryDir scripts;
    QTemporaryDir elsewhere;
    writeScript(scripts.path(), "backup.bat", "pwd; exit 0");
    writeScript(elsewhere.path(), "backup.bat", "echo the wrong folder; exit 9");
    Program program;
    const ProgramRun run = program.run({"--backup", "--folder", scripts.path()}, elsewhere.path());
    QVERIFY(run.finished);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.output, QDir(scripts.path()).canonicalPath().toUtf8() + '\n');

    // Nothing is run where the folder cannot be entered, and the reason is said.
    const auto refused = [&](const QString &folder, const QByteArray &why) {
        const ProgramRun run = program.run({"--backup", "--folder", folder}, elsewhere.path());
        QCOMPARE(run.status, 127);
        QVERIFY2(run.errors.contains("Nothing was run: " + why), run.errors.constData());
    };
    refused(scripts.filePath("gone"), "the folder " + scripts.filePath("gone").toUtf8() + " does not exist.");
    refused(scripts.filePath("backup.bat"), scripts.filePath("backup.bat").toUtf8() + " is not a folder.");
    if (!testsupport::runningAsRoot()) {
        // Out of reach is not gone.
        const QString locked = elsewhere.filePath("locked");
        QVERIFY(QDir().mkpath(locked + "/inner"));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
        refused(locked + "/inner", "the folder " + locked.toUtf8() + "/inner cannot be reached: the folder " +
                                       locked.toUtf8() + " may not be entered (permission denied).");
        refused(locked, "the folder " + locked.toUtf8() + " may not be entered (permission denied).");
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
    }

    // A name whose bytes are not text reaches the program as U+FFFD, the name of another folder here.
    QVERIFY(QDir(elsewhere.path()).mkdir(QString::fromUtf8("caf\uFFFD")));
    writeScript(elsewhere.filePath(QString::fromUtf8("caf\uFFFD")), "backup.bat", "echo the wrong folder");
    QVERIFY(::mkdir(QFile::encodeName(elsewhere.path()) + "/caf\xE9", 0700) == 0);
    const ProgramRun notText =
        program.runInShell("exec \"$0\" --backup --folder \"$(printf 'caf\\351')\"", elsewhere.path());
    QCOMPARE(notText.status, 127);
    QCOMPARE(notText.output, QByteArray());
    QVERIFY2(notText.errors.contains("holds bytes that are not valid text"), notText.errors.constData());
}

void tst_commandline::networkModeRunsTheNetworkBackupAndRefusesRestore()
{
    QTemporaryDir folder;
    for (const char *name : {"backup.bat", "restore.bat", "networkbackup.bat", "networkrestore.bat"})
        writeScript(folder.path(), name, QByteArray("echo ") + name);
    Program program;
    program.storeNetworkMode(true);
    const ProgramRun backup = program.run({"--backup"}, folder.path());
    QCOMPARE(backup.status, 0);
    QCOMPARE(backup.output, QByteArray("networkbackup.bat\n"));

    const ProgramRun restore = program.run({"--restore"}, folder.path());
    QCOMPARE(restore.status, 2);
    QCOMPARE(restore.output, QByteArray());
    QVERIFY2(restore.errors.contains("Restore is not run in network mode"), restore.errors.constData());

    program.storeNetworkMode(false);
    QCOMPARE(program.run({"--restore"}, folder.path()).output, QByteArray("restore.bat\n"));
}

void tst_commandline::secondRunInTheFolderIsRefusedWithStatus75()
{
    QTemporaryDir folder;
    writeScript(folder.path(), "backup.bat", "echo run >> runs.txt; while [ ! -e go ]; do sleep 0.05; done");
    writeScript(folder.path(), "restore.bat", "echo restore >> runs.txt");
    Program program;
    QProcess first;
    program.start(first, {"--backup"}, folder.path());
    QTRY_COMPARE(readFile(QDir(folder.path()).filePath("runs.txt")), QByteArray("run\n"));

    // Another command line, for any script of the folder, is refused at once and says what runs.
    for (const char *action : {"--backup", "--restore"}) {
        const ProgramRun second = program.run({action}, folder.path());
        QCOMPARE(second.status, 75);
        QVERIFY2(QRegularExpression("^zqbackup: (backup|restore)\\.bat is not started: backup\\.bat has been "
                                    "running from the command line since [0-9:]+ \\(process [0-9]+\\)\\.\\n$")
                     .match(QString::fromUtf8(second.errors))
                     .hasMatch(),
                 second.errors.constData());
    }
    QCOMPARE(readFile(QDir(folder.path()).filePath("runs.txt")), QByteArray("run\n"));

    writeScript(folder.path(), "go", "");
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitCode(), 0);
    // Free again once the run has ended.
    QCOMPARE(program.run({"--restore"}, folder.path()).status, 0);

    // A scheduled run is named as the schedule's.
    QVERIFY(QFile::remove(QDir(folder.path()).filePath("go")));
    QVERIFY(QFile::remove(QDir(folder.path()).filePath("runs.txt")));
    QProcess scheduled;
    program.start(scheduled, {"--backup", "--scheduled"}, folder.path());
    QTRY_COMPARE(readFile(QDir(folder.path()).filePath("runs.txt")), QByteArray("run\n"));
    const ProgramRun byHand = program.run({"--backup"}, folder.path());
    writeScript(folder.path(), "go", "");
    QVERIFY(scheduled.waitForFinished(20000));
    QCOMPARE(byHand.status, 75);
    QVERIFY2(byHand.errors.contains("backup.bat has been running from the schedule since "),
             byHand.errors.constData());
}

void tst_commandline::askedToEndTheProgramEndsTheScriptsTreeAnd128PlusTheSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("script");
    // Here the script and its child both ignore the polite request: the forceful one follows after the
    // stop grace.
    QTest::newRow("SIGTERM, ignored by the script")
        << int(SIGTERM)
        << QByteArray(
               "trap '' TERM INT HUP; sh -c 'trap \"\" TERM INT HUP; sleep 300' & echo $! > child.pid; "
               "echo started; wait");
    QTest::newRow("SIGINT") << int(SIGINT)
                            << QByteArray("sleep 300 & echo $! > child.pid; echo started; wait");
    QTest::newRow("SIGHUP") << int(SIGHUP)
                            << QByteArray("sleep 300 & echo $! > child.pid; echo started; wait");
}

void tst_commandline::askedToEndTheProgramEndsTheScriptsTreeAnd128PlusTheSignal()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, script);
    QTemporaryDir folder;
    writeScript(folder.path(), "backup.bat", script);
    Program program;
    QProcess process;
    program.start(process, {"--backup"}, folder.path());
    QVERIFY(process.waitForReadyRead(10000));
    QTRY_VERIFY(QFile::exists(QDir(folder.path()).filePath("child.pid")));
    const pid_t child = pid_t(readFile(QDir(folder.path()).filePath("child.pid")).trimmed().toLongLong());
    QVERIFY(child > 0);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);
    QTRY_VERIFY2(testsupport::processGone(child), "a program the script started outlived the program");
    // A reader that reads hears why, and how the run ended.
    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(
        errors.startsWith(QStringLiteral("zqbackup: asked to end (signal %1): backup.bat is stopped, with "
                                         "every program it started.\nzqbackup: backup.bat was stopped.")
                              .arg(signal)
                              .toUtf8()),
        errors.constData());
}

void tst_commandline::askedToEndWhileItsReaderDoesNotReadTheProgramStillEnds()
{
    QTemporaryDir folder;
    writeScript(folder.path(), "backup.bat", "echo $$ > script.pid; yes 'a line of the flood'");
    // A reader that has the output open and never reads it: the program's writes are held up.
    const QByteArray fifo = QFile::encodeName(folder.filePath("reader"));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });
    Program program;
    QProcess process;
    process.setStandardOutputFile(QFile::decodeName(fifo));
    program.start(process, {"--backup"}, folder.path());
    QTRY_VERIFY(!readFile(QDir(folder.path()).filePath("script.pid")).isEmpty() &&
                readFile(QDir(folder.path()).filePath("script.pid")) != "<missing>");
    const pid_t script = pid_t(readFile(QDir(folder.path()).filePath("script.pid")).trimmed().toLongLong());
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY2(process.waitForFinished(20000), "the program did not end while its output was held up");
    QCOMPARE(process.exitCode(), 128 + SIGTERM);
    QTRY_VERIFY2(testsupport::processGone(script), "the script outlived the program");
}

void tst_commandline::fileSizeLimitFailsTheLogNotTheRun()
{
    QTemporaryDir folder;
    writeScript(folder.path(), "backup.bat",
                "echo first; head -c 300000 /dev/zero | tr '\\0' x; echo; echo done > marker; echo last");
    Program program;
    // As ulimit -f or LimitFSIZE= would set it: the log reaches the limit long before the run ends.
    const ProgramRun run = program.run({"--backup"}, folder.path(), [] {
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    QCOMPARE(run.status, 0);
    QVERIFY2(QFile::exists(QDir(folder.path()).filePath("marker")), "the run was cut short");
    QCOMPARE(run.output.size(), qsizetype(6 + 300000 + 1 + 5));
    QVERIFY2(run.errors.contains(qt_error_string(EFBIG).toUtf8()), run.errors.constData());

    // The output passed on to a file that reaches the limit: said, and the run goes on all the same.
    QFile::remove(QDir(folder.path()).filePath("marker"));
    QProcess toFile;
    toFile.setStandardOutputFile(QDir(folder.path()).filePath("passed on"));
    toFile.setChildProcessModifier([] {
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    program.start(toFile, {"--backup"}, folder.path());
    const ProgramRun cut = Program::finish(toFile);
    QCOMPARE(cut.status, 0);
    QVERIFY2(QFile::exists(QDir(folder.path()).filePath("marker")), "the run was cut short");
    QVERIFY2(cut.errors.contains("zqbackup: the output cannot be passed on any further (" +
                                 qt_error_string(EFBIG).toUtf8() +
                                 "); the run goes on, and its log keeps what it can.\n"),
             cut.errors.constData());
}

void tst_commandline::closedStandardStreamsReachNoFileOfTheProgram()
{
    QTemporaryDir folder;
    writeScript(folder.path(), "backup.bat", "echo begin; echo warning >&2; exit 0");
    Program program;
    // Started with all three closed, as some daemons and careless crontabs start programs.
    const ProgramRun run = program.runInShell("exec \"$0\" --backup <&- >&- 2>&-", folder.path());
    QCOMPARE(run.status, 0);
    const QStringList logs = program.logs();
    QCOMPARE(logs.size(), 1);
    QVERIFY(readFile(QDir(program.logFolder()).filePath(logs.first())).contains("begin\nwarning\n"));
    // The output went nowhere, not into the folder's lock, which says who holds it.
    const QDir locks(QDir(program.logFolder()).filePath("../locks"));
    const QStringList lockFiles = locks.entryList(QDir::Files);
    QVERIFY(!lockFiles.isEmpty());
    for (const QString &lock : lockFiles) {
        const QByteArray text = readFile(locks.filePath(lock));
        QVERIFY2(!text.contains("begin") && !text.contains("warning"), text.constData());
    }
}

void tst_commandline::helpVersionAndUnknownOptionsNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errors");
    QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("zqbackup 1.0\n") << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << QByteArray()
                                    << QByteArray("zqbackup: Unknown option 'bogus'. See zqbackup --help.\n");
    QTest::newRow("two actions") << QStringList{"--backup", "--restore"} << 2 << QByteArray()
                                 << QByteArray(
                                        "zqbackup: Give one of --backup, --restore and --schedule at a "
                                        "time. See zqbackup --help.\n");
    QTest::newRow("folder without its folder")
        << QStringList{"--folder"} << 2 << QByteArray()
        << QByteArray("zqbackup: Missing value after '--folder'. See zqbackup --help.\n");
    // Said, where Qt would abort with a core dump.
#ifndef Q_OS_DARWIN
    QTest::newRow("window without a display")
        << QStringList{} << 1 << QByteArray()
        << QByteArray(
               "zqbackup: the window needs a display, and there is none (neither DISPLAY nor "
               "WAYLAND_DISPLAY is set). Without a window: zqbackup --backup, --restore or --schedule; "
               "see zqbackup --help.\n");
#endif
}

void tst_commandline::helpVersionAndUnknownOptionsNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errors);
    QTemporaryDir folder;
    Program program;
    const ProgramRun run = program.run(arguments, folder.path());
    QCOMPARE(run.status, status);
    QCOMPARE(run.output, output);
    QCOMPARE(run.errors, errors);

    const ProgramRun help = program.run({"--help"}, folder.path());
    QCOMPARE(help.status, 0);
    for (const char *option : {"--backup", "--restore", "--folder <dir>", "--schedule <when>", "--version"})
        QVERIFY2(help.output.contains(option), help.output.constData());

    // An answer that cannot be written is no answer: said, and the status says so.
    if (QFile::exists("/dev/full") && arguments == QStringList{"--version"}) {
        const ProgramRun full = program.runInShell("exec \"$0\" --version > /dev/full", folder.path());
        QCOMPARE(full.status, 1);
        QCOMPARE(full.errors,
                 "zqbackup: the answer could not be written (" + qt_error_string(ENOSPC).toUtf8() + ").\n");
    }
}

void tst_commandline::scheduleIsSetShownAndRemovedInTheSystemsScheduler()
{
    if (Scheduler::nativeKind() != SchedulerKind::Cron)
        QSKIP("the round trip runs where the operator's crontab keeps the schedule; the schedule tests try "
              "each scheduler on its own");
    const testsupport::CrontabKeeper keeper;
    QVERIFY2(keeper.known(), qPrintable(keeper.problem()));
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).absolutePath();
    Program program;

    ProgramRun run = program.run({"--schedule", "show"}, path);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.output, "No backups of " + path.toUtf8() + " are scheduled.\n");

    run = program.run({"--schedule", "weekly mon,thu 21:05", "--folder", path}, QDir::tempPath());
    QCOMPARE(run.status, 0);
    QVERIFY2(run.output.startsWith("Backups of " + path.toUtf8() +
                                   (cronDaemonRuns() ? " now run" : " are set to run") +
                                   " every Monday and Thursday at 21:05"),
             run.output.constData());
    // The program that runs is this one, by its full path, with the folder it was given.
    const QString entry = testsupport::crontabNow();
    QVERIFY2(entry.contains(QStringLiteral("5 21 * * 1,4 ")) &&
                 entry.contains(QStringLiteral("'%1' --backup --scheduled --folder '%2'")
                                    .arg(QFileInfo(QStringLiteral(ZQ_PROGRAM)).canonicalFilePath(), path)),
             qPrintable(entry));

    run = program.run({"--schedule", "show"}, path);
    QVERIFY2(run.output.startsWith("Backups of " + path.toUtf8() +
                                   (cronDaemonRuns() ? " run" : " are set to run") +
                                   " every Monday and Thursday at 21:05"),
             run.output.constData());
    // Moved away, or not mounted: the schedule stays, and show says what becomes of its runs.
    QVERIFY(QDir().rename(path, path + "-moved"));
    run = program.run({"--schedule", "show", "--folder", path}, QDir::tempPath());
    QVERIFY(QDir().rename(path + "-moved", path));
    QVERIFY2(run.output.endsWith(" Each run fails now, and says so: the folder " + path.toUtf8() +
                                 " does not exist.\n"),
             run.output.constData());
    run = program.run({"--schedule", "off"}, path);
    QCOMPARE(run.status, 0);
    QVERIFY(!testsupport::crontabNow().contains(path));
    QCOMPARE(program.run({"--schedule", "show"}, path).output,
             "No backups of " + path.toUtf8() + " are scheduled.\n");
}

void tst_commandline::scheduleThatIsNoScheduleIsRefused()
{
    QTemporaryDir folder;
    Program program;
    const ProgramRun run = program.run({"--schedule", "weekly mon,xx 21:05"}, folder.path());
    QCOMPARE(run.status, 2);
    QCOMPARE(run.output, QByteArray());
    QCOMPARE(run.errors,
             QByteArray("zqbackup: Unknown day \"xx\": the days are mon, tue, wed, thu, fri, sat and sun. "
                        "See zqbackup --help.\n"));
}

void tst_commandline::failedScheduledRunTellsTheDesktop_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("script"); // empty: there is none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told"); // what the desktop is told, as a pattern; empty: nothing

    const QString folder = "/tmp/[^ ]+";
    QTest::newRow("scheduled, failed")
        << QStringList{"--backup", "--scheduled"} << QByteArray("echo 'no drive' >&2; exit 3") << 3
        << "^Zelquin-Backup Utility: The scheduled backup of " + folder +
               " failed: backup.bat failed: it ended with exit status 3\\. The whole run is in the log "
               ".*\\.log \\(urgency 2\\)$";
    // Failing before it could start is failing all the same, and nobody is there to read it.
    QTest::newRow("scheduled, the script gone")
        << QStringList{"--backup", "--scheduled"} << QByteArray() << 127
        << "^Zelquin-Backup Utility: The scheduled backup of " + folder +
               " failed: backup.bat could not be started: there is no such file in .* \\(urgency 2\\)$";
    // The folder moved, deleted or not mounted: the entry still runs the program, which says so.
    QTest::newRow("scheduled, the folder gone")
        << QStringList{"--backup", "--scheduled", "--folder", "<gone>"} << QByteArray("exit 0") << 127
        << "^Zelquin-Backup Utility: The scheduled backup of " + folder +
               "/gone failed: Nothing was run: the folder " + folder +
               "/gone does not exist\\. \\(urgency 2\\)$";
    QTest::newRow("scheduled, completed")
        << QStringList{"--backup", "--scheduled"} << QByteArray("exit 0") << 0 << QString();
    // Someone at a terminal reads the failure there.
    QTest::newRow("by hand, failed") << QStringList{"--backup"} << QByteArray("exit 3") << 3 << QString();
}

void tst_commandline::failedScheduledRunTellsTheDesktop()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, script);
    QFETCH(int, status);
    QFETCH(QString, told);
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is not installed");
    SessionBus bus;
    QVERIFY2(!bus.address().isEmpty(), "the test's session bus did not start");
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("test"));
    NotificationService service;
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                      QDBusConnection::ExportAllSlots));

    QTemporaryDir folder;
    if (!script.isEmpty())
        writeScript(folder.path(), "backup.bat", script);
    Program program;
    program.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QProcess process;
    arguments.replaceInStrings("<gone>", folder.filePath("gone"));
    program.start(process, arguments, folder.path());
    // The service answers from this event loop.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
    QCOMPARE(process.exitCode(), status);
    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(!errors.contains("The desktop was not told"), errors.constData());
    // Every run is in the log folder, one that never started too, with where it came from.
    const QStringList logs = program.logs();
    QCOMPARE(logs.size(), 1);
    const QByteArray origin = arguments.contains("--scheduled") ? "the schedule" : "the command line";
    QVERIFY(
        readFile(QDir(program.logFolder()).filePath(logs.first())).contains("\nRun from: " + origin + '\n'));
    if (told.isEmpty()) {
        QCOMPARE(service.told, QStringList());
        return;
    }
    QCOMPARE(service.told.size(), 1);
    QVERIFY2(QRegularExpression(told).match(service.told.first()).hasMatch(),
             qPrintable(service.told.first()));
}
#endif

QTEST_GUILESS_MAIN(tst_commandline)
#include "tst_commandline.moc"
