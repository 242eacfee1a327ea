// The script run without a window: how a script is turned into a command line on each platform and
// when that command could run another file, the report each kind of ending gets, and, with real
// scripts run by /bin/sh, that a run starts in the folder it is given, hands over what the script
// prints as it comes and tells how it ended. The Windows command lines are pure functions and are
// checked here too; what cmd.exe makes of them is checked under Wine by tools/windows.sh.
#include "running/processtree.h"
#include "running/runlog.h"
#include "running/scriptcommand.h"
#include "running/scriptrun.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(RunEnd::Kind)
Q_DECLARE_METATYPE(ScriptHost)

#ifdef Q_OS_UNIX
namespace {

// A script written into a folder of its own and run there to its end, with everything the run said
// collected.
struct FinishedRun
{
    explicit FinishedRun(const QByteArray &script, const QString &name = QStringLiteral("backup.bat"))
    {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            return;
        file.close();
        QObject::connect(&run, &ScriptRun::output, &run,
                         [this](const QString &text, const QByteArray &bytes) {
                             output += text;
                             outputBytes += bytes;
                         });
        QObject::connect(&run, &ScriptRun::errorOutput, &run,
                         [this](const QString &text) { errorOutput += text; });
        QObject::connect(&run, &ScriptRun::ended, &run, [this](const RunEnd &runEnd) {
            end = runEnd;
            ++endings;
        });
        QObject::connect(&run, &ScriptRun::couldNotStart, &run,
                         [this](const QString &reason) { notStarted = reason; });
        run.start(folder.path(), name, folder.filePath(QStringLiteral("logs")));
        ended = QTest::qWaitFor([this] { return endings > 0 || !notStarted.isEmpty(); }, 20000);
    }

    QTemporaryDir folder;
    ScriptRun run;
    QString output;
    QByteArray outputBytes;
    QString errorOutput;
    RunEnd end;
    int endings = 0;
    QString notStarted;
    bool ended = false;
};

} // namespace
#endif

class tst_scriptrun : public QObject
{
    Q_OBJECT

private slots:
    void scriptIsRunByItsInterpreterUnderItsFullPath_data();
    void scriptIsRunByItsInterpreterUnderItsFullPath();
    void pathThatCmdWouldExpandIsRefusedNamingTheCharacter_data();
    void pathThatCmdWouldExpandIsRefusedNamingTheCharacter();
    void endReportSaysHowTheRunEnded_data();
    void endReportSaysHowTheRunEnded();
    void logsBeyondTheNewestFiftyAreRemoved();
#ifdef Q_OS_UNIX
    void runStartsInItsFolderAndGivesItsOutput();
    void runTellsHowItEnded_data();
    void runTellsHowItEnded();
    void scriptThatCannotRunSaysWhyAndNeverEnds();
    void stoppedRunEndsAsStoppedWithinItsGrace();
    void errorOutputKeptIsBoundedToItsEnd();
#endif
};

void tst_scriptrun::scriptIsRunByItsInterpreterUnderItsFullPath_data()
{
    QTest::addColumn<ScriptHost>("host");
    QTest::addColumn<QString>("interpreter");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("nativeArguments");

    const ScriptHost posix = ScriptHost::PosixShell;
    QTest::newRow("posix") << posix << "/bin/sh"
                           << "/home/op/backups"
                           << "backup.bat"
                           << "/bin/sh" << QStringList{"/home/op/backups/backup.bat"} << QString();
    QTest::newRow("posix root directory") << posix << "/bin/sh"
                                          << "/"
                                          << "restore.bat"
                                          << "/bin/sh" << QStringList{"/restore.bat"} << QString();
    QTest::newRow("posix current directory") << posix << "/bin/sh"
                                             << "."
                                             << "backup.bat"
                                             << "/bin/sh" << QStringList{"./backup.bat"} << QString();
    QTest::newRow("posix blanks, dashes and cmd's specials kept whole")
        << posix << "/bin/sh"
        << "/tmp/R&D (x86) %PATH% !x!"
        << "-n.bat"
        << "/bin/sh" << QStringList{"/tmp/R&D (x86) %PATH% !x!/-n.bat"} << QString();

    // cmd.exe reads everything after /s /c, takes away the outer quotes and runs "<path>".
    const ScriptHost windows = ScriptHost::WindowsCommandInterpreter;
    const QString cmd = QStringLiteral("C:\\Windows\\system32\\cmd.exe");
    QTest::newRow("windows") << windows << cmd << "C:/Users/op/Backup"
                             << "networkbackup.bat" << cmd << QStringList()
                             << "/d /s /c \"\"C:\\Users\\op\\Backup\\networkbackup.bat\"\"";
    QTest::newRow("windows drive root") << windows << "cmd"
                                        << "D:/"
                                        << "restore.bat"
                                        << "cmd" << QStringList() << "/d /s /c \"\"D:\\restore.bat\"\"";
    QTest::newRow("windows native separators")
        << windows << cmd << "C:\\Users\\op"
        << "backup.bat" << cmd << QStringList() << "/d /s /c \"\"C:\\Users\\op\\backup.bat\"\"";
    QTest::newRow("windows blanks and parentheses")
        << windows << cmd << "C:/Program Files (x86)/Zelquin Backup"
        << "backup.bat" << cmd << QStringList()
        << "/d /s /c \"\"C:\\Program Files (x86)\\Zelquin Backup\\backup.bat\"\"";
    QTest::newRow("windows & ^ , ; =")
        << windows << cmd << "C:/R&D/a^b,c;d=e"
        << "backup.bat" << cmd << QStringList() << "/d /s /c \"\"C:\\R&D\\a^b,c;d=e\\backup.bat\"\"";
    QTest::newRow("windows letters beyond ASCII")
        << windows << cmd
        << QString::fromUtf16(u"C:/Users/Jos\u00E9/\u0420\u0435\u0437\u0435\u0440\u0432 \u30D0\u30C3\u30AF")
        << "backup.bat" << cmd << QStringList()
        << QString::fromUtf16(u"/d /s /c \"\"C:\\Users\\Jos\u00E9\\\u0420\u0435\u0437\u0435\u0440\u0432 "
                              u"\u30D0\u30C3\u30AF\\backup.bat\"\"");
    QTest::newRow("windows network folder")
        << windows << cmd << "//fileserver/scripts"
        << "backup.bat" << cmd << QStringList() << "/d /s /c \"\"\\\\fileserver\\scripts\\backup.bat\"\"";
}

void tst_scriptrun::scriptIsRunByItsInterpreterUnderItsFullPath()
{
    QFETCH(ScriptHost, host);
    QFETCH(QString, interpreter);
    QFETCH(QString, directory);
    QFETCH(QString, script);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, nativeArguments);

    const ScriptCommand command = scriptCommand(host, interpreter, directory, script);
    QCOMPARE(command.program, program);
    QCOMPARE(command.arguments, arguments);
    QCOMPARE(command.nativeArguments, nativeArguments);
    QVERIFY2(scriptCommandProblem(host, directory, script).isEmpty(),
             "a script whose command names exactly it was refused");
}

void tst_scriptrun::pathThatCmdWouldExpandIsRefusedNamingTheCharacter_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("character");

    QTest::newRow("percent in the folder") << "C:/Users/op/100% sure"
                                           << "%";
    QTest::newRow("a variable's name between percents") << "C:/Backup/%USERNAME%"
                                                        << "%";
    QTest::newRow("exclamation mark in the folder") << "C:/Backup/Now!"
                                                    << "!";
    QTest::newRow("the first of both is named") << "C:/a!b%c"
                                                << "!";
}

void tst_scriptrun::pathThatCmdWouldExpandIsRefusedNamingTheCharacter()
{
    QFETCH(QString, directory);
    QFETCH(QString, character);

    const QString problem =
        scriptCommandProblem(ScriptHost::WindowsCommandInterpreter, directory, QStringLiteral("backup.bat"));
    const QString path = QString(directory + QStringLiteral("/backup.bat")).replace('/', '\\');
    QCOMPARE(problem,
             QStringLiteral("its path %1 holds the character \"%2\", which the command interpreter "
                            "would read as the start of a variable's name, so it could run another "
                            "file; keep the scripts in a folder whose path has no \"%\" and no \"!\"")
                 .arg(path, character));
    QVERIFY2(scriptCommandProblem(ScriptHost::PosixShell, directory, QStringLiteral("backup.bat")).isEmpty(),
             "/bin/sh was refused a path that it takes as one argument");
}

void tst_scriptrun::endReportSaysHowTheRunEnded_data()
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
    QTest::newRow("completed") << RunEnd::Kind::Completed << 0 << QStringList() << none << none << completed;
    QTest::newRow("completed, with its log")
        << RunEnd::Kind::Completed << 0 << QStringList() << log << none << completed + "\n" + logLine;
    QTest::newRow("completed, its log not written")
        << RunEnd::Kind::Completed << 0 << QStringList() << none << "No space left on device"
        << completed + "\nThe log of this run could not be written (No space left on device).";
    QTest::newRow("completed, error output not quoted")
        << RunEnd::Kind::Completed << 0 << QStringList{"warning"} << none << none << completed;
    QTest::newRow("failed") << RunEnd::Kind::Failed << 3 << QStringList() << none << none
                            << "backup.bat failed: it ended with exit status 3.\n";
    QTest::newRow("failed with error output and its log")
        << RunEnd::Kind::Failed << 2 << QStringList{"disk X: not found", "giving up"} << log << none
        << "backup.bat failed: it ended with exit status 2.\nThe last lines it wrote to its error output:\n"
           "disk X: not found\ngiving up\n" +
               logLine + "\n";
    QTest::newRow("crashed") << RunEnd::Kind::Crashed << 0 << QStringList() << none << none
                             << "backup.bat failed: it crashed or was killed before it could finish.\n";
    QTest::newRow("stopped") << RunEnd::Kind::Stopped << 0 << QStringList{"Terminated"} << log << none
                             << "backup.bat was stopped.\n" + logLine + "\n";
}

void tst_scriptrun::endReportSaysHowTheRunEnded()
{
    QFETCH(RunEnd::Kind, kind);
    QFETCH(int, status);
    QFETCH(QStringList, errors);
    QFETCH(QString, log);
    QFETCH(QString, logProblem);
    QFETCH(QString, report);
    QCOMPARE(endReport(QStringLiteral("backup.bat"), {kind, status, errors, log, logProblem}), report);
}

void tst_scriptrun::logsBeyondTheNewestFiftyAreRemoved()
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
void tst_scriptrun::runStartsInItsFolderAndGivesItsOutput()
{
    // Output and error output arrive apart; a character cut off by the end shows as U+FFFD, while
    // its bytes were handed over as they came.
    const FinishedRun finished("pwd; printf 'two\\nlines\\000 \\303'; printf 'warn\\n' >&2\n");
    QVERIFY(finished.ended);
    QCOMPARE(finished.run.scriptName(), QStringLiteral("backup.bat"));
    QCOMPARE(finished.output,
             finished.folder.path() + "\ntwo\nlines" + QChar(0) + ' ' + QChar::ReplacementCharacter);
    QCOMPARE(finished.outputBytes, finished.folder.path().toUtf8() + QByteArray("\ntwo\nlines\0 \xC3", 13));
    QCOMPARE(finished.errorOutput, QStringLiteral("warn\n"));
    QCOMPARE(finished.endings, 1);
    QCOMPARE(finished.end.kind, RunEnd::Kind::Completed);
    QVERIFY(!finished.run.isRunning());
}

void tst_scriptrun::runTellsHowItEnded_data()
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

void tst_scriptrun::runTellsHowItEnded()
{
    QFETCH(QByteArray, script);
    QFETCH(RunEnd::Kind, kind);
    QFETCH(int, status);
    QFETCH(QStringList, errors);

    const FinishedRun finished(script, "restore.bat");
    QVERIFY(finished.ended);
    const RunEnd end = finished.end;
    QCOMPARE(end.kind, kind);
    if (kind != RunEnd::Kind::Crashed)
        QCOMPARE(end.exitStatus, status);
    QCOMPARE(end.errorLines, errors);
}

void tst_scriptrun::scriptThatCannotRunSaysWhyAndNeverEnds()
{
    QTemporaryDir folder;
    ScriptRun run;
    QSignalSpy notStarted(&run, &ScriptRun::couldNotStart);
    QSignalSpy ended(&run, &ScriptRun::ended);
    run.start(folder.path(), QStringLiteral("backup.bat"), folder.filePath(QStringLiteral("logs")));
    QCOMPARE(notStarted.size(), 1);
    QCOMPARE(notStarted.first().first().toString(), "there is no such file in " + folder.path());
    QVERIFY(!run.isRunning());
    QVERIFY(!QDir(folder.filePath(QStringLiteral("logs"))).exists());
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), 0);
}

void tst_scriptrun::stoppedRunEndsAsStoppedWithinItsGrace()
{
    // Both ignore the polite request; only the forceful one, after the grace, ends them.
    QTemporaryDir folder;
    QFile script(folder.filePath(QStringLiteral("backup.bat")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("trap '' TERM; sh -c 'trap \"\" TERM; sleep 300' & echo started; wait\n");
    script.close();
    ScriptRun::setStopGrace(std::chrono::milliseconds(200));
    const auto restoreGrace = qScopeGuard([] { ScriptRun::setStopGrace(defaultStopGrace); });
    ScriptRun run;
    QSignalSpy output(&run, &ScriptRun::output);
    QSignalSpy ended(&run, &ScriptRun::ended);
    run.start(folder.path(), QStringLiteral("backup.bat"), folder.filePath(QStringLiteral("logs")));
    QVERIFY(output.wait(5000));
    run.stop();
    QVERIFY(run.isStopping());
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.first().first().value<RunEnd>().kind, RunEnd::Kind::Stopped);
    QVERIFY(!run.isRunning());
}

void tst_scriptrun::errorOutputKeptIsBoundedToItsEnd()
{
    // A megabyte on one line, then many short lines: only the end is kept, and the cut line is left out.
    const FinishedRun lines("head -c 1000000 /dev/zero | tr '\\0' x >&2; seq 1 3000 | sed 's/^/line /' >&2; "
                            "exit 4\n");
    QVERIFY(lines.ended);
    QStringList expected;
    for (int i = 2991; i <= 3000; ++i)
        expected << QStringLiteral("line %1").arg(i);
    QCOMPARE(lines.end.errorLines, expected);

    const FinishedRun oneLine(
        "head -c 1000000 /dev/zero | tr '\\0' x >&2; printf '\\nlast words\\n' >&2; exit 4\n");
    QVERIFY(oneLine.ended);
    QVERIFY2(oneLine.end.errorLines == QStringList{"last words"},
             "the whole megabyte line was kept: the error output is not bounded");
}
#endif

QTEST_GUILESS_MAIN(tst_scriptrun)
#include "tst_scriptrun.moc"
