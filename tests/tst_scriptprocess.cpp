// The script run without a window: the report each kind of ending gets, and, with real scripts run by
// /bin/sh, that a run starts in the folder it is given and tells how it ended.
#include "scripts/runlog.h"
#include "scripts/scriptprocess.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Lets RunEnd::Kind be a QTest data column.
Q_DECLARE_METATYPE(RunEnd::Kind)

#ifdef Q_OS_UNIX
namespace {

// A script written into a folder of its own and run there to its end, its output collected as the
// panel takes it.
struct FinishedRun
{
    // If the script cannot be written in full, the constructor returns early and ended stays
    // false, so the test's QVERIFY(ended) fails.
    explicit FinishedRun(const QByteArray &script, const QString &name = QStringLiteral("backup.bat"))
    {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            return;
        file.close();
        // The spy is made before the start, so a finished signal emitted early cannot be missed.
        QSignalSpy finished(&run, &QProcess::finished);
        // Output is taken each time new output is ready, in the order it arrives; the call after
        // the wait picks up whatever is still held.
        QObject::connect(&run, &QProcess::readyReadStandardOutput, &run,
                         [this] { output += run.takeOutput(); });
        // Logs go to a "logs" folder inside the temporary folder, so the run writes nothing
        // outside it.
        run.startScript(folder.path(), name, folder.filePath(QStringLiteral("logs")));
        // Waits at most 20 seconds; on a timeout ended is false.
        ended = finished.wait(20000);
        output += run.takeOutput();
    }

    // folder is declared before run, so run is destroyed first, before the temporary folder is
    // removed.
    QTemporaryDir folder;
    ScriptProcess run;
    QString output;
    bool ended = false;
};

} // namespace
#endif

class tst_scriptprocess : public QObject
{
    Q_OBJECT

private slots:
    void endReportSaysHowTheRunEnded_data();
    void endReportSaysHowTheRunEnded();
    void logsBeyondTheNewestFiftyAreRemoved();
#ifdef Q_OS_UNIX
    void runStartsInItsFolderAndGivesItsOutput();
    void runTellsHowItEnded_data();
    void runTellsHowItEnded();
    void errorOutputKeptIsBoundedToItsEnd();
#endif
};

void tst_scriptprocess::endReportSaysHowTheRunEnded_data()
{
    QTest::addColumn<RunEnd::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("logProblem");
    QTest::addColumn<QString>("report");

    const QString completed = "The Backup Utility has completed the requested operation.";
    const QString log = "/home/op/.local/share/zqbackup/logs/2026-12-13_10-00-00.000_backup.bat.log";
    const QString logLine = "The whole run is in the log " + QDir::toNativeSeparators(log);
    const QString none;
    // A completed run with no log and no log problem gets only the completion sentence.
    QTest::newRow("completed") << RunEnd::Kind::Completed << 0 << QStringList() << none << none << completed;
    QTest::newRow("completed, with its log")
        << RunEnd::Kind::Completed << 0 << QStringList() << log << none << completed + "\n" + logLine;
    QTest::newRow("completed, its log not written")
        << RunEnd::Kind::Completed << 0 << QStringList() << none << "No space left on device"
        << completed + "\nThe log of this run could not be written (No space left on device).";
    // Error lines are not quoted for a completed run.
    QTest::newRow("completed, error output not quoted")
        << RunEnd::Kind::Completed << 0 << QStringList{"warning"} << none << none << completed;
    // Failure reports name the script and the exit status and end with a line end, unlike the
    // completed report.
    QTest::newRow("failed") << RunEnd::Kind::Failed << 3 << QStringList() << none << none
                            << "backup.bat failed: it ended with exit status 3.\n";
    QTest::newRow("failed with error output and its log")
        << RunEnd::Kind::Failed << 2 << QStringList{"disk X: not found", "giving up"} << log << none
        << "backup.bat failed: it ended with exit status 2.\nThe last lines it wrote to its error output:\n"
           "disk X: not found\ngiving up\n" +
               logLine + "\n";
    QTest::newRow("crashed") << RunEnd::Kind::Crashed << 0 << QStringList() << none << none
                             << "backup.bat failed: it crashed or was killed before it could finish.\n";
    // A stopped run does not quote its error lines either, though it still names its log.
    QTest::newRow("stopped") << RunEnd::Kind::Stopped << 0 << QStringList{"Terminated"} << log << none
                             << "backup.bat was stopped.\n" + logLine + "\n";
}

void tst_scriptprocess::endReportSaysHowTheRunEnded()
{
    QFETCH(RunEnd::Kind, kind);
    QFETCH(int, status);
    QFETCH(QStringList, errors);
    QFETCH(QString, log);
    QFETCH(QString, logProblem);
    QFETCH(QString, report);
    // Initialises the RunEnd fields in order: kind, exit status, error lines, log path and log
    // problem.
    QCOMPARE(endReport(QStringLiteral("backup.bat"), {kind, status, errors, log, logProblem}), report);
}

void tst_scriptprocess::logsBeyondTheNewestFiftyAreRemoved()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDateTime first(QDate(2026, 12, 31), QTime(23, 59, 30));
    // One run more than keptRuns, so exactly one log must be removed.
    for (int run = 0; run < RunLog::keptRuns + 1; ++run) {
        // Runs a second apart, across the turn of the year.
        RunLog log(folder.path(), run % 2 ? "backup.bat" : "restore.bat", folder.path(), first.addSecs(run));
        QCOMPARE(log.problem(), QString());
        log.append(QStringLiteral("run %1\n").arg(run));
        log.finish(first.addSecs(run), "completed (exit status 0)");
    }
    // Names start with the run's time, so name order is time order.
    const QStringList logs = QDir(folder.path()).entryList({"*.log"}, QDir::Files, QDir::Name);
    QCOMPARE(logs.size(), RunLog::keptRuns);
    // Run 0, the oldest, is the one removed; run 1 is odd and so uses "backup.bat".
    QCOMPARE(logs.first(), QStringLiteral("2026-12-31_23-59-31.000_backup.bat.log"));
    QCOMPARE(logs.last(), QStringLiteral("2027-01-01_00-00-20.000_restore.bat.log"));
}

#ifdef Q_OS_UNIX
void tst_scriptprocess::runStartsInItsFolderAndGivesItsOutput()
{
    // pwd prints the working directory; printf adds "two\nlines" with no final line end.
    const FinishedRun finished("pwd; printf 'two\\nlines'\n");
    QVERIFY(finished.ended);
    QCOMPARE(finished.run.scriptName(), QStringLiteral("backup.bat"));
    // The output begins with the temporary folder's path, which shows the run started there.
    QCOMPARE(finished.output, finished.folder.path() + "\ntwo\nlines");
    QCOMPARE(finished.run.end().kind, RunEnd::Kind::Completed);
}

void tst_scriptprocess::runTellsHowItEnded_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<RunEnd::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("exit 0") << QByteArray("echo warning >&2; exit 0") << RunEnd::Kind::Completed << 0
                            << QStringList{"warning"};
    QTest::newRow("exit 3") << QByteArray("echo 'no drive' >&2; exit 3") << RunEnd::Kind::Failed << 3
                            << QStringList{"no drive"};
    // The shell kills itself with SIGKILL, so no exit status exists; the test skips comparing it
    // for Crashed.
    QTest::newRow("killed") << QByteArray("kill -9 $$") << RunEnd::Kind::Crashed << 0 << QStringList();
}

void tst_scriptprocess::runTellsHowItEnded()
{
    QFETCH(QByteArray, script);
    QFETCH(RunEnd::Kind, kind);
    QFETCH(int, status);
    QFETCH(QStringList, errors);

    const FinishedRun finished(script, "restore.bat");
    QVERIFY(finished.ended);
    const RunEnd end = finished.run.end();
    QCOMPARE(end.kind, kind);
    if (kind != RunEnd::Kind::Crashed)
        QCOMPARE(end.exitStatus, status);
    QCOMPARE(end.errorLines, errors);
}

void tst_scriptprocess::errorOutputKeptIsBoundedToItsEnd()
{
    // A megabyte on one line, then many short lines: only the end is kept, and the cut line is left out.
    const FinishedRun lines("head -c 1000000 /dev/zero | tr '\\0' x >&2; seq 1 3000 | sed 's/^/line /' >&2; "
                            "exit 4\n");
    QVERIFY(lines.ended);
    QStringList expected;
    // Only the last ten lines, 2991 to 3000, are expected; the megabyte line and the earlier short
    // lines are gone.
    for (int i = 2991; i <= 3000; ++i)
        expected << QStringLiteral("line %1").arg(i);
    QCOMPARE(lines.run.end().errorLines, expected);

    const FinishedRun oneLine(
        "head -c 1000000 /dev/zero | tr '\\0' x >&2; printf '\\nlast words\\n' >&2; exit 4\n");
    QVERIFY(oneLine.ended);
    QVERIFY2(oneLine.run.end().errorLines == QStringList{"last words"},
             "the whole megabyte line was kept: the error output is not bounded");
}
#endif

QTEST_GUILESS_MAIN(tst_scriptprocess)
#include "tst_scriptprocess.moc"
