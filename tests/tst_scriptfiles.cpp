// What Save and Reset do to the files themselves on a POSIX system, run as an unprivileged user: a disk
// that fills up part way keeps the old bytes; a script whose owner, group, other names, special bits,
// link or read-only folder a new file would lose is written in place and keeps them all; named pipes,
// devices, directories and huge files are refused without blocking; a folder whose name is not valid
// text, or that has been deleted, never leads to another folder's files.
#include "editing/scriptops.h"
#include "running/scriptrun.h"
#include "settings/scriptfolder.h"
#include "testsupport.h"

#include <QSignalSpy>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray backupScript("#  E:\r\necho copying to E:\r\n");
const QByteArray restoreScript("#  E:\r\necho restoring from E:\r\n");
const QByteArray networkScript("# \\\\aaa\\bbb\r\n");
const QByteArray networkRestoreScript("# backups:\r\n");
const QByteArray templateScript("# template \\\\aaa\\bbb\r\n");

void writeScripts(const testsupport::ScriptDir &dir)
{
    dir.write("backup.bat", backupScript);
    dir.write("restore.bat", restoreScript);
    dir.write("networkbackup.bat", networkScript);
    dir.write("networkrestore.bat", networkRestoreScript);
    QVERIFY(QDir(dir.path()).mkpath("reportfiles"));
    dir.write("reportfiles/networkbackup.bat", templateScript);
}

struct stat statOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

using testsupport::FileSizeLimit;

} // namespace

class tst_scriptfiles : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskKeepsTheOldBytes_data();
    void fullDiskKeepsTheOldBytes();
    void saveKeepsWhatANewFileWouldLose_data();
    void saveKeepsWhatANewFileWouldLose();
    void onlyRegularFilesAreReadOrWritten_data();
    void onlyRegularFilesAreReadOrWritten();
    void folderWhoseNameIsNotTextIsTheOnlyOneTouched();
    void goneOrUnreadableFolderIsReportedAndNothingIsTouched_data();
    void goneOrUnreadableFolderIsReportedAndNothingIsTouched();
};

void tst_scriptfiles::fullDiskKeepsTheOldBytes_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("network Save, written beside and renamed") << false << false;
    QTest::newRow("network Save, written in place") << false << true;
    QTest::newRow("Reset, written beside and renamed") << true << false;
    QTest::newRow("Reset, written in place") << true << true;
}

void tst_scriptfiles::fullDiskKeepsTheOldBytes()
{
    QFETCH(bool, reset);
    QFETCH(bool, inPlace);

    testsupport::ScriptDir dir;
    writeScripts(dir);
    // The old text fits the room the disk has left, the new one does not: the template is large, and
    // the long host name makes the network backup script grow.
    const QString target = "networkbackup.bat";
    if (reset)
        dir.write("reportfiles/networkbackup.bat", templateScript + QByteArray(8192, 'x'));
    else // as the template has it, so that the Save fills it
        for (const QString &name : {target, QStringLiteral("reportfiles/networkbackup.bat")})
            dir.write(name, networkScript + QByteArray("echo \\\\aaa\\bbb\r\n").repeated(200));
    if (inPlace) // a second name makes replacing the file lose something
        QVERIFY(::link(QFile::encodeName(dir.filePath(target)), QFile::encodeName(dir.filePath("other"))) ==
                0);
    const QByteArray before = dir.read(target);
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    ScriptOpOutcome outcome;
    {
        FileSizeLimit limit(4096);
        outcome = reset ? resetNetworkBackup(dir.path())
                        : saveNetworkDetails(dir.path(), "networkbackup.bat", "networkrestore.bat",
                                             "fileserver-in-the-basement", "backups");
    }
    const QString report = outcome.report();
    // The system's own reason, as the operator would get "No space left on device" from a full disk.
    QVERIFY2(report.contains(target + " cannot be written: " + qt_error_string(EFBIG) + ".") &&
                 report.endsWith("No script was changed."),
             qPrintable(report));
    QCOMPARE(dir.read(target), before);
    QCOMPARE(dir.read("networkrestore.bat"), networkRestoreScript);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);
    if (inPlace)
        QCOMPARE(dir.read("other"), before);
}

void tst_scriptfiles::saveKeepsWhatANewFileWouldLose_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("another name (hard link)") << "hardlink";
    QTest::newRow("setgid bit") << "setgid";
    QTest::newRow("read-only folder") << "readonlyfolder";
    QTest::newRow("symbolic link") << "symlink";
    QTest::newRow("another user's file, writable through the group") << "otheruser";
}

void tst_scriptfiles::saveKeepsWhatANewFileWouldLose()
{
    QFETCH(QString, kind);

    QString folder;
    testsupport::ScriptDir dir;
    folder = dir.path();
    if (kind == "otheruser") {
        // Files of root's that only root can set up; tools/test.sh does, before it hands over.
        folder = qEnvironmentVariable("ZQ_FOREIGN_SCRIPTS");
        if (folder.isEmpty() || ::geteuid() == 0)
            QSKIP("needs scripts of another user: run the suite through tools/test.sh as root");
        for (const char *name : {"backup.bat", "restore.bat"}) {
            QFile file(QDir(folder).filePath(name));
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
            file.write(name == QByteArray("backup.bat") ? backupScript : restoreScript);
        }
    } else {
        writeScripts(dir);
    }
    const QString backup = QDir(folder).filePath("backup.bat");
    if (kind == "hardlink") {
        QVERIFY(::link(QFile::encodeName(backup), QFile::encodeName(dir.filePath("second name"))) == 0);
    } else if (kind == "setgid") {
        QVERIFY(::chmod(QFile::encodeName(backup), 02664) == 0);
        QVERIFY(statOf(backup).st_mode & S_ISGID);
    } else if (kind == "symlink") {
        QVERIFY(QDir(dir.path()).mkdir("real"));
        QVERIFY(QFile::rename(backup, dir.filePath("real/backup.bat")));
        QVERIFY(QFile::link("real/backup.bat", backup));
    }
    const struct stat before = statOf(backup);
    if (kind == "readonlyfolder") {
        if (::geteuid() == 0)
            QSKIP("root may create files in any folder; the suite runs this as an unprivileged user");
        QVERIFY(::chmod(QFile::encodeName(folder), 0555) == 0);
    }

    const ScriptOpOutcome outcome = saveDriveLetter(folder, "backup.bat", "restore.bat", "F");
    if (kind == "readonlyfolder")
        ::chmod(QFile::encodeName(folder), 0755);
    QCOMPARE(outcome.report(), testsupport::driveSavedReport);

    QFile saved(backup);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("#  F:\r\necho copying to F:\r\n"));
    const struct stat after = statOf(backup);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_nlink, before.st_nlink);
    if (kind == "hardlink")
        QCOMPARE(dir.read("second name"), QByteArray("#  F:\r\necho copying to F:\r\n"));
    if (kind == "symlink")
        QCOMPARE(dir.read("real/backup.bat"), QByteArray("#  F:\r\necho copying to F:\r\n"));
}

void tst_scriptfiles::onlyRegularFilesAreReadOrWritten_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");

    const QString fifo = "it is a named pipe (FIFO), not a regular file";
    const QString device = "it is a character device, not a regular file";
    const QString huge = "it is larger than 64 MB, far larger than any script";
    QTest::newRow("Save: named pipe for a script") << false << "backup.bat"
                                                   << "fifo"
                                                   << "backup.bat cannot be read: " + fifo;
    QTest::newRow("Save: link to /dev/zero for a script") << false << "restore.bat"
                                                          << "zero"
                                                          << "restore.bat cannot be read: " + device;
    QTest::newRow("Save: a script of 65 MB") << false << "backup.bat"
                                             << "huge"
                                             << "backup.bat cannot be read: " + huge;
    QTest::newRow("Reset: named pipe for the template")
        << true << "reportfiles/networkbackup.bat"
        << "fifo"
        << "The template " + QDir::toNativeSeparators("reportfiles/networkbackup.bat") +
               " cannot be read: " + fifo;
    QTest::newRow("Reset: link to /dev/zero for the template")
        << true << "reportfiles/networkbackup.bat"
        << "zero"
        << "The template " + QDir::toNativeSeparators("reportfiles/networkbackup.bat") +
               " cannot be read: " + device;
    QTest::newRow("Reset: named pipe for the script")
        << true << "networkbackup.bat"
        << "fifo"
        << "networkbackup.bat cannot be written: it is a named pipe (FIFO), not a regular file.";
    QTest::newRow("Reset: link to /dev/zero for the script")
        << true << "networkbackup.bat"
        << "zero"
        << "networkbackup.bat cannot be written: it is a character device, not a regular file.";
}

void tst_scriptfiles::onlyRegularFilesAreReadOrWritten()
{
    QFETCH(bool, reset);
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, problem);

    testsupport::ScriptDir dir;
    writeScripts(dir);
    const QString path = dir.filePath(file);
    QVERIFY(QFile::remove(path));
    if (kind == "fifo") {
        QVERIFY(::mkfifo(QFile::encodeName(path), 0644) == 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else {
        QFile sparse(path);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        sparse.write("#  E:\r\n");
        QVERIFY(sparse.resize(65 * 1024 * 1024)); // sparse: it takes no room on the disk
    }

    auto describe = [&path] {
        const QFileInfo info(path);
        return QStringLiteral("file %1, link %2, size %3")
            .arg(info.isFile())
            .arg(info.isSymLink())
            .arg(info.size());
    };
    const QString odd = describe();

    const ScriptOpOutcome outcome = reset ? resetNetworkBackup(dir.path())
                                          : saveDriveLetter(dir.path(), "backup.bat", "restore.bat", "F");
    QVERIFY2(outcome.report().contains(problem.endsWith('.') ? problem : problem + "."),
             qPrintable(outcome.report()));
    QVERIFY2(outcome.report().endsWith("No script was changed."), qPrintable(outcome.report()));
    QCOMPARE(describe(), odd);
    for (const auto &[name, text] : {std::pair{"backup.bat", backupScript},
                                     {"restore.bat", restoreScript},
                                     {"networkbackup.bat", networkScript},
                                     {"reportfiles/networkbackup.bat", templateScript}}) {
        if (name != file)
            QCOMPARE(dir.read(name), text);
    }
}

void tst_scriptfiles::folderWhoseNameIsNotTextIsTheOnlyOneTouched()
{
    QTemporaryDir top;
    QVERIFY(top.isValid());
    // "café" in Latin-1 is not valid UTF-8; its lossy decoding names the sibling.
    const QByteArray own = QFile::encodeName(top.path()) + "/caf\xE9";
    const QString sibling = top.filePath(QString::fromUtf8("caf\xEF\xBF\xBD"));
    QVERIFY(::mkdir(own.constData(), 0755) == 0);
    QVERIFY(QDir().mkdir(sibling));
    const QByteArray siblingBackup("#  S:\necho sibling > ran.txt\n");
    for (const auto &[name, text] : {std::pair{"backup.bat", siblingBackup},
                                     {"restore.bat", restoreScript},
                                     {"networkbackup.bat", networkScript}}) {
        QFile file(QDir(sibling).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    const QString previous = QDir::currentPath();
    QVERIFY(::chdir(own.constData()) == 0);
    auto write = [](const QString &name, const QByteArray &text) {
        QFile file(name);
        QVERIFY(QDir().mkpath(QFileInfo(name).path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("backup.bat", "#  E:\necho own > ran.txt\n");
    write("restore.bat", restoreScript);
    write("networkbackup.bat", networkScript);
    write("reportfiles/networkbackup.bat", templateScript);

    const ScriptOpOutcome saved = saveDriveLetter(scriptFolder(), "backup.bat", "restore.bat", "F");
    const ScriptOpOutcome reset = resetNetworkBackup(scriptFolder());
    ScriptRun run;
    QSignalSpy finished(&run, &ScriptRun::ended);
    run.start(scriptFolder(), "backup.bat", top.filePath("logs"));
    const bool ended = finished.wait(10000);
    auto read = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const QByteArray ownBackup = read("backup.bat");
    const QByteArray ownNetwork = read("networkbackup.bat");
    const QByteArray ownRan = read("ran.txt");
    // QTemporaryDir cannot name this folder to remove it.
    for (const char *name :
         {"backup.bat", "restore.bat", "networkbackup.bat", "reportfiles/networkbackup.bat", "ran.txt"})
        QFile::remove(name);
    QDir().rmdir("reportfiles");
    QDir::setCurrent(previous);
    ::rmdir(own.constData());

    QCOMPARE(saved.report(), testsupport::driveSavedReport);
    QCOMPARE(reset.report(), testsupport::resetReport);
    QVERIFY(ended);
    QCOMPARE(ownBackup, QByteArray("#  F:\necho own > ran.txt\n"));
    QCOMPARE(ownNetwork, templateScript);
    QCOMPARE(ownRan, QByteArray("own\n"));
    QCOMPARE(read(QDir(sibling).filePath("backup.bat")), siblingBackup);
    QCOMPARE(read(QDir(sibling).filePath("networkbackup.bat")), networkScript);
    QVERIFY(!QFileInfo::exists(QDir(sibling).filePath("ran.txt")));
}

void tst_scriptfiles::goneOrUnreadableFolderIsReportedAndNothingIsTouched_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("problem");
    QTest::newRow("deleted") << true << "the folder the program runs in has been deleted";
    QTest::newRow("unreadable") << false
                                << "the folder the program runs in cannot be read: " +
                                       qt_error_string(EACCES);
}

void tst_scriptfiles::goneOrUnreadableFolderIsReportedAndNothingIsTouched()
{
    QFETCH(bool, deleted);
    QFETCH(QString, problem);
    if (!deleted && ::geteuid() == 0)
        QSKIP("root reads every folder; the suite runs this as an unprivileged user");

    testsupport::ScriptDir dir;
    writeScripts(dir);
    const QString previous = QDir::currentPath();
    const QString folder = dir.filePath("current");
    QVERIFY(QDir(dir.path()).mkdir("current"));
    if (!deleted) {
        for (const char *name : {"backup.bat", "restore.bat", "networkbackup.bat"})
            QVERIFY(QFile::copy(dir.filePath(name), QDir(folder).filePath(name)));
    }
    QVERIFY(QDir::setCurrent(folder));
    if (deleted)
        QVERIFY(QDir(dir.path()).rmdir("current"));
    else
        QVERIFY(::chmod(QFile::encodeName(folder), 0) == 0);

    const ScriptOpOutcome saved = saveDriveLetter(scriptFolder(), "backup.bat", "restore.bat", "F");
    const ScriptOpOutcome network =
        saveNetworkDetails(scriptFolder(), "networkbackup.bat", "networkrestore.bat", "host", "share");
    const ScriptOpOutcome reset = resetNetworkBackup(scriptFolder());
    const QString startProblem = scriptStartProblem(scriptFolder(), "backup.bat");
    ::chmod(QFile::encodeName(folder), 0755);
    QDir::setCurrent(previous);

    QString sentence = problem;
    sentence[0] = sentence[0].toUpper();
    for (const ScriptOpOutcome &outcome : {saved, network, reset}) {
        QCOMPARE(outcome.lines.last(), QStringLiteral("No script was changed."));
        QCOMPARE(outcome.lines.value(1),
                 sentence + ". Start the program again in the folder that holds the scripts.");
    }
    QCOMPARE(startProblem, problem);
    QCOMPARE(dir.read("backup.bat"), backupScript);
    QCOMPARE(dir.read("networkbackup.bat"), networkScript);
    if (!deleted) {
        QCOMPARE(dir.read("current/backup.bat"), backupScript);
        QCOMPARE(dir.read("current/networkbackup.bat"), networkScript);
    }
}

QTEST_GUILESS_MAIN(tst_scriptfiles)
#include "tst_scriptfiles.moc"
