// The script run without a window: the report each kind of ending gets, and, with real scripts run by
// /bin/sh, that a run starts in the folder it is given and tells how it ended.
#include "scripts/runlog.h"
#include "scripts/scriptprocess.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(RunEnd::Kind)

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
    QTest::addColumn<QString>("report");

    const QString completed = "The Backup Utility has completed the requested operation.";
    const QString log = "/home/op/.local/share/zqbackup/logs/2026-12-13_10-00-00.000_backup.bat.log";
    const QString logLine = "The whole run is in the log " + QDir::toNativeSeparators(log);
    QTest::newRow("completed") << RunEnd::Kind::Completed << 0 << QStringList() << QString() << completed;
    QTest::newRow("completed, with its log")
        << RunEnd::Kind::Completed << 0 << QStringList() << log << completed + "\n" + logLine;
    QTest::newRow("completed, error output not quoted")
        << RunEnd::Kind::Completed << 0 << QStringList{"warning"} << QString() << completed;
    QTest::newRow("failed") << RunEnd::Kind::Failed << 3 << QStringList() << QString()
                            << "backup.bat failed: it ended with exit status 3.\n";
    QTest::newRow("failed with error output and its log")
        << RunEnd::Kind::Failed << 2 << QStringList{"disk X: not found", "giving up"} << log
        << "backup.bat failed: it ended with exit status 2.\nThe last lines it wrote to its error output:\n"
           "disk X: not found\ngiving up\n" +
               logLine + "\n";
    QTest::newRow("crashed") << RunEnd::Kind::Crashed << 0 << QStringList() << QString()
                             << "backup.bat failed: it crashed or was killed before it could finish.\n";
    QTest::newRow("stopped") << RunEnd::Kind::Stopped << 0 << QStringList{"Terminated"} << log
                             << "backup.bat was stopped.\n" + logLine + "\n";
}

void tst_scriptprocess::endReportSaysHowTheRunEnded()
{
    QFETCH(RunEnd::Kind, kind);
    QFETCH(int, status);
    QFETCH(QStringList, errors);
    QFETCH(QString, log);
    QFETCH(QString, report);
    QCOMPARE(endReport(QStringLiteral("backup.bat"), {kind, status, errors, log}), report);
}

void tst_scriptprocess::logsBeyondTheNewestFiftyAreRemoved()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDateTime first(QDate(2026, 12, 31), QTime(23, 59, 30));
    for (int run = 0; run < RunLog::keptRuns + 1; ++run) {
        // Runs a second apart, across the turn of the year.
        RunLog log(folder.path(), run % 2 ? "backup.bat" : "restore.bat", folder.path(), first.addSecs(run));
        QCOMPARE(log.problem(), QString());
        log.append(QStringLiteral("run %1\n").arg(run));
        log.finish(first.addSecs(run), "completed (exit status 0)");
    }
    const QStringList logs = QDir(folder.path()).entryList({"*.log"}, QDir::Files, QDir::Name);
    QCOMPARE(logs.size(), RunLog::keptRuns);
    QCOMPARE(logs.first(), QStringLiteral("2026-12-31_23-59-31.000_backup.bat.log"));
    QCOMPARE(logs.last(), QStringLiteral("2027-01-01_00-00-20.000_restore.bat.log"));
}

#ifdef Q_OS_UNIX
void tst_scriptprocess::runStartsInItsFolderAndGivesItsOutput()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile script(folder.filePath("backup.bat"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("pwd; printf 'two\\nlines'\n");
    script.close();

    ScriptProcess run;
    QSignalSpy finished(&run, &QProcess::finished);
    QString output;
    connect(&run, &QProcess::readyReadStandardOutput, this, [&] { output += run.takeOutput(); });
    run.startScript(folder.path(), "backup.bat", folder.filePath("logs"));
    QVERIFY(finished.wait(10000));
    output += run.takeOutput();
    QCOMPARE(run.scriptName(), QStringLiteral("backup.bat"));
    QCOMPARE(output, folder.path() + "\ntwo\nlines");
    QCOMPARE(run.end().kind, RunEnd::Kind::Completed);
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
    QTest::newRow("killed") << QByteArray("kill -9 $$") << RunEnd::Kind::Crashed << 0 << QStringList();
}

void tst_scriptprocess::runTellsHowItEnded()
{
    QFETCH(QByteArray, script);
    QFETCH(RunEnd::Kind, kind);
    QFETCH(int, status);
    QFETCH(QStringList, errors);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath("restore.bat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();

    ScriptProcess run;
    QSignalSpy finished(&run, &QProcess::finished);
    run.startScript(folder.path(), "restore.bat", folder.filePath("logs"));
    QVERIFY(finished.wait(10000));
    const RunEnd end = run.end();
    QCOMPARE(end.kind, kind);
    if (kind != RunEnd::Kind::Crashed)
        QCOMPARE(end.exitStatus, status);
    QCOMPARE(end.errorLines, errors);
}

void tst_scriptprocess::errorOutputKeptIsBoundedToItsEnd()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath("backup.bat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A megabyte on one line, then many short lines: only the end is kept, and the cut line is left out.
    file.write("head -c 1000000 /dev/zero | tr '\\0' x >&2; seq 1 3000 | sed 's/^/line /' >&2; exit 4\n");
    file.close();

    ScriptProcess run;
    QSignalSpy finished(&run, &QProcess::finished);
    run.startScript(folder.path(), "backup.bat", folder.filePath("logs"));
    QVERIFY(finished.wait(20000));
    QStringList expected;
    for (int i = 2991; i <= 3000; ++i)
        expected << QStringLiteral("line %1").arg(i);
    QCOMPARE(run.end().errorLines, expected);

    QFile again(folder.filePath("backup.bat"));
    QVERIFY(again.open(QIODevice::WriteOnly));
    again.write("head -c 1000000 /dev/zero | tr '\\0' x >&2; printf '\\nlast words\\n' >&2; exit 4\n");
    again.close();
    ScriptProcess second;
    QSignalSpy secondFinished(&second, &QProcess::finished);
    second.startScript(folder.path(), "backup.bat", folder.filePath("logs"));
    QVERIFY(secondFinished.wait(20000));
    QVERIFY2(second.end().errorLines == QStringList{"last words"},
             "the whole megabyte line was kept: the error output is not bounded");
}
#endif

QTEST_GUILESS_MAIN(tst_scriptprocess)
#include "tst_scriptprocess.moc"
