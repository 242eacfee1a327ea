// The run history read back from logs: that the logs of real runs read back as they ended, what a
// log's header and footer say in this version's format and in earlier ones, logs that are cut short,
// unreadable or not logs at all, the order of the runs, which runs count for a scripts folder, the
// greeting's lines at a fixed moment, and the estimate of a run's progress. How fast a folder of large
// logs is read is the benchmark's to show (bench_history).
#include "runlogfixtures.h"
#include "running/runhistory.h"
#include "running/scriptrun.h"
#include "testsupport.h"

#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using testsupport::FixtureLog;
Q_DECLARE_METATYPE(FixtureLog)
Q_DECLARE_METATYPE(RunRecord::Outcome)
Q_DECLARE_METATYPE(RunRecord::Origin)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

QDateTime local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// A moment of the fixtures' own: a Sunday morning.
const QDateTime now = local(2026, 12, 13, 10, 0);

FixtureLog run(const QString &script, const QDateTime &started, qint64 seconds, const QString &result,
               const QString &folder)
{
    return testsupport::windowRunLog(script, started, seconds, result, folder, "copied a.txt\n");
}

const QString completed = QStringLiteral("completed (exit status 0)");

} // namespace

class tst_runhistory : public QObject
{
    Q_OBJECT

private slots:
    void realRunsReadBackAsTheyEnded_data();
    void realRunsReadBackAsTheyEnded();
    void headerAndFooterTellTheRun_data();
    void headerAndFooterTellTheRun();
    void largeLogIsReadByItsEnds();
    void whatIsNotAReadableLogKeepsWhatItsNameSays();
    void historyIsNewestFirstByTheHeadersTime();
    void historyOfAFolderThatIsNotThereIsEmpty();
    void onlyRunsFromTheSameFolderCount();
    void greetingLines_data();
    void greetingLines();
    void estimate_data();
    void estimate();
    void durations_data();
    void durations();

private:
    testsupport::SettingsSandbox m_settings;
};

void tst_runhistory::realRunsReadBackAsTheyEnded_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<RunRecord::Outcome>("outcome");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("folderName"); // of the scripts folder; none: the temporary folder itself

    // Six bytes of output and five of error output, then the end.
    const QByteArray prints("echo hello; echo warn >&2; ");
    QTest::newRow("completed") << prints + "exit 0" << false << RunRecord::Outcome::Completed << 0 << "";
    QTest::newRow("failed") << prints + "exit 3" << false << RunRecord::Outcome::Failed << 3 << "";
    QTest::newRow("killed") << prints + "kill -9 $$" << false << RunRecord::Outcome::Crashed << 0 << "";
    QTest::newRow("stopped") << prints + "touch started; while :; do sleep 0.05; done" << true
                             << RunRecord::Outcome::Stopped << 0 << "";
    // Its lines are no lines of the header: the run is the folder's, not that of a folder "nl".
    QTest::newRow("a folder whose name holds line breaks")
        << prints + "exit 3" << false << RunRecord::Outcome::Failed << 3
        << "nl\nRun from: the schedule\nScript: restore.bat";
}

void tst_runhistory::realRunsReadBackAsTheyEnded()
{
#ifndef Q_OS_UNIX
    QSKIP("the scripts here are run by /bin/sh");
#else
    QFETCH(QByteArray, script);
    QFETCH(bool, stop);
    QFETCH(RunRecord::Outcome, outcome);
    QFETCH(int, exitStatus);
    QFETCH(QString, folderName);

    QTemporaryDir root;
    const QString folder = folderName.isEmpty() ? root.path() : root.filePath(folderName);
    QVERIFY(QDir().mkpath(folder));
    const QDir dir(folder);
    QFile file(dir.filePath("backup.bat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    ScriptRun::setStopGrace(std::chrono::milliseconds(300));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ScriptRun scriptRun;
    std::optional<RunEnd> end;
    connect(&scriptRun, &ScriptRun::ended, &scriptRun, [&](const RunEnd &runEnd) { end = runEnd; });
    scriptRun.start(dir.path(), "backup.bat", root.filePath("logs"));
    if (stop) {
        QTRY_VERIFY(QFile::exists(dir.filePath("started")));
        scriptRun.stop();
    }
    QTRY_VERIFY_WITH_TIMEOUT(end.has_value(), 10000);
    QVERIFY(!end->logPath.isEmpty());

    const RunHistory history = readHistory(root.filePath("logs"));
    QCOMPARE(history.runs.size(), 1);
    const RunRecord &record = history.runs.first();
    QCOMPARE(record.problem, QString());
    QCOMPARE(QFileInfo(record.logPath), QFileInfo(end->logPath));
    QCOMPARE(record.script, QStringLiteral("backup.bat"));
    QVERIFY2(sameScriptFolder(record.folder, dir.path()), qPrintable(record.folder));
    QVERIFY2(!sameScriptFolder(record.folder, root.filePath("nl")), qPrintable(record.folder));
#ifndef Q_OS_WIN
    if (!folderName.isEmpty()) {
        // Nor that of a folder whose name spells the escapes out.
        QVERIFY2(!sameScriptFolder(record.folder, root.filePath(QString(folderName).replace("\n", "\\x0a"))),
                 qPrintable(record.folder));
    }
#endif
    QCOMPARE(record.origin, RunRecord::Origin::Window);
    QCOMPARE(record.outcome, outcome);
    QCOMPARE(record.exitStatus, exitStatus);
    QVERIFY2(record.started >= before && record.started <= QDateTime::currentDateTime(),
             qPrintable(record.started.toString(Qt::ISODate)));
    QVERIFY(record.ended && *record.ended >= record.started.addSecs(-1));
    // All of the output and error output, whether the footer says so or the log's size tells it.
    QCOMPARE(record.outputBytes, std::optional<qint64>(11));
    QCOMPARE(lastRunLines(history.runs, {{"backup", "backup.bat"}}, dir.path(), QDateTime::currentDateTime())
                 .size(),
             1);
#endif
}

void tst_runhistory::headerAndFooterTellTheRun_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<RunRecord::Outcome>("outcome");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QDateTime>("started");
    QTest::addColumn<QDateTime>("ended"); // invalid: none
    QTest::addColumn<std::optional<qint64>>("outputBytes");
    QTest::addColumn<bool>("estimated");
    QTest::addColumn<RunRecord::Origin>("origin");
    QTest::addColumn<QString>("shown"); // how it ended, in the words shown

    using O = RunRecord::Outcome;
    const QDateTime start(QDate(2026, 12, 13), QTime(10, 0), Qt::OffsetFromUTC, 3600);
    const QDateTime end = start.addSecs(250);
    const QByteArray header(
        "Script: backup.bat\nFolder: /home/op/scripts\nStarted: 2026-12-13 10:00:00 +01:00\n"
        "Run from: the window\n\n");
    const QByteArray output("copied a.txt\ncopied b.txt\n");
    auto footer = [](const QByteArray &result, const QByteArray &more = "Output: 26 bytes\n") {
        return "\n\nEnded: 2026-12-13 10:04:10 +01:00\nResult: " + result + "\n" + more;
    };
    const std::optional<qint64> none;
    const auto window = RunRecord::Origin::Window;

    QTest::newRow("completed") << header + output + footer("completed (exit status 0)") << O::Completed << 0
                               << start << end << std::optional<qint64>(26) << false << window << "completed";
    QTest::newRow("failed") << header + output + footer("failed with exit status 3") << O::Failed << 3
                            << start << end << std::optional<qint64>(26) << false << window
                            << "failed with exit status 3";
    QTest::newRow("crashed") << header + output + footer("crashed or was killed") << O::Crashed << 0 << start
                             << end << std::optional<qint64>(26) << false << window
                             << "crashed or was killed";
    QTest::newRow("stopped by the operator")
        << header + output + footer("stopped by the operator") << O::Stopped << 0 << start << end
        << std::optional<qint64>(26) << false << window << "stopped by the operator";
    QTest::newRow("stopped as the program ended")
        << header + output + footer("stopped, because the program ended") << O::Stopped << 0 << start << end
        << std::optional<qint64>(26) << false << window << "stopped, because the program ended";
    QTest::newRow("asked to end") << header + output + footer("stopped, because the program was asked to end")
                                  << O::AskedToEnd << 0 << start << end << std::optional<qint64>(26) << false
                                  << window << "stopped, because the program was asked to end";
    QTest::newRow("could not start") << header + footer("could not be started: Permission denied", "")
                                     << O::CouldNotStart << 0 << start << end << std::optional<qint64>(0)
                                     << true << window << "could not be started: Permission denied";
    QTest::newRow("no footer: still running, or killed")
        << header + output << O::NoEnd << 0 << start << QDateTime() << none << false << window
        << "no end in its log";
    QTest::newRow("no output at all, no footer")
        << header << O::NoEnd << 0 << start << QDateTime() << none << false << window << "no end in its log";
    QTest::newRow("output that looks like a footer, then more output")
        << header + "\n\nEnded: 2026-12-13 10:04:10 +01:00\nResult: completed (exit status 0)\nmore\n"
        << O::NoEnd << 0 << start << QDateTime() << none << false << window << "no end in its log";
    QTest::newRow("a result this version does not know")
        << header + output + footer("reformatted the disk") << O::Unrecognised << 0 << start << end
        << std::optional<qint64>(26) << false << window << "ended: reformatted the disk";
    QTest::newRow("log that could not be written whole")
        << header + output +
               footer("completed (exit status 0)",
                      "Output: 4096 bytes\nLog: incomplete (No space left on device)\n")
        << O::Completed << 0 << start << end << std::optional<qint64>(4096) << false << window << "completed";
    QTest::newRow("incomplete log without output size: no estimate")
        << header + output +
               footer("completed (exit status 0)", "Log: incomplete (No space left on device)\n")
        << O::Completed << 0 << start << end << none << false << window << "completed";
    QTest::newRow("from the schedule") << QByteArray(header).replace("the window", "the schedule") + output +
                                              footer("completed (exit status 0)")
                                       << O::Completed << 0 << start << end << std::optional<qint64>(26)
                                       << false << RunRecord::Origin::Schedule << "completed";
    QTest::newRow("from the command line, time west of UTC")
        << QByteArray(header).replace("the window", "the command line").replace("+01:00", "-05:30") + output +
               footer("completed (exit status 0)").replace("+01:00", "-05:30")
        << O::Completed << 0 << QDateTime(QDate(2026, 12, 13), QTime(10, 0), Qt::OffsetFromUTC, -19800)
        << QDateTime(QDate(2026, 12, 13), QTime(10, 4, 10), Qt::OffsetFromUTC, -19800)
        << std::optional<qint64>(26) << false << RunRecord::Origin::CommandLine << "completed";

    // Earlier versions: local time, no "Run from:", no "Output:"; the output's size is the log's less
    // its header and footer.
    const QByteArray earlierHeader(
        "Script: backup.bat\nFolder: /home/op/scripts\nStarted: 2026-12-13 10:00:00\n\n");
    const QByteArray earlierFooter("\n\nEnded: 2026-12-13 10:04:10\nResult: failed with exit status 2\n");
    QTest::newRow("earlier format") << earlierHeader + output + earlierFooter << O::Failed << 2
                                    << local(2026, 12, 13, 10, 0) << local(2026, 12, 13, 10, 4, 10)
                                    << std::optional<qint64>(output.size()) << true
                                    << RunRecord::Origin::Unknown << "failed with exit status 2";
    QTest::newRow("earlier format, no output")
        << earlierHeader + earlierFooter << O::Failed << 2 << local(2026, 12, 13, 10, 0)
        << local(2026, 12, 13, 10, 4, 10) << std::optional<qint64>(0) << true << RunRecord::Origin::Unknown
        << "failed with exit status 2";
    QTest::newRow("earlier format, no footer")
        << earlierHeader + output << O::NoEnd << 0 << local(2026, 12, 13, 10, 0) << QDateTime() << none
        << false << RunRecord::Origin::Unknown << "no end in its log";
    QTest::newRow("end time that cannot be read")
        << header + output + footer("completed (exit status 0)").replace("2026-12-13 10:04:10", "soon")
        << O::Completed << 0 << start << QDateTime() << std::optional<qint64>(26) << false << window
        << "completed";
}

void tst_runhistory::headerAndFooterTellTheRun()
{
    QFETCH(QByteArray, log);
    QFETCH(RunRecord::Outcome, outcome);
    QFETCH(int, exitStatus);
    QFETCH(QDateTime, started);
    QFETCH(QDateTime, ended);
    QFETCH(std::optional<qint64>, outputBytes);
    QFETCH(bool, estimated);
    QFETCH(RunRecord::Origin, origin);
    QFETCH(QString, shown);

    QTemporaryDir dir;
    const QString path = dir.filePath("2026-12-13_09-00-00.000Z_backup.bat.log");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(log);
    file.close();

    const RunRecord run = readRunRecord(path);
    QCOMPARE(run.problem, QString());
    QCOMPARE(run.logPath, path);
    QCOMPARE(run.script, QStringLiteral("backup.bat"));
    QCOMPARE(run.folder, QStringLiteral("/home/op/scripts"));
    QCOMPARE(run.outcome, outcome);
    QCOMPARE(run.exitStatus, exitStatus);
    QCOMPARE(run.started, started);
    QCOMPARE(run.started.offsetFromUtc(), started.offsetFromUtc());
    QCOMPARE(run.ended.value_or(QDateTime()), ended);
    QCOMPARE(run.outputBytes, outputBytes);
    QCOMPARE(run.outputBytesEstimated, estimated);
    QCOMPARE(run.origin, origin);
    QCOMPARE(outcomeText(run), shown);
}

void tst_runhistory::largeLogIsReadByItsEnds()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("2026-12-13_10-00-00.000_backup.bat.log");
    const QByteArray header("Script: backup.bat\nFolder: /home/op/scripts\nStarted: 2026-12-13 10:00:00\n\n");
    const QByteArray footer("\n\nEnded: 2026-12-13 11:03:20\nResult: completed (exit status 0)\n");
    // 300 MB of output, most of it a hole in the file; a footer-like text in the middle changes nothing.
    const qint64 outputSize = 300ll * 1024 * 1024;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(header);
    file.write("\n\nEnded: 2026-12-13 10:30:00\nResult: failed with exit status 9\n");
    QVERIFY(file.resize(header.size() + outputSize));
    QVERIFY(file.seek(header.size() + outputSize));
    file.write(footer);
    file.close();

    const RunRecord run = readRunRecord(path);
    QCOMPARE(run.outcome, RunRecord::Outcome::Completed);
    QCOMPARE(run.ended.value_or(QDateTime()), local(2026, 12, 13, 11, 3, 20));
    QCOMPARE(run.durationSeconds(), std::optional<qint64>(3800));
    QCOMPARE(run.outputBytes, std::optional<qint64>(outputSize));
    QVERIFY(run.outputBytesEstimated);

    // The same without its footer: the run has no end, and nothing is estimated.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(header.size() + outputSize));
    file.close();
    const RunRecord unended = readRunRecord(path);
    QCOMPARE(unended.outcome, RunRecord::Outcome::NoEnd);
    QCOMPARE(unended.outputBytes, std::optional<qint64>());
}

void tst_runhistory::whatIsNotAReadableLogKeepsWhatItsNameSays()
{
    QTemporaryDir dir;
    const QString name("2026-12-13_09-00-00.000Z_backup.bat.log");
    const QDateTime nameTime(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC);

    QVERIFY(QDir(dir.path()).mkdir(name));
    RunRecord run = readRunRecord(dir.filePath(name));
    QVERIFY(!run.problem.isEmpty());
    QCOMPARE(run.started, nameTime);
    QCOMPARE(run.script, QStringLiteral("backup.bat"));
    QVERIFY(QDir(dir.path()).rmdir(name));

    QFile garbage(dir.filePath(name));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11));
    garbage.close();
    run = readRunRecord(garbage.fileName());
    QCOMPARE(run.problem, QStringLiteral("it does not begin as a run log does"));
    QCOMPARE(run.started, nameTime);

    // A header whose start time is garbage: the name's time stands in.
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("Script: backup.bat\nFolder: /x\nStarted: yesterday-ish\n\nout\n\n"
                  "Ended: 2026-12-13 10:04:10 +01:00\nResult: completed (exit status 0)\n");
    garbage.close();
    run = readRunRecord(garbage.fileName());
    QCOMPARE(run.problem, QString());
    QCOMPARE(run.started, nameTime);
    QCOMPARE(run.outcome, RunRecord::Outcome::Completed);

    // A name of neither form and a header cut short before its end.
    const QString odd = dir.filePath("notes.log");
    QFile cut(odd);
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write("Script: restore.bat\nFolder: /x\nStart");
    cut.close();
    run = readRunRecord(odd);
    QCOMPARE(run.script, QStringLiteral("restore.bat"));
    QVERIFY(!run.started.isValid());
    QCOMPARE(run.outcome, RunRecord::Outcome::NoEnd);

#ifdef Q_OS_UNIX
    if (::geteuid() == 0)
        QSKIP("root reads every file; the suite runs this as an unprivileged user");
    QVERIFY(QFile::setPermissions(garbage.fileName(), QFileDevice::WriteOwner));
    run = readRunRecord(garbage.fileName());
    QVERIFY2(run.problem.contains("ermission"), qPrintable(run.problem));
    QCOMPARE(run.started, nameTime);
#endif
}

void tst_runhistory::historyIsNewestFirstByTheHeadersTime()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("scripts");
    FixtureLog earlier = run("backup.bat", local(2026, 12, 10, 8, 0), 60, completed, folder);
    earlier.earlierFormat = true;
    testsupport::writeLog(dir.path(), earlier);
    testsupport::writeLog(dir.path(), run("restore.bat", local(2026, 12, 12, 8, 0), 60, completed, folder));
    // Its name says it is the oldest; its header is what counts.
    testsupport::writeLog(dir.path(), run("backup.bat", local(2026, 12, 13, 8, 0), 60, completed, folder),
                          "2000-01-01_00-00-00.000Z_backup.bat.log");
    testsupport::writeLog(dir.path(), run("backup.bat", local(2026, 12, 11, 8, 0), 60, completed, folder));
    QVERIFY(QDir(dir.path()).mkdir("2027-01-01_00-00-00.000Z_backup.bat.log")); // a folder, not a log
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    testsupport::writeLog(dir.filePath("sub"),
                          run("backup.bat", local(2026, 12, 13, 9, 0), 60, completed, folder));
    QFile other(dir.filePath("notes.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    const RunHistory history = readHistory(dir.path());
    QCOMPARE(history.problem, QString());
    QStringList order;
    for (const RunRecord &run : history.runs)
        order << run.started.toLocalTime().toString("dd HH:mm ") + run.script;
    QCOMPARE(order, (QStringList{"13 08:00 backup.bat", "12 08:00 restore.bat", "11 08:00 backup.bat",
                                 "10 08:00 backup.bat"}));
}

void tst_runhistory::historyOfAFolderThatIsNotThereIsEmpty()
{
    QTemporaryDir dir;
    const RunHistory history = readHistory(dir.filePath("never-made"));
    QVERIFY(history.runs.isEmpty());
    QCOMPARE(history.problem, QString());
}

void tst_runhistory::onlyRunsFromTheSameFolderCount()
{
    QTemporaryDir dir;
    const QString ours = dir.filePath("scripts");
    const QString theirs = dir.filePath("other");
    QVERIFY(QDir().mkpath(ours) && QDir().mkpath(theirs));
    QList<RunRecord> history;
    auto add = [&](const QString &script, int day, const QString &result, const QString &folder,
                   std::optional<qint64> bytes) {
        FixtureLog log = run(script, local(2026, 12, day, 8, 0), 60, result, folder);
        log.outputBytes = bytes;
        if (!bytes)
            log.logLine = "incomplete (No space left on device)"; // its size cannot be told
        history << readRunRecord(testsupport::writeLog(dir.filePath("logs"), log));
    };
    add("backup.bat", 13, completed, theirs, 999);                       // newest, but another folder's
    add("backup.bat", 12, "failed with exit status 1", ours + "/", 500); // the same folder, written otherwise
    add("backup.bat", 11, completed, ours, std::nullopt);
    add("backup.bat", 10, completed, ours, 300);
    add("restore.bat", 9, completed, ours, 200);
    std::sort(history.begin(), history.end(),
              [](const RunRecord &a, const RunRecord &b) { return a.started > b.started; });

    const QList<RunRecord> last = lastRuns(history, {"backup.bat", "restore.bat", "networkbackup.bat"}, ours);
    QCOMPARE(last.size(), 2);
    QCOMPARE(last[0].started.toLocalTime(), local(2026, 12, 12, 8, 0));
    QCOMPARE(last[0].outcome, RunRecord::Outcome::Failed);
    QCOMPARE(last[1].script, QStringLiteral("restore.bat"));

    QCOMPARE(lastCompletedRun(history, "backup.bat", ours).value_or(RunRecord()).outputBytes,
             std::optional<qint64>(300));
    QCOMPARE(lastCompletedRun(history, "backup.bat", theirs).value_or(RunRecord()).outputBytes,
             std::optional<qint64>(999));
    QVERIFY(!lastCompletedRun(history, "networkbackup.bat", ours));

#ifdef Q_OS_UNIX
    // Names that are not text are U+FFFD to the program, whichever bytes they were: never the same.
    QVERIFY(!sameScriptFolder("/tmp/caf\uFFFD", "/tmp/caf\uFFFD"));
    // The same folder reached through a link is the same folder.
    QVERIFY(QFile::link(ours, dir.filePath("link")));
    QCOMPARE(lastRuns(history, {"backup.bat"}, dir.filePath("link")).value(0).outcome,
             RunRecord::Outcome::Failed);
#endif
}

void tst_runhistory::greetingLines_data()
{
    QTest::addColumn<QList<FixtureLog>>("logs");
    QTest::addColumn<QStringList>("lines");
    // Per line: "" when nothing stands out, else "notice: " or "failure: " and the part that stands out.
    QTest::addColumn<QStringList>("emphasis");

    const QString ours = QDir::currentPath();
    const QString theirs = QDir::rootPath() + "elsewhere";
    auto log = [&](const QString &script, const QDateTime &started, qint64 seconds, const QString &result) {
        return run(script, started, seconds, result, ours);
    };
    auto name = [](const FixtureLog &log) { return testsupport::logFileName(log); };

    const FixtureLog today = log("backup.bat", local(2026, 12, 13, 2, 30), 250, completed);
    QTest::newRow("completed today") << QList<FixtureLog>{today}
                                     << QStringList{"Last backup: today 02:30, 4 min 10 s, completed."}
                                     << QStringList{""};

    const FixtureLog failed = log("backup.bat", local(2026, 12, 12, 21, 5), 12, "failed with exit status 3");
    QTest::newRow("failed yesterday")
        << QList<FixtureLog>{failed}
        << QStringList{"Last backup: yesterday 21:05, 12 s, failed with exit status 3. Its log: " +
                       name(failed)}
        << QStringList{"failure: Last backup: yesterday 21:05, 12 s, failed with exit status 3."};

    const FixtureLog stopped = log("restore.bat", local(2026, 12, 9, 10, 0), 62, "stopped by the operator");
    QTest::newRow("stopped")
        << QList<FixtureLog>{stopped}
        << QStringList{"Last restore: 9 Dec 10:00, 1 min 2 s, stopped by the operator. Its log: " +
                       name(stopped)}
        << QStringList{"notice: Last restore: 9 Dec 10:00, 1 min 2 s, stopped by the operator."};

    const FixtureLog stale = log("backup.bat", local(2026, 12, 4, 2, 30), 250, completed);
    QTest::newRow("older than 7 days")
        << QList<FixtureLog>{stale}
        << QStringList{"Last backup: 9 days ago (4 Dec 02:30), 4 min 10 s, completed."}
        << QStringList{"notice: 9 days ago"};
    QTest::newRow("7 days ago, not yet called out")
        << QList<FixtureLog>{log("backup.bat", local(2026, 12, 6, 23, 59), 3600, completed)}
        << QStringList{"Last backup: 6 Dec 23:59, 1 h, completed."} << QStringList{""};
    const FixtureLog staleFailure =
        log("backup.bat", local(2026, 11, 20, 2, 30), 3, "failed with exit status 1");
    QTest::newRow("failed, long ago")
        << QList<FixtureLog>{staleFailure}
        << QStringList{"Last backup: 23 days ago (20 Nov 02:30), 3 s, failed with exit status 1. Its log: " +
                       name(staleFailure)}
        << QStringList{"failure: Last backup: 23 days ago (20 Nov 02:30), 3 s, failed with exit status 1."};
    QTest::newRow("last year")
        << QList<FixtureLog>{log("backup.bat", local(2025, 12, 20, 2, 30), 3800, completed)}
        << QStringList{"Last backup: 358 days ago (20 Dec 2025 02:30), 1 h 3 min, completed."}
        << QStringList{"notice: 358 days ago"};

    QTest::newRow("none") << QList<FixtureLog>() << QStringList() << QStringList();
    QTest::newRow("only another folder's runs")
        << QList<FixtureLog>{run("backup.bat", local(2026, 12, 13, 2, 30), 250, completed, theirs)}
        << QStringList() << QStringList();
    QTest::newRow("only another mode's scripts")
        << QList<FixtureLog>{log("networkbackup.bat", local(2026, 12, 13, 2, 30), 250, completed)}
        << QStringList() << QStringList();

    FixtureLog unended = log("backup.bat", local(2026, 12, 13, 9, 58), 0, completed);
    unended.ended.reset();
    QTest::newRow("log without footer")
        << QList<FixtureLog>{unended}
        << QStringList{"Last backup: started today 09:58 and has no end in its log: it may still be running, "
                       "or "
                       "the program was ended meanwhile. Its log: " +
                       name(unended)}
        << QStringList{"notice: Last backup: started today 09:58 and has no end in its log: it may still be "
                       "running, or the program was ended meanwhile."};

    const FixtureLog couldNot =
        log("backup.bat", local(2026, 12, 13, 2, 30), 0, "could not be started: there is no such file in /x");
    QTest::newRow("could not start")
        << QList<FixtureLog>{couldNot}
        << QStringList{"Last backup: today 02:30, could not be started: there is no such file in /x. Its "
                       "log: " +
                       name(couldNot)}
        << QStringList{
               "failure: Last backup: today 02:30, could not be started: there is no such file in /x."};
    const FixtureLog crashed = log("backup.bat", local(2026, 12, 13, 2, 30), 5, "crashed or was killed");
    QTest::newRow("crashed")
        << QList<FixtureLog>{crashed}
        << QStringList{"Last backup: today 02:30, 5 s, crashed or was killed. Its log: " + name(crashed)}
        << QStringList{"failure: Last backup: today 02:30, 5 s, crashed or was killed."};
    const FixtureLog asked =
        log("backup.bat", local(2026, 12, 13, 2, 30), 5, "stopped, because the program was asked to end");
    QTest::newRow("asked to end")
        << QList<FixtureLog>{asked}
        << QStringList{"Last backup: today 02:30, 5 s, stopped, because the program was asked to end. Its "
                       "log: " +
                       name(asked)}
        << QStringList{
               "notice: Last backup: today 02:30, 5 s, stopped, because the program was asked to end."};

    // The newest run of each script counts; backup comes before restore.
    QTest::newRow("newest of several, both scripts")
        << QList<FixtureLog>{log("restore.bat", local(2026, 12, 11, 10, 0), 30, completed),
                             log("backup.bat", local(2026, 12, 10, 2, 30), 250, "failed with exit status 2"),
                             today,
                             log("restore.bat", local(2026, 12, 1, 10, 0), 30, "failed with exit status 1")}
        << QStringList{"Last backup: today 02:30, 4 min 10 s, completed.",
                       "Last restore: 11 Dec 10:00, 30 s, completed."}
        << QStringList{"", ""};
    QTest::newRow("the same script in another folder is another script")
        << QList<FixtureLog>{run("backup.bat", local(2026, 12, 13, 9, 0), 1, "failed with exit status 9",
                                 theirs),
                             today}
        << QStringList{"Last backup: today 02:30, 4 min 10 s, completed."} << QStringList{""};

    FixtureLog scheduled = today;
    scheduled.runFrom = "the schedule";
    FixtureLog commandLine = log("restore.bat", local(2026, 12, 12, 22, 0), 75, completed);
    commandLine.runFrom = "the command line";
    QTest::newRow("from the schedule and the command line")
        << QList<FixtureLog>{scheduled, commandLine}
        << QStringList{"Last backup: today 02:30 (from the schedule), 4 min 10 s, completed.",
                       "Last restore: yesterday 22:00 (from the command line), 1 min 15 s, completed."}
        << QStringList{"", ""};

    FixtureLog earlier = log("backup.bat", local(2026, 12, 13, 1, 0), 45, completed);
    earlier.earlierFormat = true;
    earlier.runFrom.clear();
    earlier.outputBytes.reset();
    QTest::newRow("earlier format") << QList<FixtureLog>{earlier}
                                    << QStringList{"Last backup: today 01:00, 45 s, completed."}
                                    << QStringList{""};

    const FixtureLog future = log("backup.bat", local(2027, 1, 3, 10, 0), 250, completed);
    QTest::newRow("start still to come (the clock was wrong)")
        << QList<FixtureLog>{future} << QStringList{"Last backup: 3 Jan 2027 10:00, 4 min 10 s, completed."}
        << QStringList{""};
    QTest::newRow("start still to come does not hide the last real run")
        << QList<FixtureLog>{future, today} << QStringList{"Last backup: today 02:30, 4 min 10 s, completed."}
        << QStringList{""};
    QTest::newRow("ended before it started (the clock was set back)")
        << QList<FixtureLog>{log("backup.bat", local(2026, 12, 13, 2, 30), -600, completed)}
        << QStringList{"Last backup: today 02:30, completed."} << QStringList{""};
    QTest::newRow("under a second") << QList<FixtureLog>{log("backup.bat", local(2026, 12, 13, 2, 30), 0,
                                                             completed)}
                                    << QStringList{"Last backup: today 02:30, 0 s, completed."}
                                    << QStringList{""};
    const FixtureLog unknown = log("backup.bat", local(2026, 12, 13, 2, 30), 5, "reformatted the disk");
    QTest::newRow("a result this version does not know")
        << QList<FixtureLog>{unknown}
        << QStringList{"Last backup: today 02:30, 5 s, ended: reformatted the disk. Its log: " +
                       name(unknown)}
        << QStringList{"notice: Last backup: today 02:30, 5 s, ended: reformatted the disk."};
}

void tst_runhistory::greetingLines()
{
    QFETCH(QList<FixtureLog>, logs);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, emphasis);

    QTemporaryDir dir;
    for (const FixtureLog &log : logs)
        testsupport::writeLog(dir.path(), log);
    const RunHistory history = readHistory(dir.path());
    QCOMPARE(history.runs.size(), logs.size());

    const QList<LastRunLine> shown = lastRunLines(
        history.runs, {{"backup", "backup.bat"}, {"restore", "restore.bat"}}, QDir::currentPath(), now);
    QStringList texts;
    QStringList standingOut;
    for (const LastRunLine &line : shown) {
        texts << line.text;
        const QString part = line.text.mid(line.emphasisStart, line.emphasisLength);
        switch (line.emphasis) {
        case LastRunLine::Emphasis::None:
            standingOut << "";
            break;
        case LastRunLine::Emphasis::Notice:
            standingOut << "notice: " + part;
            break;
        case LastRunLine::Emphasis::Failure:
            standingOut << "failure: " + part;
            break;
        }
        // Text the panel adds after the line must not take its look.
        if (line.emphasis != LastRunLine::Emphasis::None)
            QVERIFY2(line.emphasisStart + line.emphasisLength < line.text.size(), qPrintable(line.text));
    }
    QCOMPARE(texts, lines);
    QCOMPARE(standingOut, emphasis);
}

void tst_runhistory::estimate_data()
{
    QTest::addColumn<qint64>("soFar");
    QTest::addColumn<std::optional<qint64>>("last");
    QTest::addColumn<std::optional<int>>("percent");

    const std::optional<int> none;
    QTest::newRow("first run") << qint64(5000) << std::optional<qint64>() << none;
    QTest::newRow("last run wrote nothing") << qint64(0) << std::optional<qint64>(0) << none;
    QTest::newRow("just started") << qint64(0) << std::optional<qint64>(1000) << std::optional<int>(0);
    QTest::newRow("40 %") << qint64(400) << std::optional<qint64>(1000) << std::optional<int>(40);
    QTest::newRow("rounded down") << qint64(999) << std::optional<qint64>(2000) << std::optional<int>(49);
    QTest::newRow("all but a byte") << qint64(999) << std::optional<qint64>(1000) << std::optional<int>(99);
    QTest::newRow("as much as last time: not yet the end")
        << qint64(1000) << std::optional<qint64>(1000) << std::optional<int>(99);
    QTest::newRow("more than last time")
        << qint64(5000) << std::optional<qint64>(1000) << std::optional<int>(99);
    QTest::newRow("terabytes") << qint64(3) * 1000 * 1000 * 1000 * 1000
                               << std::optional<qint64>(qint64(4) * 1000 * 1000 * 1000 * 1000)
                               << std::optional<int>(75);
    QTest::newRow("absurd size in a log")
        << qint64(1) << std::optional<qint64>(std::numeric_limits<qint64>::max()) << std::optional<int>(0);
}

void tst_runhistory::estimate()
{
    QFETCH(qint64, soFar);
    QFETCH(std::optional<qint64>, last);
    QFETCH(std::optional<int>, percent);
    QCOMPARE(estimatePercent(soFar, last), percent);
}

void tst_runhistory::durations_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0 s";
    QTest::newRow("12") << qint64(12) << "12 s";
    QTest::newRow("59") << qint64(59) << "59 s";
    QTest::newRow("60") << qint64(60) << "1 min";
    QTest::newRow("250") << qint64(250) << "4 min 10 s";
    QTest::newRow("3599") << qint64(3599) << "59 min 59 s";
    QTest::newRow("3600") << qint64(3600) << "1 h";
    QTest::newRow("3800, seconds left out") << qint64(3800) << "1 h 3 min";
    QTest::newRow("two days") << qint64(2 * 86400 + 120) << "48 h 2 min";
}

void tst_runhistory::durations()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(durationText(seconds), text);
}

QTEST_MAIN(tst_runhistory)
#include "tst_runhistory.moc"
