// The Windows example scripts under Wine's cmd.exe, rewritten by the program's own Save, network Save
// and Reset and started with the program's own command line, exactly as QProcess hands it to Windows
// (tests/windows/runcommandline.cpp). The scripts live in a folder whose path holds blanks, & ( ) ^ , ; =
// and letters beyond ASCII, on a drive D:; the backup drive is Q:, the network share \\fileserver\N,
// also mapped as the drive N:. Each drive is a temporary folder mapped through the Wine prefix's
// dosdevices.
//
// Run by tools/windows.sh, which installs Wine, builds the starter with MinGW-w64 and names it in
// ZQ_WINDOWS_STARTER. What it cannot show: how Windows' own cmd.exe, xcopy and network shares behave,
// and the program's Windows build itself (there is no Qt for Windows here).
#include "editing/scriptops.h"
#include "running/scriptcommand.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString scriptFolderName = QString::fromUtf16(u"R&D (x86) ^,;= R\u00E9sum\u00E9");
const QStringList demoFiles{"budget.csv", "letter.txt", "notes.txt"};

struct Run
{
    int exitStatus = -1;
    QString output;
    QString errors;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Empties a folder that a drive letter points to, keeping the folder itself.
bool emptyFolder(const QString &path)
{
    QDir dir(path);
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : entries) {
        const QString full = dir.filePath(entry);
        if (QFileInfo(full).isDir() ? !QDir(full).removeRecursively() : !QFile::remove(full))
            return false;
    }
    return true;
}

} // namespace

class tst_winexamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void commandLineRunsExactlyTheScriptInItsFolder_data();
    void commandLineRunsExactlyTheScriptInItsFolder();
    void backupCopiesTheDemoFolderToTheSavedDrive();
    void restoreBringsADeletedFileBack();
    void scriptsForAMissingDriveFailAndSaySo_data();
    void scriptsForAMissingDriveFailAndSaySo();
    void networkBackupAndRestoreUseTheSavedShare();
    void resetNetworkBackupReachesNoShareAgain();

private:
    QProcessEnvironment wineEnvironment() const;
    Run runWine(const QStringList &arguments, int timeout);
    // Runs the script as the program does: cmd.exe with the program's command line, in the folder.
    Run runScript(const QString &scriptName);
    Run runCommandLine(const QString &commandLine);
    QString folder() const { return m_machine.filePath("computer/" + scriptFolderName); }
    QString windowsFolder() const { return "D:/" + scriptFolderName; }
    QString backupDrive() const { return m_machine.filePath("drive"); }
    QString share() const { return m_machine.filePath("share"); }

    QTemporaryDir m_prefix;
    QTemporaryDir m_machine;
    QString m_wine;
    QString m_starter;
};

void tst_winexamples::initTestCase()
{
    m_wine = QStandardPaths::findExecutable("wine");
    QVERIFY2(!m_wine.isEmpty(), "Wine is not installed: run this test through tools/windows.sh");
    m_starter = qEnvironmentVariable("ZQ_WINDOWS_STARTER");
    QVERIFY2(QFile::exists(m_starter),
             "ZQ_WINDOWS_STARTER does not name the starter built with MinGW-w64: run "
             "this test through tools/windows.sh");
    QVERIFY(m_prefix.isValid());
    QVERIFY(m_machine.isValid());

    const Run boot = runWine({"wineboot", "--init"}, 300000);
    QVERIFY2(boot.exitStatus == 0, qPrintable("Wine could not set up its prefix:\n" + boot.errors));
    for (const char *name : {"computer", "drive", "share"})
        QVERIFY(QDir(m_machine.path()).mkdir(name));
    const QDir devices(m_prefix.filePath("dosdevices"));
    QVERIFY(devices.exists());
    QVERIFY(devices.mkpath("unc/fileserver"));
    const QList<QPair<QString, QString>> links{{"d:", m_machine.filePath("computer")},
                                               {"q:", backupDrive()},
                                               {"n:", share()},
                                               {"unc/fileserver/n", share()}};
    for (const auto &[name, target] : links)
        QVERIFY2(QFile::link(target, devices.filePath(name)), qPrintable("cannot map " + name));
}

void tst_winexamples::init()
{
    for (const QString &drive : {m_machine.filePath("computer"), backupDrive(), share()})
        QVERIFY(emptyFolder(drive));
    const QString windows = QFINDTESTDATA("../examples/windows");
    const QString demo = QFINDTESTDATA("../examples/demo");
    QVERIFY(!windows.isEmpty() && !demo.isEmpty());
    QVERIFY(copyTree(windows, folder()));
    QVERIFY(copyTree(demo, folder() + "/demo"));
}

void tst_winexamples::cleanupTestCase()
{
    if (m_wine.isEmpty() || !m_prefix.isValid())
        return;
    // The Wine server of the prefix would otherwise outlive the test for a few seconds.
    QProcess server;
    server.setProcessEnvironment(wineEnvironment());
    server.start("wineserver", {"-k"});
    if (!server.waitForFinished(10000))
        server.kill();
    server.waitForFinished(2000);
}

QProcessEnvironment tst_winexamples::wineEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WINEPREFIX", m_prefix.path());
    environment.insert("WINEDEBUG", "-all");
    // No browser or .NET runtime to offer, no window to open.
    environment.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // Wine turns file names into Windows text by the locale; the script folder's name is UTF-8.
    environment.insert("LC_ALL", "C.UTF-8");
    return environment;
}

Run tst_winexamples::runWine(const QStringList &arguments, int timeout)
{
    QProcess wine;
    wine.setProcessEnvironment(wineEnvironment());
    wine.setStandardInputFile(QProcess::nullDevice());
    wine.start(m_wine, arguments);
    Run run;
    if (!wine.waitForFinished(timeout)) {
        wine.kill();
        wine.waitForFinished(5000);
        run.errors = "Wine did not end in time: " + wine.errorString();
        return run;
    }
    run.exitStatus = wine.exitStatus() == QProcess::NormalExit ? wine.exitCode() : -1;
    // cmd writes the console's code page; every text checked here is ASCII.
    run.output = QString::fromLatin1(wine.readAllStandardOutput());
    run.errors = QString::fromLatin1(wine.readAllStandardError());
    return run;
}

Run tst_winexamples::runScript(const QString &scriptName)
{
    const ScriptHost host = ScriptHost::WindowsCommandInterpreter;
    const QString problem = scriptCommandProblem(host, windowsFolder(), scriptName);
    if (!problem.isEmpty())
        return {-1, {}, "refused: " + problem};
    const ScriptCommand command = scriptCommand(host, nativeInterpreter(host), windowsFolder(), scriptName);
    // As QProcess on Windows joins them: the program, quoted when it holds a blank, then a blank and
    // the native arguments after the (empty) argument list.
    QString program = QString(command.program).replace('/', '\\');
    if (program.contains(' '))
        program = '"' + program + '"';
    return runCommandLine(program + "  " + command.nativeArguments);
}

Run tst_winexamples::runCommandLine(const QString &commandLine)
{
    const QString file = m_machine.filePath("commandline.txt");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return {-1, {}, "cannot write " + file};
    out.write(QString(windowsFolder()).replace('/', '\\').toUtf8() + '\n' + commandLine.toUtf8());
    out.close();
    return runWine({m_starter, "Z:" + QString(file).replace('/', '\\')}, 180000);
}

void tst_winexamples::commandLineRunsExactlyTheScriptInItsFolder_data()
{
    QTest::addColumn<bool>("programsCommandLine");
    QTest::addColumn<bool>("runs");

    QTest::newRow("the program's command line") << true << true;
    // What cmd.exe got before: the arguments one by one, quoted as Qt quotes them. It shows that this
    // test can tell a command line that runs another thing.
    QTest::newRow("separate arguments quoted by Qt's rule") << false << false;
}

void tst_winexamples::commandLineRunsExactlyTheScriptInItsFolder()
{
    QFETCH(bool, programsCommandLine);
    QFETCH(bool, runs);

    // The probe leaves a file beside itself, found through its own path, and one in its working
    // directory: both must land in the script folder.
    QFile probe(folder() + "/probe.bat");
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.write("@echo off\r\necho ran>\"%~dp0by-path.txt\"\r\necho ran>in-cwd.txt\r\nexit /b 7\r\n");
    probe.close();

    const QString path = QString(windowsFolder() + "/probe.bat").replace('/', '\\');
    const Run run = programsCommandLine
                        ? runScript("probe.bat")
                        : runCommandLine("C:\\Windows\\System32\\cmd.exe /d /c \"" + path + "\"");
    if (runs) {
        QVERIFY2(run.exitStatus == 7, qPrintable("the probe did not run:\n" + run.output + run.errors));
        QVERIFY2(QFile::exists(folder() + "/by-path.txt"), "the probe ran under another name");
        QVERIFY2(QFile::exists(folder() + "/in-cwd.txt"), "the probe ran in another folder");
    } else {
        QVERIFY2(run.exitStatus != 7 && !QFile::exists(folder() + "/by-path.txt"),
                 "cmd.exe ran the probe from a command line it splits: this test can no longer tell");
    }
}

void tst_winexamples::backupCopiesTheDemoFolderToTheSavedDrive()
{
    const ScriptOpOutcome saved = saveDriveLetter(folder(), "backup.bat", "restore.bat", "Q");
    QCOMPARE(saved.report(), testsupport::driveSavedReport);

    const Run run = runScript("backup.bat");
    QVERIFY2(run.exitStatus == 0, qPrintable("Backup failed:\n" + run.output + run.errors));
    QVERIFY2(run.output.contains("Backing up the demo folder to Q:\\ZelquinBackup"), qPrintable(run.output));
    for (const QString &name : demoFiles) {
        QVERIFY2(readAll(backupDrive() + "/ZelquinBackup/demo/" + name) ==
                     readAll(folder() + "/demo/" + name),
                 qPrintable(name + " was not copied to the drive as it is"));
    }
}

void tst_winexamples::restoreBringsADeletedFileBack()
{
    QCOMPARE(saveDriveLetter(folder(), "backup.bat", "restore.bat", "Q").report(),
             testsupport::driveSavedReport);
    const QByteArray letter = readAll(folder() + "/demo/letter.txt");
    const Run backup = runScript("backup.bat");
    QVERIFY2(backup.exitStatus == 0, qPrintable("Backup failed:\n" + backup.output + backup.errors));

    QVERIFY(QFile::remove(folder() + "/demo/letter.txt"));
    const Run restore = runScript("restore.bat");
    QVERIFY2(restore.exitStatus == 0, qPrintable("Restore failed:\n" + restore.output + restore.errors));
    QVERIFY2(readAll(folder() + "/demo/letter.txt") == letter,
             "Restore did not bring letter.txt back as it was");
}

void tst_winexamples::scriptsForAMissingDriveFailAndSaySo_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");

    QTest::newRow("Backup") << "backup.bat"
                            << "The backup drive M: is not there.";
    QTest::newRow("Restore") << "restore.bat"
                             << "There is no backup on drive M:.";
}

void tst_winexamples::scriptsForAMissingDriveFailAndSaySo()
{
    QFETCH(QString, script);
    QFETCH(QString, message);

    QCOMPARE(saveDriveLetter(folder(), "backup.bat", "restore.bat", "M").report(),
             testsupport::driveSavedReport);
    const Run run = runScript(script);
    QVERIFY2(run.exitStatus > 0, qPrintable(script + " succeeded without its drive:\n" + run.output));
    QVERIFY2(run.errors.contains(message), qPrintable("the error output does not say why:\n" + run.errors));
    QVERIFY2(QDir(backupDrive()).isEmpty(), "a script wrote to a drive it was not given");
}

void tst_winexamples::networkBackupAndRestoreUseTheSavedShare()
{
    const ScriptOpOutcome saved =
        saveNetworkDetails(folder(), "networkbackup.bat", "networkrestore.bat", "fileserver", "N");
    QCOMPARE(saved.report(), testsupport::networkSavedReport);

    const Run backup = runScript("networkbackup.bat");
    QVERIFY2(backup.exitStatus == 0, qPrintable("network Backup failed:\n" + backup.output + backup.errors));
    for (const QString &name : demoFiles) {
        QVERIFY2(readAll(share() + "/ZelquinBackup/demo/" + name) == readAll(folder() + "/demo/" + name),
                 qPrintable(name + " was not copied to the share as it is"));
    }

    const QByteArray budget = readAll(folder() + "/demo/budget.csv");
    QVERIFY(QFile::remove(folder() + "/demo/budget.csv"));
    const Run restore = runScript("networkrestore.bat");
    QVERIFY2(restore.exitStatus == 0,
             qPrintable("network Restore failed:\n" + restore.output + restore.errors));
    QVERIFY2(readAll(folder() + "/demo/budget.csv") == budget,
             "network Restore did not bring budget.csv back");
}

void tst_winexamples::resetNetworkBackupReachesNoShareAgain()
{
    QCOMPARE(
        saveNetworkDetails(folder(), "networkbackup.bat", "networkrestore.bat", "fileserver", "N").report(),
        testsupport::networkSavedReport);
    QCOMPARE(resetNetworkBackup(folder()).report(), testsupport::resetReport);
    QCOMPARE(readAll(folder() + "/networkbackup.bat"), readAll(folder() + "/reportfiles/networkbackup.bat"));

    const Run run = runScript("networkbackup.bat");
    QVERIFY2(run.exitStatus > 0, qPrintable("the template reached a share:\n" + run.output));
    QVERIFY2(run.errors.contains("The share \\\\aaa\\bbb cannot be reached."),
             qPrintable("the error output does not say why:\n" + run.errors));
    QVERIFY2(QDir(share()).isEmpty(), "the template wrote to the saved share");
}

QTEST_GUILESS_MAIN(tst_winexamples)
#include "tst_winexamples.moc"
