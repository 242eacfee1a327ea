// Save, network Save and Reset on real files in a temporary folder, without a window: the reports, the
// exact bytes written, and that a failure at any step is reported and leaves every script as it was.
// Run as an unprivileged user, so that read-only files really cannot be written. What happens to the
// files themselves on a POSIX system is in tst_scriptfiles.
#include "editing/scriptops.h"
#include "editing/scripttext.h"
#include "editing/scriptwriter.h"
#include "testsupport.h"

#include <QElapsedTimer>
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
    // As Reset leaves the folder: the network backup script is its template.
    dir.write("reportfiles/networkbackup.bat", networkBackup);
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
    void firstLinesWithBlanksAreSavedWithTheirBlanks_data();
    void firstLinesWithBlanksAreSavedWithTheirBlanks();
    void secondNetworkSaveIsRefusedWhateverTheNamesHold_data();
    void secondNetworkSaveIsRefusedWhateverTheNamesHold();
    void longShareNameIsFoundAgainAfterReset();
    void networkSaveWithoutItsTemplateChangesNothing();
    void craftedFirstLineIsRefusedAtOnce_data();
    void craftedFirstLineIsRefusedAtOnce();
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

    // The blank after "C:" is the line's, not the drive's: it stays, and so the next Save finds the
    // field again.
    QCOMPARE(saved.report(), localSaved);
    QCOMPARE(dir.read("backup.bat"), QByteArray("REME: backup\r\nxcopy E:\\data E:\\backup /e\r\n"));
    QCOMPARE(dir.read("restore.bat"), QByteArray("REME: restore\r\nxcopy E:\\backup C:\\data /e"));
    QCOMPARE(dir.read("networkbackup.bat"), before["networkbackup.bat"]);
    QCOMPARE(dir.read("networkrestore.bat"), before["networkrestore.bat"]);

    QCOMPARE(saveDriveLetter(dir.path(), "backup.bat", "restore.bat", "F").report(), localSaved);
    QCOMPARE(dir.read("backup.bat"), QByteArray("REMF: backup\r\nxcopy F:\\data F:\\backup /e\r\n"));
    QCOMPARE(dir.read("restore.bat"), QByteArray("REMF: restore\r\nxcopy F:\\backup C:\\data /e"));

    // A field that a drive written without the blank has run into the word after it is refused:
    // rewriting "F:b" would eat the "b" of every "F:b" in the script.
    dir.write("backup.bat", "REMF:backup\r\ncopy F:b\r\n");
    const auto withoutBlank = snapshot(dir);
    const ScriptOpOutcome next = saveDriveLetter(dir.path(), "backup.bat", "restore.bat", "G");
    QVERIFY2(next.report().contains(
                 "backup.bat cannot be changed: its drive field (characters 4 to 6 of its first "
                 "line) is \"F:b\", which ends in the middle of a word"),
             qPrintable(next.report()));
    QCOMPARE(snapshot(dir), withoutBlank);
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
    QCOMPARE(dir.read("networkrestore.bat"),
             QByteArray("::share:\\saved\\ restore\r\nxcopy share:\\saved\\data C:\\data\r\n"));
    QCOMPARE(dir.read("backup.bat"), localBackup);
}

void tst_scriptops::driveLetterTypedWithItsColonGetsOnlyOne_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("drive");
    QTest::newRow("letter") << "F" << QByteArray("F:");
    QTest::newRow("letter and colon") << "F:" << QByteArray("F:");
    QTest::newRow("letter and two colons") << "F::" << QByteArray("F:");
    // Windows takes drive letters in either case; on the POSIX systems the example drives are folders
    // whose names keep their case, so the letter is saved as typed.
    QTest::newRow("small letter") << "f" << QByteArray("f:");
}

void tst_scriptops::driveLetterTypedWithItsColonGetsOnlyOne()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, drive);
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    QCOMPARE(saveDriveLetter(dir.path(), "backup.bat", "restore.bat", typed).report(), localSaved);
    QCOMPARE(dir.read("backup.bat"),
             "REM" + drive + " backup\r\nxcopy " + drive + "\\data " + drive + "\\backup /e\r\n");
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
    QCOMPARE(dir.read("networkrestore.bat"),
             QByteArray("::Z:\\saved\\ restore\r\nxcopy Z:\\saved\\data C:\\data\r\n"));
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
    const QString notADriveLetter = "%1 is not a drive letter: a drive letter is one of A to Z.";
    for (const QString &letter : {QStringLiteral("É"), QStringLiteral("ß"), QStringLiteral("Д"),
                                  QStringLiteral("ª"), QStringLiteral("é"), QString(QChar(0xFF25))})
        QTest::newRow(qPrintable("letter outside A to Z: " + letter)) << false << letter << ""
                                                                      << "" << notADriveLetter.arg(letter);
    QTest::newRow("letter outside A to Z, with its colon") << false << "É:"
                                                           << ""
                                                           << "" << notADriveLetter.arg("É");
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
        << "share"
        << "The host name \"file server\" holds a blank, which a script could take for part of a command: a "
           "host name may hold only letters, digits and . - _.";
    QTest::newRow("non-breaking blank in the drive name")
        << true << ""
        << "host" << QString("back") + QChar(0xA0) + "ups"
        << "The drive name \"back" + QString(QChar(0xA0)) +
               "ups\" holds a blank (U+00A0), which a script could take for part of a command: a drive name "
               "may hold only letters, digits and . - _ $.";
    QTest::newRow("ampersand in the drive name") << true << ""
                                                 << "host"
                                                 << "a&b" << command.arg("drive name", "a&b", "&", ". - _ $");
    QTest::newRow("percent in the drive name")
        << true << ""
        << "host"
        << "%PATH%" << command.arg("drive name", "%PATH%", "%", ". - _ $");
    QTest::newRow("drive name longer than a share name can be")
        << true << ""
        << "host" << QString(81, 'n')
        << "The drive name \"" + QString(81, 'n') +
               "\" is longer than 80 characters, the longest name Windows gives a share.";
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

void tst_scriptops::firstLinesWithBlanksAreSavedWithTheirBlanks_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("saved"); // empty: refused, and nothing changes

    const QByteArray body(
        "xcopy C:\\data E:\\backup /s /y\nif not exist E:\\NUL goto nodrive\ndrive=\"E:\"\n");
    const QByteArray savedBody(
        "xcopy C:\\data F:\\backup /s /y\nif not exist F:\\NUL goto nodrive\ndrive=\"F:\"\n");
    QTest::newRow("no blank") << false << ":: E:\n" + body << ":: F:\n" + savedBody;
    QTest::newRow("blank before") << false << "REM E:\n" + body << "REM F:\n" + savedBody;
    QTest::newRow("blank after") << false << "#  E: is the backup drive\n" + body
                                 << "#  F: is the backup drive\n" + savedBody;
    QTest::newRow("no field: a letter between blanks")
        << false << "#   E is the drive\n" + body << QByteArray();
    QTest::newRow("two blanks before") << false << "REM  E:\n" + body << "REM  F:\n" + savedBody;
    QTest::newRow("crlf line ends") << false << QByteArray("REM E:\n" + body).replace("\n", "\r\n")
                                    << QByteArray("REM F:\n" + savedBody).replace("\n", "\r\n");
    QTest::newRow("no field: a first line of blanks") << false << "REM      \n" + body << QByteArray();
    QTest::newRow("no field: a command") << false << "echo hi\n" + body << QByteArray();

    const QByteArray restore("share=\"backups:\"\nfor c in network/*/\"backups:\"; do :; done\n");
    const QByteArray savedRestore("share=\"data:\"\nfor c in network/*/\"data:\"; do :; done\n");
    QTest::newRow("network: no blank") << true << "# backups:\n" + restore << "# data:\n" + savedRestore;
    QTest::newRow("network: blank before")
        << true << "#   backups:\n" + restore << "#   data:\n" + savedRestore;
    QTest::newRow("network: blank after")
        << true << "::backups: is the share\n" + restore << "::data: is the share\n" + savedRestore;
    QTest::newRow("network: blanks on both sides")
        << true << "#  share:  \n" + QByteArray(restore).replace("backups:", "share:")
        << "#  data:  \n" + savedRestore;
    QTest::newRow("network: words after the share")
        << true << "#  backups: is the share\n" + restore << "#  data: is the share\n" + savedRestore;
    QTest::newRow("network: crlf line ends")
        << true << QByteArray("# backups:\n" + restore).replace("\n", "\r\n")
        << QByteArray("# data:\n" + savedRestore).replace("\n", "\r\n");
    QTest::newRow("network: no field") << true << "#\n" + restore << QByteArray();
}

void tst_scriptops::firstLinesWithBlanksAreSavedWithTheirBlanks()
{
    QFETCH(bool, network);
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, saved);

    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    dir.write(network ? "networkrestore.bat" : "backup.bat", script);
    const auto before = snapshot(dir);
    const ScriptOpOutcome outcome =
        network ? saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", "host", "data")
                : saveDriveLetter(dir.path(), "backup.bat", "restore.bat", "F");
    if (saved.isEmpty()) {
        QVERIFY2(outcome.report().endsWith("No script was changed."), qPrintable(outcome.report()));
        QCOMPARE(snapshot(dir), before);
        return;
    }
    QCOMPARE(outcome.report(), network ? networkSaved : localSaved);
    QCOMPARE(dir.read(network ? "networkrestore.bat" : "backup.bat"), saved);
}

void tst_scriptops::secondNetworkSaveIsRefusedWhateverTheNamesHold_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("drive");

    QTest::newRow("a host holding bbb") << "bbbserver"
                                        << "backups";
    QTest::newRow("a drive holding aaa") << "server"
                                         << "aaadata";
    QTest::newRow("names holding both") << "aaabbb"
                                        << "bbbaaa";
    QTest::newRow("names that make a placeholder where they meet the text") << "xa"
                                                                            << "bb";
}

void tst_scriptops::secondNetworkSaveIsRefusedWhateverTheNamesHold()
{
    QFETCH(QString, host);
    QFETCH(QString, drive);

    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    const QByteArray templateText("host=\"aaa\"\nshare=\"bbb\"\ntarget=\"network/aaa/bbb\"\n\\\\aaa\\bbb\n");
    dir.write("networkbackup.bat", templateText);
    dir.write("reportfiles/networkbackup.bat", templateText);
    QCOMPARE(saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", host, drive).report(),
             networkSaved);
    const QByteArray filled = QByteArray(templateText)
                                  .replace("aaa", "\x01")
                                  .replace("bbb", "\x02")
                                  .replace("\x01", host.toUtf8())
                                  .replace("\x02", drive.toUtf8());
    QCOMPARE(dir.read("networkbackup.bat"), filled);
    const auto afterFirst = snapshot(dir);

    const ScriptOpOutcome again =
        saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", "other", "data");
    QCOMPARE(again.lines,
             (QStringList{"The network details were not saved.",
                          "networkbackup.bat cannot be changed: it is no longer the template " +
                              QDir::toNativeSeparators("reportfiles/networkbackup.bat") +
                              ": the network details were already written into it (or it was changed by "
                              "hand), and an \"aaa\" or \"bbb\" in it now may be part of a name. Click Reset "
                              "to bring back the template, then enter the host name and drive name and click "
                              "Save.",
                          "No script was changed."}));
    QCOMPARE(snapshot(dir), afterFirst);
}

void tst_scriptops::longShareNameIsFoundAgainAfterReset()
{
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    const QByteArray restore("# backups:\nshare=\"backups:\"\nshare=${share%:}\n");
    dir.write("networkrestore.bat", restore);
    const QString longest(80, 'L');
    for (const QString &share : {QStringLiteral("BackupShare"), longest}) {
        QCOMPARE(
            saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", "host", share).report(),
            networkSaved);
        QCOMPARE(dir.read("networkbackup.bat"),
                 QByteArray(networkBackup).replace("aaa", "host").replace("bbb", share.toUtf8()));
        QCOMPARE(dir.read("networkrestore.bat"),
                 QByteArray(restore).replace("backups:", share.toUtf8() + ':'));

        QCOMPARE(resetNetworkBackup(dir.path()).report(), resetDone);
        QCOMPARE(saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", "host", "data")
                     .report(),
                 networkSaved);
        QCOMPARE(dir.read("networkrestore.bat"), QByteArray(restore).replace("backups:", "data:"));
        QCOMPARE(resetNetworkBackup(dir.path()).report(), resetDone);
        dir.write("networkrestore.bat", restore);
    }
}

void tst_scriptops::networkSaveWithoutItsTemplateChangesNothing()
{
    // With no template to compare with, a host called bbbserver could not be told from a placeholder.
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    QCOMPARE(
        saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", "bbbserver", "x").report(),
        networkSaved);
    QVERIFY(QFile::remove(dir.filePath("reportfiles/networkbackup.bat")));
    const auto filled = snapshot(dir);
    const ScriptOpOutcome again =
        saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat", "host", "data");
    QVERIFY2(again.report().startsWith("The network details were not saved.\nThe template "),
             qPrintable(again.report()));
    QCOMPARE(snapshot(dir), filled);
}

void tst_scriptops::craftedFirstLineIsRefusedAtOnce_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("saved");

    const QByteArray replacement("\xEF\xBF\xBD"); // U+FFFD in UTF-8
    // The first character is not valid text, so that the field's text stands everywhere but at its place.
    QTest::newRow("not valid text before 300,000 replacement characters")
        << "#  \xFF" + replacement.repeated(300000) << false;
    QTest::newRow("a field of three-byte letters and a colon, 100,000 times")
        << "REM" + QByteArray("\xE3\x82\xA2\xE3\x82\xA2: ").repeated(100000) << true;
    QTest::newRow("300,000 drives after the field")
        << "REM E:\n" + QByteArray("E: ").repeated(300000) << true;
}

void tst_scriptops::craftedFirstLineIsRefusedAtOnce()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, saved);
    if (encodeLocal(QString(QChar(0xFFFD))) != QByteArray("\xEF\xBF\xBD"))
        QSKIP("the script is made for a system that writes text in UTF-8");

    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    dir.write("backup.bat", script);
    QElapsedTimer timer;
    timer.start();
    const ScriptOpOutcome outcome = saveDriveLetter(dir.path(), "backup.bat", "restore.bat", "F");
    const qint64 elapsed = timer.elapsed();
    if (saved)
        QCOMPARE(outcome.report(), localSaved);
    else
        QVERIFY2(outcome.report().contains("backup.bat cannot be changed: its drive field (characters 4 to 6 "
                                           "of its first line) is not valid text"),
                 qPrintable(outcome.report()));
    // The one timed check: the save took seconds per 100 KB of such a line when it decoded the line
    // again for every occurrence of the field.
    QVERIFY2(elapsed < 2000, qPrintable(QStringLiteral("the save took %1 ms").arg(elapsed)));
}

void tst_scriptops::resetCopiesTheTemplateByteForByte()
{
    testsupport::ScriptDir dir;
    writeAllScripts(dir);
    dir.write("reportfiles/networkbackup.bat", networkTemplate);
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
    QTest::newRow("network: template missing")
        << Operation::NetworkSave << "missing:reportfiles/networkbackup.bat"
        << networkFailed +
               "The template <template> cannot be read: %1. Without it, a placeholder cannot be told from a "
               "name that an earlier Save wrote." +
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
