// The command line: which arguments open the window and which run without one, what they ask for, the
// exit statuses, and real runs of the program without a display in temporary folders: output and error
// output passed through, the run's log, --folder, network mode, and the end of the script's tree when
// the program is asked to end.
#include "app/commandline.h"
#include "running/scriptrun.h"
#include "testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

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

    ProgramRun run(const QStringList &arguments, const QString &folder) const
    {
        QProcess process;
        start(process, arguments, folder);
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

} // namespace

class tst_commandline : public QObject
{
    Q_OBJECT

private slots:
    void onlyWindowOptionsOpenTheWindow_data();
    void onlyWindowOptionsOpenTheWindow();
    void argumentsSayWhatIsAsked_data();
    void argumentsSayWhatIsAsked();
    void exitStatusIsTheScriptsOwnOr128PlusTheSignal_data();
    void exitStatusIsTheScriptsOwnOr128PlusTheSignal();
#ifdef Q_OS_UNIX
    void runWithoutDisplayPassesOutputThroughAndEndsWithTheScriptsStatus_data();
    void runWithoutDisplayPassesOutputThroughAndEndsWithTheScriptsStatus();
    void folderOptionNamesWhereTheScriptsAre();
    void networkModeRunsTheNetworkBackupAndRefusesRestore();
    void askedToEndTheProgramEndsTheScriptsTreeAnd128PlusTheSignal_data();
    void askedToEndTheProgramEndsTheScriptsTreeAnd128PlusTheSignal();
    void helpVersionAndUnknownOptionsNeedNoDisplay_data();
    void helpVersionAndUnknownOptionsNeedNoDisplay();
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
}

void tst_commandline::onlyWindowOptionsOpenTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, window);
    QCOMPARE(opensWindow(QStringList{"zqbackup"} + arguments), window);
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
    QTest::newRow("missing script") << QByteArray() << 127 << QByteArray()
                                    << "^zqbackup: backup.bat could not be started: there is no such file in "
                                    << QString();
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
    // The log is text: a byte that is not valid there is replaced.
    QVERIFY2(log.contains(QString::fromUtf8(output).toUtf8()), log.constData());
    if (!result.isEmpty())
        QVERIFY2(log.trimmed().endsWith(result.toUtf8()), log.right(200).constData());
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

    const ProgramRun missing =
        program.run({"--backup", "--folder", scripts.filePath("gone")}, elsewhere.path());
    QCOMPARE(missing.status, 127);
    QVERIFY2(missing.errors.contains("Nothing was run: the folder " + scripts.filePath("gone").toUtf8() +
                                     " does not exist."),
             missing.errors.constData());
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
}
#endif

QTEST_GUILESS_MAIN(tst_commandline)
#include "tst_commandline.moc"
