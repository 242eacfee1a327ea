// The script run without a window: how a script is turned into a command line on each platform and
// when that command could run another file, the report each kind of ending gets, and, with real
// scripts run by /bin/sh, that a run starts in the folder it is given, hands over what the script
// prints as it comes and tells how it ended. The run's log: its format, its bound and the folder's,
// which logs are removed (time zones, a clock once set ahead), a full disk (a file size limit), and on
// Linux that stopping a run ends what it started even where that left the script's session. The
// Windows command lines are pure functions and are checked here too; what cmd.exe makes of them is
// checked under Wine by tools/windows.sh.
#include "running/processtree.h"
#include "running/runlog.h"
#include "running/scriptcommand.h"
#include "running/scriptrun.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <ctime>
#include <functional>
#include <memory>
#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

Q_DECLARE_METATYPE(RunEnd::Kind)
Q_DECLARE_METATYPE(RunEnd::StopReason)
Q_DECLARE_METATYPE(ScriptHost)

namespace {

// The time zone of the process while the object lives, as the operator's TZ would set it.
class TimeZone
{
public:
    // Both the old value and whether TZ existed at all are kept, because an unset TZ and an empty
    // one are read differently by the C library; tzset makes local time follow the new zone at
    // once rather than a zone read earlier.
    explicit TimeZone(const QByteArray &zone)
        : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~TimeZone()
    {
        // An absent TZ is restored as absent, not as empty, and tzset runs again so later code in
        // the same process gets the restored zone.
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    // The value TZ had when the object was built; only meaningful when m_had is true.
    QByteArray m_previous;
    // Whether TZ was set at all when the object was built.
    bool m_had;
};

// The bounds of the logs while the object lives; the operator's come back after it.
class LogBounds
{
public:
    // setBounds is process-wide, and the destructor puts back a default-constructed Bounds rather
    // than what was in force before, so two nested objects leave the defaults once the inner one
    // ends.
    explicit LogBounds(const RunLog::Bounds &bounds) { RunLog::setBounds(bounds); }
    ~LogBounds() { RunLog::setBounds(RunLog::Bounds()); }
};

// An unreadable file and an empty one both give an empty array; tests that must tell them apart
// check the file's existence on their own.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A log cut at its header's blank line and before its footer.
struct LogParts
{
    // For "Script: x\n\nabc\n\nEnded: t\n", the first blank line is at 9, so the header is the
    // first 11 bytes, the footer starts at 14, and the body is mid(11, 14 - 9 - 2) = "abc".
    // lastIndexOf means output that itself holds "\n\nEnded: " stays in the body.
    explicit LogParts(const QByteArray &log)
    {
        const qsizetype headerEnd = log.indexOf("\n\n");
        const qsizetype footerStart = log.lastIndexOf("\n\nEnded: ");
        // With no blank line, no footer, or a footer whose blank line is the header's own, valid
        // stays false and all three parts stay empty.
        if (headerEnd < 0 || footerStart < headerEnd + 2)
            return;
        header = log.left(headerEnd + 2);
        body = log.mid(headerEnd + 2, footerStart - headerEnd - 2);
        footer = log.mid(footerStart);
        valid = true;
    }
    // Includes the blank line that closes the header.
    QByteArray header;
    QByteArray body;   // the output as the log keeps it
    QByteArray footer; // from the blank line before "Ended:"
    // True only when both the header's blank line and the footer were found in that order.
    bool valid = false;
};

// Why the output kept in a log is not the script's output, or its beginning and its end with one line
// between that counts exactly what was left out, within the bound; empty when it is. leftOut gets the
// count.
QString keptOutputProblem(const QByteArray &body, const QByteArray &output, qint64 bound, qint64 *leftOut)
{
    // Built once and shared by every call; it matches the one line that stands in for the left-out
    // output and captures its count.
    static const QRegularExpression line(
        QStringLiteral("\\[\\.\\.\\. (\\d+) bytes of output left out here \\.\\.\\.\\]\n"));
    // Latin-1 keeps one character per byte, whatever the bytes are.
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(body));
    *leftOut = 0;
    // With no such line the log must hold the output byte for byte.
    if (!match.hasMatch())
        return body == output ? QString() : QStringLiteral("the log's output is not the script's");
    // What comes before the counting line is the kept beginning, what follows it is the kept end.
    QByteArray head = body.left(match.capturedStart());
    const QByteArray tail = body.mid(match.capturedEnd());
    // The counting line must start a line of its own, so a kept beginning that is not empty has to
    // end with a line end.
    if (!head.isEmpty() && !head.endsWith('\n'))
        return QStringLiteral("the line that counts what was left out does not stand on its own");
    // A beginning that was cut within a line gets a line end of its own before that line.
    if (!head.isEmpty() && !output.startsWith(head))
        head.chop(1);
    *leftOut = match.captured(1).toLongLong();
    if (!output.startsWith(head))
        return QStringLiteral("what the log keeps of the beginning is not the output's beginning");
    if (!output.endsWith(tail))
        return QStringLiteral("what the log keeps of the end is not the output's end");
    // The three parts must add up exactly, so a count off by one byte, or a kept end that overlaps
    // the kept beginning, is caught here.
    if (head.size() + *leftOut + tail.size() != output.size())
        return QStringLiteral(
                   "%1 bytes at the beginning, %2 left out and %3 at the end are not the %4 written")
            .arg(head.size())
            .arg(*leftOut)
            .arg(tail.size())
            .arg(output.size());
    // The bound covers only the kept bytes of output; the counting line itself does not count
    // against it.
    if (head.size() + tail.size() > bound)
        return QStringLiteral("the log keeps %1 bytes of output, beyond its bound of %2")
            .arg(head.size() + tail.size())
            .arg(bound);
    // Even when the sizes add up, a cut log whose kept end is empty fails here.
    if (tail.isEmpty() && !output.isEmpty())
        return QStringLiteral("the log keeps nothing of the output's end");
    // An empty string means the kept output is the script's.
    return {};
}

#ifdef Q_OS_LINUX
// Whether a process is still there: a zombie that nobody has reaped still is.
bool processExists(qint64 pid)
{
    // /proc/<pid> stays until the process is reaped, so this tells whether it was reaped, not just
    // whether it ended.
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The second field of /proc/<pid>/stat is the command name in parentheses, which may hold blanks
// and ')', so the text is cut after the last ')' and its blank; the first field left is field 3.
// For "123 (sh) S 1 ...", field 3 is "S" and field 4 is "1", the parent's process number. A
// process that is gone yields an empty field, which toLongLong reads as 0.
QByteArray statField(qint64 pid, int field)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(field - 3);
}

// "Z" is the state of a zombie; an empty state means no such process, and both count as not
// running.
bool runningNotZombie(qint64 pid)
{
    const QByteArray state = statField(pid, 3);
    return !state.isEmpty() && state != "Z";
}
#endif

} // namespace

#ifdef Q_OS_UNIX
namespace {

// A script written into a folder of its own and run there to its end, with everything the run said
// collected.
struct FinishedRun
{
    // Any failure to write the script returns before anything is connected or started, so ended
    // stays false and the test's QVERIFY on it fails. Each connection uses run as its context, so
    // no lambda outlives the run it writes into.
    explicit FinishedRun(const QByteArray &script, const QString &name = QStringLiteral("backup.bat"),
                         const std::function<void(FinishedRun &)> &before = {})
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
        QObject::connect(&run, &ScriptRun::logFailed, &run,
                         [this](const QString &problem) { logFailures << problem; });
        // The hook runs after the script file is written and the signals are connected but before
        // start, so whatever it changes (the run's origin, files in the log folder, a file size
        // limit) reaches the run and not the script file.
        if (before)
            before(*this);
        // The log folder lies inside the run's own temporary folder, so each run starts with a log
        // folder that holds only what the hook put there.
        run.start(folder.path(), name, logFolder());
        // qWaitFor runs the event loop so ScriptRun's signals arrive; it stops at the first ending
        // or start failure, or after 20 seconds, when ended is left false.
        ended = QTest::qWaitFor([this] { return endings > 0 || !notStarted.isEmpty(); }, 20000);
    }

    QString logFolder() const { return folder.filePath(QStringLiteral("logs")); }

    // Declared before run, so members are destroyed in reverse and the run is gone before its
    // folder is removed.
    QTemporaryDir folder;
    ScriptRun run;
    QStringList logFailures;
    QString output;
    QByteArray outputBytes;
    QString errorOutput;
    RunEnd end;
    // Counts each ended signal, so a test can check that a run ended exactly once.
    int endings = 0;
    // Set from couldNotStart; empty while the run started or is still starting.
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
    void logSaysWhyARunWasStopped_data();
    void logSaysWhyARunWasStopped();
    void logsAreRemovedOldestFirstByTheirStartNeverTheCurrentOne_data();
    void logsAreRemovedOldestFirstByTheirStartNeverTheCurrentOne();
    void runInAnotherTimeZoneKeepsItsOwnLog_data();
    void runInAnotherTimeZoneKeepsItsOwnLog();
    void longOutputKeepsItsBeginningAndItsEnd_data();
    void longOutputKeepsItsBeginningAndItsEnd();
#ifdef Q_OS_UNIX
    void runStartsInItsFolderAndGivesItsOutput();
    void runTellsHowItEnded_data();
    void runTellsHowItEnded();
    void scriptThatCannotRunSaysWhyAndNeverEnds();
    void stoppedRunEndsAsStoppedWithinItsGrace();
    void errorOutputKeptIsBoundedToItsEnd();
    void logFollowsItsFormatAndKeepsEveryByte();
    void runawayScriptLeavesABoundedLogInABoundedFolder();
    void fullDiskLeavesAnIncompleteLogThatSaysWhy_data();
    void fullDiskLeavesAnIncompleteLogThatSaysWhy();
    void logRemovedDuringTheRunIsNotNamed();
#endif
#ifdef Q_OS_LINUX
    void stoppingARunEndsWhatItStartedWhereverItWent_data();
    void stoppingARunEndsWhatItStartedWhereverItWent();
    void whatARunLeavesBehindIsLeftAloneAndReapedWhenItEnds();
#endif

private:
    testsupport::SettingsSandbox m_settings;
};

// For /bin/sh the program is the interpreter and the one argument is the script's path joined with
// '/'; for cmd.exe there are no arguments and the whole command line goes in nativeArguments, with
// backslashes and the path inside two pairs of quotes.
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
    // A relative folder stays relative: "." gives "./backup.bat", not a path the code resolved.
    QTest::newRow("posix current directory") << posix << "/bin/sh"
                                             << "."
                                             << "backup.bat"
                                             << "/bin/sh" << QStringList{"./backup.bat"} << QString();
    // A name starting with '-' would be an option to sh on its own; joined to its folder the
    // argument starts with '/', and '&', '%' and '!' mean nothing to sh in an argument.
    QTest::newRow("posix blanks, dashes and cmd's specials kept whole")
        << posix << "/bin/sh"
        << "/tmp/R&D (x86) %PATH% !x!"
        << "-n.bat"
        << "/bin/sh" << QStringList{"/tmp/R&D (x86) %PATH% !x!/-n.bat"} << QString();

    // cmd.exe reads everything after /s /c, takes away the outer quotes and runs "<path>".
    const ScriptHost windows = ScriptHost::WindowsCommandInterpreter;
    const QString cmd = QStringLiteral("C:\\Windows\\system32\\cmd.exe");
    // Forward slashes in the folder become backslashes in the command line.
    QTest::newRow("windows") << windows << cmd << "C:/Users/op/Backup"
                             << "networkbackup.bat" << cmd << QStringList()
                             << "/d /s /c \"\"C:\\Users\\op\\Backup\\networkbackup.bat\"\"";
    // A drive root gets no doubled separator: "D:/" and "restore.bat" give "D:\restore.bat".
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
    // A folder starting with "//" comes out as a network path starting with "\\".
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

    // Every row must be both turned into this command and accepted by scriptCommandProblem, so
    // each is a path the program would really run.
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
    // '!' stands before '%' in this path, so the character named is the first by position.
    QTest::newRow("the first of both is named") << "C:/a!b%c"
                                                << "!";
}

void tst_scriptrun::pathThatCmdWouldExpandIsRefusedNamingTheCharacter()
{
    QFETCH(QString, directory);
    QFETCH(QString, character);

    const QString problem =
        scriptCommandProblem(ScriptHost::WindowsCommandInterpreter, directory, QStringLiteral("backup.bat"));
    // The message names the path as cmd.exe gets it: "C:/Backup/Now!" gives
    // "C:\Backup\Now!\backup.bat".
    const QString path = QString(directory + QStringLiteral("/backup.bat")).replace('/', '\\');
    QCOMPARE(problem,
             QStringLiteral("its path %1 holds the character \"%2\", which the command interpreter "
                            "would read as the start of a variable's name, so it could run another "
                            "file; keep the scripts in a folder whose path has no \"%\" and no \"!\"")
                 .arg(path, character));
    // The same paths are accepted for /bin/sh, which gets the path as one argument.
    QVERIFY2(scriptCommandProblem(ScriptHost::PosixShell, directory, QStringLiteral("backup.bat")).isEmpty(),
             "/bin/sh was refused a path that it takes as one argument");
}

// A Completed report has no line end of its own and never quotes the error output; Failed, Crashed
// and Stopped reports end with a line end; a leftOut of 0 means the log kept the whole output.
void tst_scriptrun::endReportSaysHowTheRunEnded_data()
{
    QTest::addColumn<RunEnd::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("logProblem");
    QTest::addColumn<qint64>("leftOut");
    QTest::addColumn<QString>("report");

    const QString completed = "The Backup Utility has completed the requested operation.";
    const QString log = "/home/op/.local/share/zqbackup/logs/2026-12-13_09-00-00.000Z_backup.bat.log";
    const QString logLine = "The whole run is in the log " + QDir::toNativeSeparators(log);
    const QString none;
    const qint64 whole = 0;
    QTest::newRow("completed") << RunEnd::Kind::Completed << 0 << QStringList() << none << none << whole
                               << completed;
    QTest::newRow("completed, with its log") << RunEnd::Kind::Completed << 0 << QStringList() << log << none
                                             << whole << completed + "\n" + logLine;
    QTest::newRow("completed, its log not written")
        << RunEnd::Kind::Completed << 0 << QStringList() << none << "No space left on device" << whole
        << completed + "\nThe log of this run could not be written (No space left on device).";
    QTest::newRow("completed, its log incomplete")
        << RunEnd::Kind::Completed << 0 << QStringList() << log << "No space left on device" << whole
        << completed +
               "\nThe log of this run is incomplete (No space left on device); what could be written "
               "is in " +
               QDir::toNativeSeparators(log);
    QTest::newRow("completed, its log cut to its bound")
        << RunEnd::Kind::Completed << 0 << QStringList() << log << none << qint64(1744830464)
        << completed + "\nThe beginning and the end of the run are in the log " +
               QDir::toNativeSeparators(log) +
               "; 1744830464 bytes of output between them were left out, to keep the log within its size.";
    // A completed run's error output is left out of its report even when there is some.
    QTest::newRow("completed, error output not quoted")
        << RunEnd::Kind::Completed << 0 << QStringList{"warning"} << none << none << whole << completed;
    QTest::newRow("failed") << RunEnd::Kind::Failed << 3 << QStringList() << none << none << whole
                            << "backup.bat failed: it ended with exit status 3.\n";
    QTest::newRow("failed with error output and its log")
        << RunEnd::Kind::Failed << 2 << QStringList{"disk X: not found", "giving up"} << log << none << whole
        << "backup.bat failed: it ended with exit status 2.\nThe last lines it wrote to its error output:\n"
           "disk X: not found\ngiving up\n" +
               logLine + "\n";
    // Long after the notice in the panel has scrolled away, the report still says it.
    QTest::newRow("failed, its log incomplete")
        << RunEnd::Kind::Failed << 1 << QStringList() << log << "File too large" << whole
        << "backup.bat failed: it ended with exit status 1.\nThe log of this run is incomplete (File too "
           "large); what could be written is in " +
               QDir::toNativeSeparators(log) + "\n";
    QTest::newRow("crashed, its log not written")
        << RunEnd::Kind::Crashed << 0 << QStringList() << none << "Permission denied" << whole
        << "backup.bat failed: it crashed or was killed before it could finish.\nThe log of this run could "
           "not be written (Permission denied).\n";
    // A stopped run's error output is not quoted either.
    QTest::newRow("stopped") << RunEnd::Kind::Stopped << 0 << QStringList{"Terminated"} << log << none
                             << whole << "backup.bat was stopped.\n" + logLine + "\n";
}

void tst_scriptrun::endReportSaysHowTheRunEnded()
{
    QFETCH(RunEnd::Kind, kind);
    QFETCH(int, status);
    QFETCH(QStringList, errors);
    QFETCH(QString, log);
    QFETCH(QString, logProblem);
    QFETCH(qint64, leftOut);
    QFETCH(QString, report);
    // The braces fill RunEnd in the order of its members, so the columns must follow that order.
    QCOMPARE(endReport(QStringLiteral("backup.bat"), {kind, status, errors, log, logProblem, leftOut}),
             report);
}

void tst_scriptrun::logSaysWhyARunWasStopped_data()
{
    QTest::addColumn<RunEnd::StopReason>("reason");
    QTest::addColumn<QString>("result");
    QTest::newRow("Stop") << RunEnd::StopReason::Operator << "stopped by the operator";
    QTest::newRow("Quit or a lost display")
        << RunEnd::StopReason::ProgramEnded << "stopped, because the program ended";
    QTest::newRow("SIGTERM, SIGHUP or SIGINT")
        << RunEnd::StopReason::EndRequested << "stopped, because the program was asked to end";
}

void tst_scriptrun::logSaysWhyARunWasStopped()
{
    QFETCH(RunEnd::StopReason, reason);
    QFETCH(QString, result);
    RunEnd end;
    end.kind = RunEnd::Kind::Stopped;
    end.stopReason = reason;
    // endSummary gives the log's own wording for each reason, while the report stays the same for
    // all three.
    QCOMPARE(endSummary(end), result);
    // Whatever stopped it, the panel says only that it was stopped.
    QCOMPARE(endReport("backup.bat", end), QStringLiteral("backup.bat was stopped.\n"));
}

namespace {

// The start is turned into UTC with milliseconds, then "Z_", the script's name and ".log", so a
// run at 23:59:30 UTC is named "…_23-59-30.000Z_backup.bat.log" whatever the local zone.
QString utcName(const QDateTime &start, const QString &script = QStringLiteral("backup.bat"))
{
    return start.toUTC().toString("yyyy-MM-dd_HH-mm-ss.zzz") + "Z_" + script + ".log";
}

// Names one second apart, so each run has a name of its own and they sort in the order of their
// starts.
QStringList utcNames(const QDateTime &first, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << utcName(first.addSecs(i));
    return names;
}

// A whole log, written by the program's own RunLog, and waited for.
QString writeLog(const QString &folder, const QDateTime &start, const QByteArray &output = "copied\n")
{
    // finish gets an end one second after the start and the output's size; isWritten is then
    // polled with the event loop running, and an empty path is returned after 10 seconds so the
    // caller's check on the file fails.
    RunLog log(folder, QStringLiteral("backup.bat"), folder, start);
    log.append(output);
    log.finish(start.addSecs(1), QStringLiteral("completed (exit status 0)"), output.size());
    if (!QTest::qWaitFor([&log] { return log.isWritten(); }, 10000))
        return QString();
    return log.path();
}

} // namespace

// The run's own log is added to each row's existing logs; the test then expects exactly the
// removed name to be gone, every other name kept, and as many logs as keptRuns.
void tst_scriptrun::logsAreRemovedOldestFirstByTheirStartNeverTheCurrentOne_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("removed");

    const QDateTime endOfYear(QDate(2026, 12, 31), QTime(23, 59, 30), Qt::UTC);
    // The zone is not UTC, so choosing the oldest has to go by the UTC time in the name; the run
    // starts 60 seconds after the last existing log.
    QTest::newRow("fifty earlier runs: the oldest goes")
        << QByteArray("Europe/Berlin") << utcNames(endOfYear, 50) << endOfYear.addSecs(60)
        << utcName(endOfYear);
    // A clock once set ahead left fifty logs named in the future: they go one by one, the run's own
    // log stays.
    QTest::newRow("fifty runs named in the future")
        << QByteArray("Europe/Berlin") << utcNames(QDateTime(QDate(2027, 6, 1), QTime(0, 0), Qt::UTC), 50)
        << QDateTime(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC)
        << utcName(QDateTime(QDate(2027, 6, 1), QTime(0, 0), Qt::UTC));
    // Earlier versions named logs in local time, without the Z: in Tokyo, "08-00" is 23:00 UTC of the
    // day before, older than "07-00...Z" although its name sorts after it.
    QStringList mixed;
    // Twenty-five names in local time and twenty-five in UTC, seconds padded to two digits so 5
    // gives "05".
    for (int i = 0; i < 25; ++i) {
        mixed << QStringLiteral("2026-12-13_08-00-%1.000_backup.bat.log").arg(i, 2, 10, QLatin1Char('0'));
        mixed << utcName(QDateTime(QDate(2026, 12, 13), QTime(7, 0, i), Qt::UTC));
    }
    QTest::newRow("names of an earlier version, in local time")
        << QByteArray("Asia/Tokyo") << mixed << QDateTime(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC)
        << "2026-12-13_08-00-00.000_backup.bat.log";
}

void tst_scriptrun::logsAreRemovedOldestFirstByTheirStartNeverTheCurrentOne()
{
    QFETCH(QByteArray, zone);
    QFETCH(QStringList, existing);
    QFETCH(QDateTime, start);
    QFETCH(QString, removed);

    // Set first and kept to the end of the function, so both the naming and the removal of logs
    // happen in the row's zone.
    const TimeZone timeZone(zone);
    QTemporaryDir folder;
    for (const QString &name : existing) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old run\n");
    }
    // Writing the run's own log is also what removes the old ones, so the folder checked below is
    // as the run left it.
    const QString current = writeLog(folder.path(), start);
    QVERIFY2(QFileInfo::exists(current), "the run's own log was removed");
    QCOMPARE(QFileInfo(current).fileName(), utcName(start));
    const QStringList logs = QDir(folder.path()).entryList({"*.log"}, QDir::Files);
    QCOMPARE(logs.size(), RunLog::bounds().keptRuns);
    QVERIFY2(!logs.contains(removed), qPrintable(removed + " was kept"));
    // Every existing name but the removed one must still be there, so exactly one log went.
    for (const QString &name : existing)
        QVERIFY2(name == removed || logs.contains(name), qPrintable(name + " was removed"));
}

void tst_scriptrun::runInAnotherTimeZoneKeepsItsOwnLog_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("Tokyo, then Los Angeles") << QByteArray("Asia/Tokyo") << QByteArray("America/Los_Angeles");
    QTest::newRow("Los Angeles, then Tokyo") << QByteArray("America/Los_Angeles") << QByteArray("Asia/Tokyo");
}

void tst_scriptrun::runInAnotherTimeZoneKeepsItsOwnLog()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    QTemporaryDir folder;
    // An hour back, so the fifty earlier runs and the later one at 3000 seconds all lie in the
    // past.
    const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QStringList earlier;
    {
        // Kept to this block so the first zone is undone before the second is set, and each object
        // restores the TZ it found.
        const TimeZone zone(before);
        // Fills the folder to exactly keptRuns, so the next run must remove one log: the first.
        for (int run = 0; run < RunLog::bounds().keptRuns; ++run)
            earlier << writeLog(folder.path(), first.addSecs(run));
    }
    const TimeZone zone(after);
    const QString current = writeLog(folder.path(), first.addSecs(3000));
    QVERIFY2(QFileInfo::exists(current), "the run in the other time zone removed its own log");
    QVERIFY2(!QFileInfo::exists(earlier.first()), "the oldest log was kept");
    QCOMPARE(QDir(folder.path()).entryList({"*.log"}, QDir::Files).size(), RunLog::bounds().keptRuns);
    // The header says the time where the run was.
    QVERIFY2(readFile(current).contains("Started: " + logTimeText(first.addSecs(3000)).toUtf8() + "\n"),
             readFile(current).left(200).constData());
}

void tst_scriptrun::longOutputKeepsItsBeginningAndItsEnd_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("piece");      // bytes handed over at a time
    QTest::addColumn<bool>("flushEach"); // each piece in a turn of its own, or all in one
    QTest::addColumn<qint64>("queue");   // what may wait for the writer
    QTest::addColumn<bool>("cut");

    const qint64 bound = 40000;
    // Numbered lines cut to exactly size bytes, which may end within a line.
    auto lines = [](qint64 size) {
        QByteArray text;
        for (int i = 1; text.size() < size; ++i)
            text += "line " + QByteArray::number(i) + '\n';
        return text.left(size);
    };
    // Words with blanks and no line end, so no cut can fall on a line's end.
    auto oneLine = [](qint64 size) {
        QByteArray text;
        for (int i = 1; text.size() < size; ++i)
            text += "word" + QByteArray::number(i) + ' ';
        return text.left(size);
    };
    // A queue of 2^30 bytes, so nothing is dropped for a writer that falls behind.
    const qint64 plenty = qint64(1) << 30;
    // The bound is inclusive: exactly 40000 bytes are kept whole, and one byte more is cut.
    QTest::newRow("lines up to the bound, whole") << lines(bound) << 1000 << true << plenty << false;
    QTest::newRow("a byte beyond it, cut") << lines(bound + 1) << 1000 << true << plenty << true;
    QTest::newRow("far beyond it, in small pieces") << lines(25 * bound) << 700 << true << plenty << true;
    QTest::newRow("far beyond it, on one line") << oneLine(10 * bound) << 3000 << true << plenty << true;
    // One append three times the bound, so the cut has to fall within a single piece.
    QTest::newRow("one piece larger than the bound")
        << lines(3 * bound) << int(3 * bound) << true << plenty << true;
    // The writer fell behind: what waited longest is left out, and only the end is kept.
    QTest::newRow("more than may wait for the writer") << lines(5000) << 100 << false << qint64(1000) << true;
}

void tst_scriptrun::longOutputKeepsItsBeginningAndItsEnd()
{
    QFETCH(QByteArray, output);
    QFETCH(int, piece);
    QFETCH(bool, flushEach);
    QFETCH(qint64, queue);
    QFETCH(bool, cut);

    const qint64 bound = 40000;
    // The fields follow the order log bound, folder bound, kept runs, queue, as in the runaway
    // test below.
    const LogBounds bounds({bound, qint64(1) << 30, 50, queue});
    QTemporaryDir folder;
    const QDateTime start = QDateTime::currentDateTime();
    RunLog log(folder.path(), "backup.bat", folder.path(), start);
    // Pieces of piece bytes, the last one shorter when the size is not a multiple; without
    // flushEach every piece waits until finish.
    for (qsizetype at = 0; at < output.size(); at += piece) {
        log.append(output.mid(at, piece));
        if (flushEach)
            log.flush();
    }
    // finish is told the full size written, which the footer reports even when the log keeps less.
    log.finish(start, "completed (exit status 0)", output.size());
    QTRY_VERIFY_WITH_TIMEOUT(log.isWritten(), 10000);
    QCOMPARE(log.problem(), QString());

    const LogParts parts(readFile(log.path()));
    QVERIFY(parts.valid);
    qint64 leftOut = 0;
    // keptOutputProblem both checks the body and reads the count from the counting line, which
    // must equal what the log itself reports as left out.
    const QString problem = keptOutputProblem(parts.body, output, bound, &leftOut);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(leftOut > 0, cut);
    QCOMPARE(log.leftOut(), leftOut);
    QVERIFY(parts.footer.endsWith("\nOutput: " + QByteArray::number(output.size()) + " bytes\n"));
    // With a bound of 40000 the body must hold at least 19800 bytes; the 200 leave room for a
    // line's rest dropped at the cut. Only with flushEach, since a queue overflow keeps the end
    // alone.
    if (cut && flushEach) {
        // Its beginning and its end, each a quarter of the bound at least (but for a line's rest).
        QVERIFY2(parts.body.size() >= bound / 2 - 200, qPrintable(QString::number(parts.body.size())));
    }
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
    // The explicit length of 13 is needed because the literal holds a zero byte: "\ntwo\nlines" is
    // 10 bytes, then the zero byte, a blank and 0xC3.
    QCOMPARE(finished.outputBytes, finished.folder.path().toUtf8() + QByteArray("\ntwo\nlines\0 \xC3", 13));
    QCOMPARE(finished.errorOutput, QStringLiteral("warn\n"));
    QCOMPARE(finished.endings, 1);
    QCOMPARE(finished.end.kind, RunEnd::Kind::Completed);
    // Once ended has been emitted the run no longer counts as running.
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
    // sh kills itself with SIGKILL, so the run ends by a signal and its exit status is not
    // checked.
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
    // errorLines holds the error output's lines without their line ends.
    QCOMPARE(end.errorLines, errors);
}

// The folder is empty, so the script does not exist.
void tst_scriptrun::scriptThatCannotRunSaysWhyAndNeverEnds()
{
    QTemporaryDir folder;
    ScriptRun run;
    QSignalSpy notStarted(&run, &ScriptRun::couldNotStart);
    QSignalSpy ended(&run, &ScriptRun::ended);
    run.start(folder.path(), QStringLiteral("backup.bat"), folder.filePath(QStringLiteral("logs")));
    // Checked right after start without running the event loop, so couldNotStart is emitted within
    // start itself.
    QCOMPARE(notStarted.size(), 1);
    QCOMPARE(notStarted.first().first().toString(), "there is no such file in " + folder.path());
    QVERIFY(!run.isRunning());
    // Lets any queued ended signal arrive before checking that none came.
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), 0);
    // The attempt is logged, for whoever reads the runs back later.
    const QStringList logs = RunLog::logsOldestFirst(folder.filePath(QStringLiteral("logs")));
    QCOMPARE(logs.size(), 1);
    const auto logText = [&logs, &folder] {
        QFile log(QDir(folder.filePath(QStringLiteral("logs"))).filePath(logs.first()));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    // QTRY_VERIFY because the log's result line may be written only after start has returned.
    QTRY_VERIFY(logText().contains("\nResult: could not be started: there is no such file in "));
}

void tst_scriptrun::stoppedRunEndsAsStoppedWithinItsGrace()
{
    // Both ignore the polite request; only the forceful one, after the grace, ends them.
    QTemporaryDir folder;
    QFile script(folder.filePath(QStringLiteral("backup.bat")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The outer shell and its child both ignore SIGTERM; "echo started" tells the test that both
    // traps are set, and wait keeps the outer shell until the child ends.
    script.write("trap '' TERM; sh -c 'trap \"\" TERM; sleep 300' & echo started; wait\n");
    script.close();
    // A grace of 200 milliseconds keeps the test short; the scope guard puts the default back on
    // every way out of the function.
    ScriptRun::setStopGrace(std::chrono::milliseconds(200));
    const auto restoreGrace = qScopeGuard([] { ScriptRun::setStopGrace(defaultStopGrace); });
    ScriptRun run;
    QSignalSpy output(&run, &ScriptRun::output);
    QSignalSpy ended(&run, &ScriptRun::ended);
    run.start(folder.path(), QStringLiteral("backup.bat"), folder.filePath(QStringLiteral("logs")));
    // Waiting for "started" makes stop come after both traps are in place.
    QVERIFY(output.wait(5000));
    run.stop();
    // stop does not end the run at once: the run stays in its stopping state until the grace has
    // passed.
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

void tst_scriptrun::logFollowsItsFormatAndKeepsEveryByte()
{
    // A zero byte, bytes that are not UTF-8 and a character cut off by the end: all kept as they came.
    const QByteArray printed("a\0b\xff\n\xc3", 6);
    const FinishedRun finished("printf 'a\\000b\\377\\n\\303'; printf 'warn\\n' >&2; exit 2\n", "backup.bat",
                               [](FinishedRun &run) { run.run.setOrigin(RunOrigin::Schedule); });
    QVERIFY(finished.ended);
    const QString path = finished.end.logPath;
    // UTC time with milliseconds, 'Z', then the script's name, as utcName builds it.
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.\\d{3}Z_backup\\.bat\\.log$")
                 .match(QFileInfo(path).fileName())
                 .hasMatch(),
             qPrintable(path));
    const QByteArray log = readFile(path);
    const LogParts parts(log);
    QVERIFY2(parts.valid, log.constData());
    const QRegularExpressionMatch header =
        QRegularExpression(
            "^Script: backup\\.bat\\nFolder: (.*)\\nStarted: (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) "
            "([+-]\\d\\d):(\\d\\d)\\nRun from: the schedule\\n\\n$")
            .match(QString::fromUtf8(parts.header));
    QVERIFY2(header.hasMatch(), parts.header.constData());
    QCOMPARE(header.captured(1), QDir::toNativeSeparators(finished.folder.path()));
    // The name's time in UTC and the header's local time with its offset are the same moment.
    const int sign = header.captured(3).startsWith('-') ? -1 : 1;
    // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds; a local 14:30:00 with it is 09:00:00 UTC,
    // which must be the time in the name.
    const int offset = sign * (header.captured(3).mid(1).toInt() * 3600 + header.captured(4).toInt() * 60);
    const QDateTime local = QDateTime::fromString(header.captured(2), "yyyy-MM-dd HH:mm:ss");
    // left(19) takes the name's date and time up to the seconds, dropping ".zzzZ", since the
    // header keeps whole seconds only.
    const QDateTime named = QDateTime::fromString(QFileInfo(path).fileName().left(19), "yyyy-MM-dd_HH-mm-ss");
    QCOMPARE(QDateTime(local.date(), local.time(), Qt::UTC).addSecs(-offset),
             QDateTime(named.date(), named.time(), Qt::UTC));
    // The header's offset is the process's own local offset.
    QCOMPARE(offset, QDateTime::currentDateTime().offsetFromUtc());

    // Output and error output are read apart, so either may reach the log first, but each stream's
    // bytes stay whole and in order.
    QVERIFY2(parts.body == printed + "warn\n" || parts.body == "warn\n" + printed,
             parts.body.toPercentEncoding().constData());
    QVERIFY2(QRegularExpression("^\\n\\nEnded: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d\\d:\\d\\d\\n"
                                "Result: failed with exit status 2\\nOutput: 11 bytes\\n$")
                 .match(QString::fromUtf8(parts.footer))
                 .hasMatch(),
             parts.footer.constData());
}

void tst_scriptrun::runawayScriptLeavesABoundedLogInABoundedFolder()
{
    // Six earlier logs of 200,000 bytes make 1,200,000 bytes, above the folder's bound of
    // 1,048,576, and the run's output goes far beyond the log's bound of 262,144.
    const qint64 logBound = 256 * 1024;
    const qint64 folderBound = 1024 * 1024;
    const LogBounds bounds({logBound, folderBound, 50, 64 * 1024});
    // Six logs of earlier runs, 200,000 bytes each: more than the folder keeps.
    const QDateTime first(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
    const QStringList earlier = utcNames(first, 6);
    const FinishedRun finished("seq 1 300000; exit 1\n", "backup.bat", [&earlier](FinishedRun &run) {
        // The log folder does not exist before the first run, so it is made here to hold the
        // earlier logs.
        QVERIFY(QDir().mkpath(run.logFolder()));
        for (const QString &name : earlier) {
            QFile file(QDir(run.logFolder()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(200000, 'x'));
        }
    });
    QVERIFY(finished.ended);
    // seq 1 300000 writes 18 + 270 + 3600 + 45000 + 540000 + 1400007 = 1,988,895 bytes, rebuilt
    // here to compare with the log.
    QByteArray output;
    for (int i = 1; i <= 300000; ++i)
        output += QByteArray::number(i) + '\n';

    const QString path = finished.end.logPath;
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    const LogParts parts(readFile(path));
    QVERIFY(parts.valid);
    qint64 leftOut = 0;
    const QString problem = keptOutputProblem(parts.body, output, logBound, &leftOut);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(leftOut > 0);
    // The count the run reports in RunEnd must be the one the log's counting line gives.
    QCOMPARE(finished.end.logLeftOut, leftOut);
    QVERIFY(parts.footer.endsWith("Output: " + QByteArray::number(output.size()) + " bytes\n"));
    // The report quotes the same count of left-out bytes.
    QVERIFY2(endReport("backup.bat", finished.end)
                 .contains(QString::number(leftOut) + " bytes of output between them were left out"),
             qPrintable(endReport("backup.bat", finished.end)));

    // The folder within its bound: the oldest logs went first, the run's own stayed.
    qint64 total = 0;
    // The sizes of all logs left in the folder, the run's own included, must add up to the
    // folder's bound at most.
    const QStringList logs = QDir(finished.logFolder()).entryList({"*.log"}, QDir::Files, QDir::Name);
    for (const QString &name : logs)
        total += QFileInfo(QDir(finished.logFolder()).filePath(name)).size();
    QVERIFY2(total <= folderBound, qPrintable(QString::number(total)));
    QVERIFY(logs.contains(QFileInfo(path).fileName()));
    // The earlier logs are told apart by the date all six names share.
    const QStringList kept = QStringList(logs).filter("2026-01-01");
    QVERIFY2(kept.size() < earlier.size(), "no earlier log was removed");
    // Those kept are the newest of the earlier ones, a tail of the list in start order, so the
    // oldest went first.
    QCOMPARE(kept, earlier.mid(earlier.size() - kept.size()));
}

void tst_scriptrun::fullDiskLeavesAnIncompleteLogThatSaysWhy_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("result");
    // With 0 bytes nothing fits, not even the header; 16 KiB holds the header and the first lines
    // of the output.
    QTest::addColumn<int>("room"); // bytes the disk takes
    QTest::newRow("completed run") << 0 << "completed (exit status 0)" << 16 * 1024;
    QTest::newRow("failed run") << 3 << "failed with exit status 3" << 16 * 1024;
    QTest::newRow("not even the header fits") << 0 << "completed (exit status 0)" << 0;
}

void tst_scriptrun::fullDiskLeavesAnIncompleteLogThatSaysWhy()
{
    QFETCH(int, status);
    QFETCH(QString, result);
    QFETCH(int, room);
    std::unique_ptr<testsupport::FileSizeLimit> full;
    // The limit is set in the hook, after the script is written and before start, and is dropped
    // once the run has ended so no later test is limited; writes beyond it fail with EFBIG.
    const FinishedRun finished(
        QStringLiteral("seq 1 30000; exit %1\n").arg(status).toLatin1(), "backup.bat",
        [&full, room](FinishedRun &) { full = std::make_unique<testsupport::FileSizeLimit>(rlim_t(room)); });
    full.reset();
    QVERIFY(finished.ended);
    // The system's reason, as an operator would get "No space left on device" from a full disk.
    const QString reason = qt_error_string(EFBIG);
    // logFailed is emitted once, with the system's text for EFBIG.
    QCOMPARE(finished.logFailures, QStringList{reason});
    QCOMPARE(finished.end.logProblem, reason);
    const QString report = endReport("backup.bat", finished.end);
    // An empty log is removed, so the report names no file and says only that the log could not be
    // written.
    if (room == 0) {
        // Nothing to name: the empty file is gone.
        QCOMPARE(finished.end.logPath, QString());
        QCOMPARE(QDir(finished.logFolder()).entryList(QDir::Files), QStringList());
        QVERIFY2(report.contains("The log of this run could not be written (" + reason + ")."),
                 qPrintable(report));
        return;
    }
    const QString path = finished.end.logPath;
    QVERIFY2(QFileInfo::exists(path), "the report names no log, although part of the run is in it");
    const QByteArray log = readFile(path);
    // The whole file stays within the limit, and its footer still ends it, with the result, the
    // full size and the reason the log is incomplete.
    QVERIFY(log.size() <= room);
    // seq 1 30000 writes 18 + 270 + 3600 + 45000 + 120006 = 168,894 bytes, the size the footer
    // must give.
    QVERIFY2(
        log.endsWith(
            ("\nResult: " + result + "\nOutput: 168894 bytes\nLog: incomplete (" + reason + ")\n").toUtf8()),
        log.right(200).constData());
    // The beginning survived: the header, its blank line, then the first lines of the output.
    QVERIFY2(log.startsWith("Script: backup.bat\n") && log.contains("\n\n1\n2\n3\n"),
             log.left(200).constData());
    QVERIFY2(report.contains("The log of this run is incomplete (" + reason +
                             "); what could be written is in " + QDir::toNativeSeparators(path)),
             qPrintable(report));
}

void tst_scriptrun::logRemovedDuringTheRunIsNotNamed()
{
    const FinishedRun finished("rm -f logs/*.log; echo done; exit 1\n");
    QVERIFY(finished.ended);
    QCOMPARE(finished.end.logPath, QString());
    QCOMPARE(finished.end.logProblem, QStringLiteral("it was removed while the run went on"));
    // The report names no log and not even the folder the removed log was in.
    QVERIFY(!endReport("backup.bat", finished.end).contains(finished.logFolder()));
}
#endif

#ifdef Q_OS_LINUX
void tst_scriptrun::stoppingARunEndsWhatItStartedWhereverItWent_data()
{
    QTest::addColumn<QByteArray>("script");
    // The daemon's parent ended, so it is adopted by the test process, as checked below.
    QTest::addColumn<bool>("orphan"); // its parent has ended, so the program adopted it
    QTest::addColumn<QString>("how");

    // Each starts a program that writes its process number into daemon.pid, and waits.
    const QByteArray wait("while :; do sleep 1; done\n");
    // The daemon runs in a session of its own, in the background of the script, which stays its
    // parent.
    const QByteArray setsid("setsid sh -c 'echo $$ > daemon.pid; exec sleep 301' &\n");
    // The middle shell ends right after starting the daemon in its own session, so the daemon
    // loses its parent.
    const QByteArray doubleFork("sh -c 'setsid sh -c \"echo \\$\\$ > daemon.pid; exec sleep 301\" &'\n");
    // The daemon starts with an empty environment, so its programs are named by full path.
    const QByteArray cleared(
        "sh -c 'env -i /usr/bin/setsid /bin/sh -c \"echo \\$\\$ > daemon.pid; exec /bin/sleep 301\" &'\n");
    // (Each ends on its own within five minutes, should a test fail.)
    const QByteArray stubborn("sh -c 'setsid sh -c \"trap \\\"\\\" TERM; echo \\$\\$ > daemon.pid; "
                              "for i in \\$(seq 300); do sleep 1; done\" &'\n");
    // "stop" waits for ended, "stopNow" ends the run within the call, and "destroy" destroys the
    // ScriptRun while the run goes on.
    QTest::newRow("setsid in the background, Stop") << setsid + wait << false << "stop";
    QTest::newRow("setsid in the background, the program ends") << setsid + wait << false << "destroy";
    QTest::newRow("double fork with setsid, Stop") << doubleFork + wait << true << "stop";
    QTest::newRow("double fork with setsid, Quit or a signal") << doubleFork + wait << true << "stopNow";
    QTest::newRow("double fork with setsid, the program ends") << doubleFork + wait << true << "destroy";
    QTest::newRow("double fork, setsid and an empty environment") << cleared + wait << true << "stop";
    QTest::newRow("double fork, setsid, ignoring the polite request") << stubborn + wait << true << "stop";
    // The script has gone already when it is stopped; what it started has not.
    QTest::newRow("double fork, the script ended by a signal")
        << doubleFork + "trap 'exit 0' TERM; " + wait << true << "stop";
}

void tst_scriptrun::stoppingARunEndsWhatItStartedWhereverItWent()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, orphan);
    QFETCH(QString, how);

    // A grace of 300 milliseconds keeps the stubborn row short; the scope guard brings back
    // defaultStopGrace on every way out.
    ScriptRun::setStopGrace(std::chrono::milliseconds(300));
    const auto restoreGrace = qScopeGuard([] { ScriptRun::setStopGrace(defaultStopGrace); });
    QTemporaryDir folder;
    QFile file(folder.filePath("backup.bat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    auto run = std::make_unique<ScriptRun>();
    QSignalSpy ended(run.get(), &ScriptRun::ended);
    run->start(folder.path(), "backup.bat", folder.filePath("logs"));
    const QString pidFile = folder.filePath("daemon.pid");
    // Waits until the daemon has written its process number.
    QTRY_VERIFY(!readFile(pidFile).trimmed().isEmpty());
    const qint64 daemon = readFile(pidFile).trimmed().toLongLong();
    QVERIFY(daemon > 0);
    // The double fork's middle process has ended: the daemon is the program's child now, not init's.
    if (orphan)
        QTRY_COMPARE(statField(daemon, 4).toLongLong(), qint64(::getpid()));
    // The daemon must be alive and not a zombie before the stop, so its disappearance afterwards
    // is due to the stop.
    QVERIFY(runningNotZombie(daemon));

    if (how == "stop") {
        run->stop();
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.first().first().value<RunEnd>().kind, RunEnd::Kind::Stopped);
    } else if (how == "stopNow") {
        run->stopNow(RunEnd::StopReason::EndRequested);
        // stopNow ends the run within the call, without waiting on the event loop.
        QVERIFY(!run->isRunning());
    } else {
        run.reset();
    }
    // Gone, and reaped: no zombie is left behind either.
    QTRY_VERIFY2_WITH_TIMEOUT(!processExists(daemon), "a program the script started outlived its run", 5000);
}

void tst_scriptrun::whatARunLeavesBehindIsLeftAloneAndReapedWhenItEnds()
{
    ScriptRun::setStopGrace(std::chrono::milliseconds(300));
    const auto restoreGrace = qScopeGuard([] { ScriptRun::setStopGrace(defaultStopGrace); });
    // A daemon that counts its heartbeats until a file of its own appears, left behind by a script that
    // ends on its own.
    const FinishedRun first("sh -c 'setsid sh -c \"echo \\$\\$ > daemon.pid; n=0; while [ ! -e go ]; do "
                            "n=\\$((n+1)); echo \\$n > beat; sleep 0.05; done\" &'; "
                            "while [ ! -s daemon.pid ]; do sleep 0.05; done; exit 0\n");
    QVERIFY(first.ended);
    // Should the test fail, the daemon is let go all the same.
    const auto letGo =
        qScopeGuard([&first] { QFile(first.folder.filePath("go")).open(QIODevice::WriteOnly); });
    QCOMPARE(first.end.kind, RunEnd::Kind::Completed);
    const qint64 daemon = readFile(first.folder.filePath("daemon.pid")).trimmed().toLongLong();
    QVERIFY(daemon > 0);
    // The script has ended and the daemon has been adopted by the test process.
    QCOMPARE(statField(daemon, 4).toLongLong(), qint64(::getpid()));

    {
        // The next run, stopped, and the program's end: neither is the daemon's business.
        QTemporaryDir folder;
        QFile script(folder.filePath("backup.bat"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("echo started; while :; do sleep 1; done\n");
        script.close();
        ScriptRun second;
        QSignalSpy output(&second, &ScriptRun::output);
        second.start(folder.path(), "backup.bat", folder.filePath("logs"));
        QVERIFY(output.wait(5000));
        // Meanwhile the program itself starts a program of its own, detached: not the run's either.
        QVERIFY(QProcess::startDetached("/bin/sh",
                                        {"-c", "echo $$ > detached.pid; n=0; while [ ! -e go ]; do "
                                               "n=$((n+1)); echo $n > detachedbeat; sleep 0.05; done"},
                                        first.folder.path()));
        QTRY_VERIFY(!readFile(first.folder.filePath("detached.pid")).trimmed().isEmpty());
        // The second run is stopped at once, and the third is destroyed while running at the
        // block's end; neither may touch the two programs.
        second.stopNow();
        QVERIFY(!second.isRunning());
        ScriptRun third;
        QSignalSpy thirdOutput(&third, &ScriptRun::output);
        third.start(folder.path(), "backup.bat", folder.filePath("logs"));
        QVERIFY(thirdOutput.wait(5000));
    }
    // Both still beating after that.
    const qint64 detached = readFile(first.folder.filePath("detached.pid")).trimmed().toLongLong();
    // Each heartbeat must go on at least three more counts after the runs were stopped and
    // destroyed.
    for (const char *name : {"beat", "detachedbeat"}) {
        const QString beat = first.folder.filePath(name);
        const int beats = readFile(beat).trimmed().toInt();
        QTRY_VERIFY2(readFile(beat).trimmed().toInt() > beats + 2,
                     qPrintable(QStringLiteral("%1 stopped: what is not the run's went with it").arg(name)));
    }
    QVERIFY(runningNotZombie(daemon) && runningNotZombie(detached));

    // Once it ends, the program, its parent now, reaps it.
    QVERIFY(QFile(first.folder.filePath("go")).open(QIODevice::WriteOnly));
    QTRY_VERIFY2_WITH_TIMEOUT(!processExists(daemon), "the ended daemon is left a zombie", 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(!processExists(detached), "the ended detached program is left a zombie", 5000);
}
#endif

// Runs the tests under a QCoreApplication, so signals and timers work without a display.
QTEST_GUILESS_MAIN(tst_scriptrun)
#include "tst_scriptrun.moc"
