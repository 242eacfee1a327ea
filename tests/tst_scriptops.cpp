// Save, network Save and Reset on real files in a temporary folder, without a window: the reports, the
// exact bytes written, and that a failure at any step is reported and leaves every script as it was.
// Run as an unprivileged user, so that read-only files really cannot be written. What happens to the
// files themselves on a POSIX system is in tst_scriptfiles.
#include "editing/scriptops.h"
#include "editing/scriptwriter.h"
#include "testsupport.h"

#include <QFileDevice>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QByteArray localBackup("REMC: backup\r\nxcopy C:\\data C:\\backup /e\r\n");
const QByteArray localRestore("REMD: restore\r\nxcopy D:\\backup C:\\data /e"); // no final line end
const QByteArray
    networkBackup("REM network backup\r\nnet use \\\\aaa\\bbb\r\nxcopy C:\\data \\\\aaa\\bbb\\data\r\n");
const QByteArray networkRestore("::Z:\\saved\\ restore\r\nxcopy Z:\\saved\\data C:\\data\r\n");
const QByteArray
    networkTemplate("REM template\r\nnet use \\\\aaa\\bbb\r\n\xE9\xFF"); // not valid UTF-8, no final line end

const QString &localSaved = testsupport::driveSavedReport;
const QString &networkSaved = testsupport::networkSavedReport;
const QString &resetDone = testsupport::resetReport;

enum class Operation
{
    LocalSave,
    NetworkSave,
    Reset
};

void writeAllScripts(const testsupport::ScriptDir &dir)
{
    dir.write("backup.bat", localBackup);
    dir.write("restore.bat", localRestore);
    dir.write("networkbackup.bat", networkBackup);
    dir.write("networkrestore.bat", networkRestore);
    QVERIFY(QDir(dir.path()).mkdir("reportfiles"));
    dir.write("reportfiles/networkbackup.bat", networkTemplate);
}

QMap<QString, QByteArray> snapshot(const testsupport::ScriptDir &dir)
{
    QMap<QString, QByteArray> files;
    for (const char *name : {"backup.bat", "restore.bat", "networkbackup.bat", "networkrestore.bat",
                             "reportfiles/networkbackup.bat"})
        files[name] = dir.read(name);
    files["(directory)"] =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toUtf8();
    return files;
}

ScriptOpOutcome run(Operation operation, const QString &folder)
{
    switch (operation) {
    case Operation::LocalSave:
        return saveDriveLetter(folder, "backup.bat", "restore.bat", "E");
    case Operation::NetworkSave:
        return saveNetworkDetails(folder, "networkbackup.bat", "networkrestore.bat", "host", "share");
    case Operation::Reset:
        break;
    }
    return resetNetworkBackup(folder);
}

bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class tst_scriptops : public QObject
{
    Q_OBJECT

private slots:
    void localSaveWritesTheDriveIntoBothScripts();
    void networkSaveFillsTheBackupScriptAndTheRestoreField();
    void driveLetterTypedWithItsColonGetsOnlyOne_data();
    void driveLetterTypedWithItsColonGetsOnlyOne();
    void secondNetworkSaveChangesNothingAndPointsToReset();
    void networkDriveNameTypedWithItsColonGetsOnlyOne();
    void entriesAScriptCannotHoldAreRefused_data();
    void entriesAScriptCannotHoldAreRefused();
    void resetCopiesTheTemplateByteForByte();
    void savedScriptKeepsItsPermissions();
    void failureIsReportedAndChangesNothing_data();
    void failureIsReportedAndChangesNothing();
    void secondReplacementFailingSaysWhatChanged();
};

void tst_scriptops::localSaveWritesTheDriveIntoBothScripts()
{
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    const auto before = snapshot(dir);
    const ScriptOpOutcome saved = saveDriveLetter(dir.path(), "backup.bat", "restore.bat", "E");

    QCOMPARE(saved.report(), localSaved);
    QCOMPARE(dir.read("backup.bat"), QByteArray("REME:backup\r\nxcopy C:\\data C:\\backup /e\r\n"));
    QCOMPARE(dir.read("restore.bat"), QByteArray("REME:restore\r\nxcopy D:\\backup C:\\data /e"));
    QCOMPARE(dir.read("networkbackup.bat"), before["networkbackup.bat"]);
    QCOMPARE(dir.read("networkrestore.bat"), before["networkrestore.bat"]);

    // The next save takes the field anew from the first line, which the shorter entry has shifted into
    // the word after it: rewriting "E:b" would eat the "b" of every "E:b" in the script, so it is refused.
    const auto afterFirst = snapshot(dir);
    const ScriptOpOutcome next = saveDriveLetter(dir.path(), "backup.bat", "restore.bat", "F");
    QVERIFY2(next.report().contains(
                 "backup.bat cannot be changed: its drive field (characters 4 to 6 of its first "
                 "line) is \"E:b\", which ends in the middle of a word"),
             qPrintable(next.report()));
    QCOMPARE(snapshot(dir), afterFirst);
}

void tst_scriptops::networkSaveFillsTheBackupScriptAndTheRestoreField()
{
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    const ScriptOpOutcome saved =
        saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", "fileserver", "share");

    QCOMPARE(saved.report(), networkSaved);
    QCOMPARE(dir.read("networkbackup.bat"),
             QByteArray("REM network backup\r\nnet use \\\\fileserver\\share\r\nxcopy C:\\data "
                        "\\\\fileserver\\share\\data\r\n"));
    QCOMPARE(dir.read("networkrestore.bat"), QByteArray("::share: restore\r\nxcopy share:data C:\\data\r\n"));
    QCOMPARE(dir.read("backup.bat"), localBackup);
}

void tst_scriptops::driveLetterTypedWithItsColonGetsOnlyOne_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::newRow("letter") << "F" << QByteArray("REMF:backup");
    QTest::newRow("letter and colon") << "F:" << QByteArray("REMF:backup");
    QTest::newRow("letter and two colons") << "F::" << QByteArray("REMF:backup");
}

void tst_scriptops::driveLetterTypedWithItsColonGetsOnlyOne()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, firstLine);
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    QCOMPARE(saveDriveLetter(dir.path(), "backup.bat", "restore.bat", typed).report(), localSaved);
    QCOMPARE(dir.read("backup.bat"), firstLine + "\r\nxcopy C:\\data C:\\backup /e\r\n");
}

void tst_scriptops::secondNetworkSaveChangesNothingAndPointsToReset()
{
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    QCOMPARE(saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", "host", "Y").report(),
             networkSaved);
    const auto filled = snapshot(dir);

    const ScriptOpOutcome again =
        saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", "other", "Y");
    QCOMPARE(again.lines.first(), QStringLiteral("The network details were not saved."));
    QVERIFY2(again.report().contains("already written") && again.report().contains("Reset"),
             qPrintable(again.report()));
    QCOMPARE(again.lines.last(), QStringLiteral("No script was changed."));
    QCOMPARE(snapshot(dir), filled);
}

void tst_scriptops::networkDriveNameTypedWithItsColonGetsOnlyOne()
{
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    QCOMPARE(
        saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", "host.lan", "Z:").report(),
        networkSaved);
    QCOMPARE(
        dir.read("networkbackup.bat"),
        QByteArray(
            "REM network backup\r\nnet use \\\\host.lan\\Z\r\nxcopy C:\\data \\\\host.lan\\Z\\data\r\n"));
    QCOMPARE(dir.read("networkrestore.bat"), QByteArray("::Z: restore\r\nxcopy Z:data C:\\data\r\n"));
}

void tst_scriptops::entriesAScriptCannotHoldAreRefused_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("driveName");
    QTest::addColumn<QString>("problem");

    const QString letterHint = "type the letter of the backup drive, for example E, then click Save.";
    const QString hostHint = "type the name of the computer that holds the backup drive, then click Save.";
    const QString nameHint = "type the name of the backup drive on that computer, then click Save.";
    const QString control = "holds a line break or another control character, which a script cannot hold: "
                            "type it again.";
    QTest::newRow("empty drive letter") << false << ""
                                        << ""
                                        << ""
                                        << "The drive letter is empty: " + letterHint;
    QTest::newRow("blank drive letter") << false << "  "
                                        << ""
                                        << ""
                                        << "The drive letter holds only blanks: " + letterHint;
    QTest::newRow("a colon alone") << false << ":"
                                   << ""
                                   << ""
                                   << "The drive letter is empty: " + letterHint;
    QTest::newRow("line break in the drive letter") << false << "E\necho gotcha"
                                                    << ""
                                                    << ""
                                                    << "The drive letter " + control;
    QTest::newRow("tab in the drive letter") << false << "\tE"
                                             << ""
                                             << ""
                                             << "The drive letter " + control;
    const QString notALetter = "The drive letter must be a single letter, such as E: \"%1\" is not one.";
    QTest::newRow("blank before the letter") << false << " G"
                                             << ""
                                             << "" << notALetter.arg(" G");
    QTest::newRow("two letters") << false << "GG"
                                 << ""
                                 << "" << notALetter.arg("GG");
    QTest::newRow("a digit") << false << "1"
                             << ""
                             << "" << notALetter.arg("1");
    QTest::newRow("a command in the drive letter") << false << "X\"; touch /tmp/x; : \""
                                                   << ""
                                                   << "" << notALetter.arg("X\"; touch /tmp/x; : \"");
    const QString command =
        "The %1 \"%2\" holds \"%3\", which a script could take for part of a command: a %1 "
        "may hold only letters, digits and %4.";
    QTest::newRow("quote in the host name") << true << ""
                                            << "fs\"&del"
                                            << "share" << command.arg("host name", "fs\"&del", "\"", ". - _");
    QTest::newRow("blank in the host name")
        << true << ""
        << "file server"
        << "share" << command.arg("host name", "file server", " ", ". - _");
    QTest::newRow("ampersand in the drive name") << true << ""
                                                 << "host"
                                                 << "a&b" << command.arg("drive name", "a&b", "&", ". - _ $");
    QTest::newRow("percent in the drive name")
        << true << ""
        << "host"
        << "%PATH%" << command.arg("drive name", "%PATH%", "%", ". - _ $");
    QTest::newRow("drive name longer than the field")
        << true << ""
        << "host"
        << "verylongsharename"
        << "The drive name \"verylongsharename\" is longer than 8 characters: networkrestore.bat keeps it, "
           "with "
           "its colon, in characters 3 to 11 of its first line, and a longer one would not be found there at "
           "the next Save.";
    QTest::newRow("empty host name") << true << ""
                                     << ""
                                     << "share"
                                     << "The host name is empty: " + hostHint;
    QTest::newRow("blank host name") << true << ""
                                     << " \u00A0"
                                     << "share"
                                     << "The host name holds only blanks: " + hostHint;
    QTest::newRow("empty drive name") << true << ""
                                      << "host"
                                      << ""
                                      << "The drive name is empty: " + nameHint;
    QTest::newRow("blank drive name") << true << ""
                                      << "host"
                                      << "   "
                                      << "The drive name holds only blanks: " + nameHint;
    QTest::newRow("line break in the host name") << true << ""
                                                 << "host\r\ndel /q C:\\*"
                                                 << "share"
                                                 << "The host name " + control;
    QTest::newRow("zero in the drive name") << true << ""
                                            << "host" << QString("sh") + QChar(0) + "are"
                                            << "The drive name " + control;
}

void tst_scriptops::entriesAScriptCannotHoldAreRefused()
{
    QFETCH(bool, network);
    QFETCH(QString, letter);
    QFETCH(QString, host);
    QFETCH(QString, driveName);
    QFETCH(QString, problem);

    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    const auto before = snapshot(dir);
    const ScriptOpOutcome outcome =
        network ? saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", host, driveName)
                : saveDriveLetter(dir.path(), "backup.bat", "restore.bat", letter);
    QCOMPARE(outcome.lines,
             (QStringList{network ? "The network details were not saved." : "The drive name was not saved.",
                          problem, "No script was changed."}));
    QCOMPARE(snapshot(dir), before);
}

void tst_scriptops::resetCopiesTheTemplateByteForByte()
{
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    QVERIFY(QFile::remove(dir.filePath("networkbackup.bat")));
    const auto before = snapshot(dir);
    const ScriptOpOutcome reset = resetNetworkBackup(dir.path());

    QCOMPARE(reset.report(), resetDone);
    QCOMPARE(dir.read("networkbackup.bat"), networkTemplate);
    for (const char *untouched :
         {"backup.bat", "restore.bat", "networkrestore.bat", "reportfiles/networkbackup.bat"})
        QCOMPARE(dir.read(untouched), before[untouched]);

    dir.write("networkbackup.bat", "filled in");
    dir.write("reportfiles/networkbackup.bat", "");
    QCOMPARE(resetNetworkBackup(dir.path()).report(), resetDone);
    QCOMPARE(dir.read("networkbackup.bat"), QByteArray());
}

void tst_scriptops::savedScriptKeepsItsPermissions()
{
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                             QFileDevice::ReadGroup | QFileDevice::ReadUser | QFileDevice::WriteUser |
                             QFileDevice::ExeUser;
    QVERIFY(QFile::setPermissions(dir.filePath("backup.bat"), permissions));
    QCOMPARE(saveDriveLetter(dir.path(), "backup.bat", "restore.bat", "E").report(), localSaved);
    QCOMPARE(QFile::permissions(dir.filePath("backup.bat")), permissions);
}

void tst_scriptops::failureIsReportedAndChangesNothing_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("obstacle"); // missing:, directory:, readonly:, or content: followed by a file
    QTest::addColumn<QString>(
        "report"); // %1: the reason the system gives; <template>: its name in the folder

    const QString unchanged = "\nNo script was changed.";
    const QString localFailed = "The drive name was not saved.\n";
    const QString networkFailed = "The network details were not saved.\n";
    const QString resetFailed = "networkbackup.bat was not reset.\n";

    QTest::newRow("local: backup script missing")
        << Operation::LocalSave << "missing:backup.bat"
        << localFailed + "backup.bat cannot be read: %1." + unchanged;
    QTest::newRow("local: restore script missing")
        << Operation::LocalSave << "missing:restore.bat"
        << localFailed + "restore.bat cannot be read: %1." + unchanged;
    QTest::newRow("local: directory in place of the backup script")
        << Operation::LocalSave << "directory:backup.bat"
        << localFailed + "backup.bat cannot be read: %1." + unchanged;
    QTest::newRow("local: backup script read-only")
        << Operation::LocalSave << "readonly:backup.bat"
        << localFailed + "backup.bat cannot be written: %1." + unchanged;
    QTest::newRow("local: restore script read-only")
        << Operation::LocalSave << "readonly:restore.bat"
        << localFailed + "restore.bat cannot be written: %1." + unchanged;
    QTest::newRow("local: empty drive field")
        << Operation::LocalSave << "content:restore.bat"
        << localFailed +
               "restore.bat cannot be changed: its first line is too short to hold the drive field "
               "(characters 4 to 6 of its first line)." +
               unchanged;
    QTest::newRow("local: a lone colon for a drive field")
        << Operation::LocalSave << "lonecolon:backup.bat"
        << localFailed +
               "backup.bat cannot be changed: its drive field (characters 4 to 6 of its first line) is "
               "\":\", which holds no letter or digit and so cannot be a drive: write the drive there (for "
               "example E:) and save again." +
               unchanged;
    QTest::newRow("network: backup script missing")
        << Operation::NetworkSave << "missing:networkbackup.bat"
        << networkFailed + "networkbackup.bat cannot be read: %1." + unchanged;
    QTest::newRow("network: restore script missing")
        << Operation::NetworkSave << "missing:networkrestore.bat"
        << networkFailed + "networkrestore.bat cannot be read: %1." + unchanged;
    QTest::newRow("network: restore script read-only")
        << Operation::NetworkSave << "readonly:networkrestore.bat"
        << networkFailed + "networkrestore.bat cannot be written: %1." + unchanged;
    QTest::newRow("network: directory in place of the restore script")
        << Operation::NetworkSave << "directory:networkrestore.bat"
        << networkFailed + "networkrestore.bat cannot be read: %1." + unchanged;
    QTest::newRow("network: empty drive field")
        << Operation::NetworkSave << "content:networkrestore.bat"
        << networkFailed +
               "networkrestore.bat cannot be changed: its first line is too short to hold the drive "
               "field (characters 3 to 11 of its first line)." +
               unchanged;
    QTest::newRow("reset: template missing")
        << Operation::Reset << "missing:reportfiles/networkbackup.bat"
        << resetFailed + "The template <template> cannot be read: %1." + unchanged;
    QTest::newRow("reset: no template folder")
        << Operation::Reset << "missing:reportfiles"
        << resetFailed + "The template <template> cannot be read: %1." + unchanged;
    QTest::newRow("reset: target read-only")
        << Operation::Reset << "readonly:networkbackup.bat"
        << resetFailed + "networkbackup.bat cannot be written: %1." + unchanged;
    QTest::newRow("reset: directory in place of the target")
        << Operation::Reset << "directory:networkbackup.bat"
        << resetFailed + "networkbackup.bat cannot be written: %1." + unchanged;
}

void tst_scriptops::failureIsReportedAndChangesNothing()
{
    QFETCH(Operation, operation);
    QFETCH(QString, obstacle);
    QFETCH(QString, report);

    const QString kind = obstacle.section(':', 0, 0);
    const QString file = obstacle.section(':', 1);
    if (kind == "readonly" && runningAsRoot())
        QSKIP("root writes read-only files; the suite runs this as an unprivileged user");

    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    const QString path = dir.filePath(file);
    if (kind == "missing") {
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    } else if (kind == "directory") {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir(dir.path()).mkdir(file));
    } else if (kind == "readonly") {
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    } else if (kind == "content") {
        dir.write(file, "ab\r\nxcopy C:\\ D:\\\r\n");
    } else if (kind == "lonecolon") {
        dir.write(file, "REM:\r\nxcopy C:\\ D:\\\r\n");
    }
    const auto before = snapshot(dir);

    const ScriptOpOutcome outcome = run(operation, dir.path());

    // The reason between the two parts is the system's own wording; what surrounds it is ours.
    const QString expected =
        report.replace("<template>", QDir::toNativeSeparators("reportfiles/networkbackup.bat"));
    const QString head = expected.section("%1", 0, 0);
    const QString tail = expected.section("%1", 1);
    const QString shown = outcome.report();
    if (expected.contains("%1")) {
        QVERIFY2(shown.startsWith(head) && shown.endsWith(tail), qPrintable(shown));
        QVERIFY2(shown.size() > head.size() + tail.size(), "the report should give the system's reason");
    } else {
        QCOMPARE(shown, expected);
    }
    QCOMPARE(snapshot(dir), before);
}

void tst_scriptops::secondReplacementFailingSaysWhatChanged()
{
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    ScriptWriter writer;
    QCOMPARE(writer.prepare(dir.filePath("backup.bat"), "new backup"), QString());
    QCOMPARE(writer.prepare(dir.filePath("restore.bat"), "new restore"), QString());
    // Between preparing and putting in place, the restore script turns into a folder that holds a file,
    // which nothing can replace.
    QVERIFY(QFile::remove(dir.filePath("restore.bat")));
    QVERIFY(QDir(dir.path()).mkpath("restore.bat/inside"));

    const RewriteOutcome outcome = writer.commit();
    QCOMPARE(outcome.written, QStringList{"backup.bat"});
    QCOMPARE(outcome.problem.size(), 2);
    QVERIFY2(outcome.problem[0].startsWith("restore.bat cannot be written: ") &&
                 outcome.problem[0].size() > QString("restore.bat cannot be written: .").size(),
             qPrintable(outcome.problem[0]));
    QCOMPARE(outcome.problem[1], QStringLiteral("backup.bat was changed; restore.bat was not."));
    QCOMPARE(dir.read("backup.bat"), QByteArray("new backup"));
    QVERIFY(QFileInfo(dir.filePath("restore.bat")).isDir());
}

QTEST_GUILESS_MAIN(tst_scriptops)
#include "tst_scriptops.moc"
