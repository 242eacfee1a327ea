// The scripts folder's lock: one holder at a time, in this process and in others (a small program,
// lockholder, is the other instance); that every path to a folder leads to the same lock; that the lock
// goes with a holder that lets go, ends or is killed, and never with a script started meanwhile; how a
// holder is named; what a lock file that cannot be used says; and the places of the program's windows.
// What the window does with the lock is in tst_runner, two real windows in tst_e2e.
#include "running/scriptrun.h"
#include "settings/folderlock.h"
#include "testsupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Another instance of the program holding, or trying to take, a folder's lock.
class OtherInstance
{
public:
    // Starts lockholder from the directory of this test program and passes it the lock folder set
    // in init, so both processes look for locks in the same temporary place. It does not wait for
    // the start; firstLine does the waiting.
    OtherInstance(const QString &folder, const QString &doing, const QString &from = "the command line")
    {
        m_process.start(QCoreApplication::applicationDirPath() + "/lockholder",
                        {FolderLock::lockFolder(), folder, doing, from});
    }
    // Kills even after letGo or kill, so a check that fails and returns early still ends the
    // child, and its lock does not carry into the next test.
    ~OtherInstance()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    // What it said first: "locked", "busy: ..." or "failed: ...".
    QString firstLine()
    {
        // Waits until a whole line can be read, ten seconds at a time. If the process ends or a
        // wait times out, readLine returns what there is, possibly nothing, so a comparison fails
        // instead of hanging. Each call reads the next unread line, not only the first one.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // A line on its standard input, followed by closing that input, asks lockholder to let go.
    // Success needs the process to end within ten seconds and the line after "locked" to be
    // "released".
    bool letGo()
    {
        m_process.write("\n");
        m_process.closeWriteChannel();
        return m_process.waitForFinished(10000) && firstLine() == "released";
    }
    // Ends the process without letting it release anything, which is what the killed row needs:
    // the lock must still be free afterwards.
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(10000);
    }
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// Formats a holder's time as the problem texts show it when the lock was taken the same day;
// holderIsNamedInOneLine shows that an earlier day adds a date.
QString today(const QDateTime &time)
{
    return time.toString("HH:mm:ss");
}

} // namespace

class tst_folderlock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void heldLockIsBusyForEveryOtherTakeUntilLetGo();
    void everyPathToAFolderLeadsToTheSameLock_data();
    void everyPathToAFolderLeadsToTheSameLock();
    void holderIsNamedInOneLine_data();
    void holderIsNamedInOneLine();
    void holderTextIsReadOnlyWhenWhole_data();
    void holderTextIsReadOnlyWhenWhole();
    void anotherProcessHoldsTheLockUntilItLetsGoOrIsKilled_data();
    void anotherProcessHoldsTheLockUntilItLetsGoOrIsKilled();
    void racingInstancesGetTheLockOnce();
    void windowsTakeTheFirstFreePlace();
#ifdef Q_OS_UNIX
    void scriptStartedWhileTheLockIsHeldDoesNotKeepIt();
    void runKeepsItsLockUntilItHasEnded();
    void runThatCannotStartLetsGoAtOnce();
    void lockThatCannotBeTakenSaysWhy_data();
    void lockThatCannotBeTakenSaysWhy();
    void readOnlyLockFileStillLocks();
    void scriptsFolderNeedNotBeWritable();
#endif

private:
    testsupport::SettingsSandbox m_settings;
    // A fresh temporary folder per test: init creates it and cleanup deletes it, so no lock file
    // or script outlives a test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The scripts folder inside the temporary folder; every take in these tests names it or a path
    // that leads to it.
    QString m_scripts;
};

// The lock folder lives inside the temporary folder, so each test starts with no lock files. The
// front end is set to "the window", so holders taken here are named as a window; the busy texts
// below depend on that.
void tst_folderlock::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    FolderLock::setLockFolder(m_dir->filePath("locks"));
    FolderLock::setFrontEnd("the window");
    m_scripts = m_dir->filePath("scripts");
    QVERIFY(QDir().mkpath(m_scripts));
}

// Rights are restored before the reset because removing a folder without write or search rights
// would fail and leave the temporary tree behind.
void tst_folderlock::cleanup()
{
#ifdef Q_OS_UNIX
    // Tests take rights away; the temporary folder must go all the same.
    for (const QString &folder : {m_scripts, FolderLock::lockFolder()})
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
    m_dir.reset();
}

void tst_folderlock::heldLockIsBusyForEveryOtherTakeUntilLetGo()
{
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    FolderLockTake first = FolderLock::take(m_scripts, "backup.bat has been running");
    QVERIFY2(first.lock, qPrintable(first.problem));
    QCOMPARE(first.problem, QString());
    QVERIFY(!first.busy);

    // Even this same process may not take the lock twice. The refusal is busy rather than a
    // problem, and it names the first holder with this process's id.
    const FolderLockTake second =
        FolderLock::take(m_scripts, "a Save has been writing backup.bat and restore.bat");
    QVERIFY(!second.lock);
    QVERIFY(second.busy);
    QCOMPARE(second.holder.doing, QStringLiteral("backup.bat has been running"));
    QCOMPARE(second.holder.from, QStringLiteral("the window"));
    QCOMPARE(second.holder.processId, QCoreApplication::applicationPid());
    QVERIFY(second.holder.since >= before && second.holder.since <= QDateTime::currentDateTime());
    // The holder was taken from "the window" and is read by "the window", so the text says
    // "another window of this program".
    QCOMPARE(second.problem,
             QStringLiteral("backup.bat has been running in another window of this program since "
                            "%1 (process %2)")
                 .arg(today(second.holder.since))
                 .arg(QCoreApplication::applicationPid()));

    // Dropping the lock object lets go; the next take succeeds with no wait.
    first.lock.reset();
    const FolderLockTake third =
        FolderLock::take(m_scripts, "a Save has been writing backup.bat and restore.bat");
    QVERIFY2(third.lock, qPrintable(third.problem));
}

void tst_folderlock::everyPathToAFolderLeadsToTheSameLock_data()
{
    // Each row gives a path to compare with ".", which stands for the scripts folder while it is
    // the current folder. same tells whether that path must meet the held lock.
    QTest::addColumn<QString>("otherPath"); // relative to the temporary folder
    QTest::addColumn<bool>("same");

    QTest::newRow("the same path") << "scripts" << true;
    QTest::newRow("dots and a slash at the end") << "./scripts/./" << true;
    QTest::newRow("through its parent") << "scripts/../scripts" << true;
#ifdef Q_OS_UNIX
    QTest::newRow("through a symbolic link") << "link" << true;
#endif
    QTest::newRow("another folder") << "other" << false;
    // A folder inside the scripts folder has a lock of its own: a lock covers one folder, not what
    // lies under it.
    QTest::newRow("a folder inside it") << "scripts/inner" << false;
}

void tst_folderlock::everyPathToAFolderLeadsToTheSameLock()
{
    QFETCH(QString, otherPath);
    QFETCH(bool, same);
    QVERIFY(QDir().mkpath(m_dir->filePath("other")));
    QVERIFY(QDir().mkpath(m_dir->filePath("scripts/inner")));
#ifdef Q_OS_UNIX
    // A symbolic link named "link" that points at the scripts folder.
    QVERIFY(QFile::link(m_scripts, m_dir->filePath("link")));
#endif
    // The program names its folder "." on the POSIX systems.
    const QString previous = QDir::currentPath();
    // "." now resolves to the scripts folder. The guard restores the previous current folder even
    // when a check returns early, so later tests resolve paths as before.
    QDir::setCurrent(m_scripts);
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });

    FolderLockTake held = FolderLock::take(".", "a Reset");
    QVERIFY2(held.lock, qPrintable(held.problem));
    // Busy exactly when the path leads to the held folder; otherwise the take must get a lock of
    // its own.
    const FolderLockTake other = FolderLock::take(QDir(m_dir->path()).filePath(otherPath), "a Save");
    QCOMPARE(other.busy, same);
    QCOMPARE(bool(other.lock), !same);
}

void tst_folderlock::holderIsNamedInOneLine_data()
{
    // reader is the front end reading the lock, from is the front end of the holder, and daysAgo
    // moves the holder's date back. For example, a window read by a window says "another window",
    // while a window read by the command line says "a window".
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<QString>("named");

    // Only its date is used, to spell the day two days back; the time 10:04:05 matches the one the
    // test gives every holder.
    const QDateTime since(QDate::currentDate(), QTime(10, 4, 5));
    QTest::newRow("a window, read by a window")
        << "the window"
        << "the window" << 0
        << "backup.bat has been running in another window of this program since 10:04:05 (process 4321)";
    QTest::newRow("a window, read by the command line")
        << "the command line"
        << "the window" << 0
        << "backup.bat has been running in a window of this program since 10:04:05 (process 4321)";
    QTest::newRow("the command line")
        << "the window"
        << "the command line" << 0
        << "backup.bat has been running from the command line since 10:04:05 (process 4321)";
    QTest::newRow("since an earlier day")
        << "the window"
        << "the command line" << 2
        << QString("backup.bat has been running from the command line since %1 10:04:05 (process 4321)")
               .arg(since.addDays(-2).toString("yyyy-MM-dd"));
}

void tst_folderlock::holderIsNamedInOneLine()
{
    QFETCH(QString, reader);
    QFETCH(QString, from);
    QFETCH(int, daysAgo);
    QFETCH(QString, named);
    FolderLock::setFrontEnd(reader);
    // The fields are doing, from, since and processId, the same ones the busy takes above report.
    const FolderLockHolder holder{"backup.bat has been running", from,
                                  QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(10, 4, 5)), 4321};
    QCOMPARE(describeHolder(holder), named);
    // As the lock file carries it.
    const std::optional<FolderLockHolder> read = parseHolderText(holderText(holder, m_scripts));
    QVERIFY(read);
    QCOMPARE(describeHolder(*read), named);
}

void tst_folderlock::holderTextIsReadOnlyWhenWhole_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("whole");

    // Any holder serves; only the shape of its text matters to these rows.
    const FolderLockHolder holder{"a Save has been writing backup.bat and restore.bat", "the window",
                                  QDateTime::currentDateTime(), 77};
    const QByteArray text = holderText(holder, "/scripts");
    QTest::newRow("whole") << text << true;
    // Empty is what another process finds between a take and the writing of the holder, so it must
    // read as no holder.
    QTest::newRow("empty: taken a moment ago") << QByteArray() << false;
    // The last three bytes are dropped, as if the writing were interrupted.
    QTest::newRow("cut short") << text.left(text.size() - 3) << false;
    // Renaming the key leaves the text without a since, and a holder without its time is not read
    // at all.
    QTest::newRow("without its time") << QByteArray(text).replace("Since: ", "Sense: ") << false;
    // Bytes that are not valid text must not be read as a holder.
    QTest::newRow("not a description") << QByteArray("\xFF\xFE garbage\nEnd\n") << false;
}

void tst_folderlock::holderTextIsReadOnlyWhenWhole()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, whole);
    QCOMPARE(parseHolderText(text).has_value(), whole);
}

void tst_folderlock::anotherProcessHoldsTheLockUntilItLetsGoOrIsKilled_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("lets go") << false;
    QTest::newRow("killed") << true;
}

void tst_folderlock::anotherProcessHoldsTheLockUntilItLetsGoOrIsKilled()
{
    QFETCH(bool, killed);
    // A second program holds the lock, named as the command line, the default from of
    // OtherInstance.
    OtherInstance other(m_scripts, "networkbackup.bat has been running");
    QCOMPARE(other.firstLine(), QStringLiteral("locked"));

    // Both kinds of work this window can start are refused the same way while the other process
    // holds the lock.
    for (const char *doing :
         {"backup.bat has been running", "a Save has been writing backup.bat and restore.bat"}) {
        const FolderLockTake taken = FolderLock::take(m_scripts, doing);
        QVERIFY(!taken.lock);
        QVERIFY(taken.busy);
        // The other process's id and time come from the lock file it wrote, which shows its holder
        // text is read across processes.
        QCOMPARE(taken.problem,
                 QStringLiteral("networkbackup.bat has been running from the command line since %1 "
                                "(process %2)")
                     .arg(today(taken.holder.since))
                     .arg(other.processId()));
    }

    QVERIFY(killed ? other.kill() : other.letGo());
    // At once: nothing is left to time out.
    const FolderLockTake taken = FolderLock::take(m_scripts, "backup.bat has been running");
    QVERIFY2(taken.lock, qPrintable(taken.problem));
}

// Four processes ask at nearly the same moment. Exactly one may answer "locked"; each of the
// others must be busy and name one of the runs as holding from the command line.
void tst_folderlock::racingInstancesGetTheLockOnce()
{
    std::vector<std::unique_ptr<OtherInstance>> others;
    for (int i = 0; i < 4; ++i)
        others.push_back(
            std::make_unique<OtherInstance>(m_scripts, QString("run %1 has been running").arg(i)));
    QStringList said;
    // Lines are read one process at a time; firstLine waits up to ten seconds for each, which
    // leaves time for slow starts.
    for (auto &other : others)
        said << other->firstLine();
    QCOMPARE(said.count("locked"), 1);
    for (const QString &line : said) {
        QVERIFY2(line == "locked" ||
                     (line.startsWith("busy: run ") && line.contains(" has been running from the "
                                                                     "command line since ")),
                 qPrintable(said.join('\n')));
    }
}

// A window gets the lowest place no living window holds. With 0, 1 and 2 taken and 1 let go, the
// next one gets 1. Once 0 is let go, 0 is free again even though 1 and 2 are still held.
void tst_folderlock::windowsTakeTheFirstFreePlace()
{
    auto first = WindowSlot::take();
    auto second = WindowSlot::take();
    auto third = WindowSlot::take();
    QCOMPARE(first->number(), 0);
    QCOMPARE(second->number(), 1);
    QCOMPARE(third->number(), 2);
    second.reset();
    auto fourth = WindowSlot::take();
    QCOMPARE(fourth->number(), 1);
    first.reset();
    // The slot taken here is released at the end of this statement.
    QCOMPARE(WindowSlot::take()->number(), 0);
}

#ifdef Q_OS_UNIX
// A child started while the lock is held must not keep it once the holder lets go. The sleep keeps
// the child alive well past the second take, so the test really checks a running child.
void tst_folderlock::scriptStartedWhileTheLockIsHeldDoesNotKeepIt()
{
    FolderLockTake held = FolderLock::take(m_scripts, "backup.bat has been running");
    QVERIFY(held.lock);
    QProcess script;
    script.start("/bin/sh", {"-c", "sleep 60"});
    QVERIFY(script.waitForStarted(10000));
    const auto stopScript = qScopeGuard([&] {
        script.kill();
        script.waitForFinished(10000);
    });
    held.lock.reset();
    const FolderLockTake again = FolderLock::take(m_scripts, "a Save");
    QVERIFY2(again.lock, "the script started while the lock was held keeps it");
}

void tst_folderlock::runKeepsItsLockUntilItHasEnded()
{
    QFile script(QDir(m_scripts).filePath("backup.bat"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script loops until a file named go exists, so the test decides when the run ends.
    script.write("while [ ! -e go ]; do sleep 0.05; done\n");
    script.close();

    FolderLockTake taken = FolderLock::take(m_scripts, "backup.bat has been running");
    QVERIFY(taken.lock);
    ScriptRun run;
    // The run takes over the lock, and from here on its lifetime decides when the lock is free.
    run.keepLock(std::move(taken.lock));
    bool freeWhenEnded = false;
    connect(&run, &ScriptRun::ended, this,
            [&] { freeWhenEnded = bool(FolderLock::take(m_scripts, "a Save").lock); });
    run.start(m_scripts, "backup.bat", m_dir->filePath("logs"));
    QVERIFY(run.isRunning());
    // While the script runs, the lock handed to the run still refuses a Save.
    QVERIFY(FolderLock::take(m_scripts, "a Save").busy);

    QFile go(QDir(m_scripts).filePath("go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    // The QTRY macros spin the event loop, which lets the run notice that the script has ended and
    // emit its signals.
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 20000);
    QTRY_VERIFY(freeWhenEnded);
}

void tst_folderlock::runThatCannotStartLetsGoAtOnce()
{
    FolderLockTake taken = FolderLock::take(m_scripts, "restore.bat has been running");
    QVERIFY(taken.lock);
    ScriptRun run;
    run.keepLock(std::move(taken.lock));
    bool freeWhenSaid = false;
    // A run that cannot start must let go by the time it reports that, so the window can save at
    // once.
    connect(&run, &ScriptRun::couldNotStart, this,
            [&] { freeWhenSaid = bool(FolderLock::take(m_scripts, "a Save").lock); });
    run.start(m_scripts, "restore.bat", m_dir->filePath("logs")); // there is no restore.bat
    QTRY_VERIFY(freeWhenSaid);
}

void tst_folderlock::lockThatCannotBeTakenSaysWhy_data()
{
    QTest::addColumn<QString>("obstacle");
    // problem uses %1 for the lock file, and <folder> and <parent> for the lock folder and the
    // file that stands where its parent should be.
    QTest::addColumn<QString>("problem"); // %1: the lock file

    QTest::newRow("a directory in place of the lock file") << "directory"
                                                           << "the lock file %1 is a directory";
    QTest::newRow("a symbolic link in place of the lock file") << "symlink"
                                                               << "the lock file %1 is a symbolic link";
    QTest::newRow("a named pipe in place of the lock file") << "fifo"
                                                            << "the lock file %1 is not a regular file";
    QTest::newRow("a lock file nobody may read") << "unreadable"
                                                 << "the lock file %1 cannot be opened: Permission denied";
    QTest::newRow("no lock file, in a lock folder nobody may write")
        << "readonlyfolder"
        << "the lock file %1 cannot be opened: Permission denied";
    QTest::newRow("a file in place of the lock folder")
        << "folderisfile"
        << "the folder for the lock files, <folder>, cannot be created: <parent> is a file, not a folder";
}

void tst_folderlock::lockThatCannotBeTakenSaysWhy()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, problem);
    // Only for these two rows: they rely on missing rights, and root has every right.
    if ((obstacle == "unreadable" || obstacle == "readonlyfolder") && testsupport::runningAsRoot())
        QSKIP("root reads every file; the suite runs this as an unprivileged user");

    QString lockFile;
    {
        const FolderLockTake taken = FolderLock::take(m_scripts, "a Save");
        QVERIFY(taken.lock);
        lockFile = taken.lock->filePath();
    }
    const QByteArray name = QFile::encodeName(lockFile);
    // A file holding "kept". The symbolic link points at it, and in the last row it stands where
    // the lock folder's parent should be. Its content is checked at the end to show that a failed
    // take wrote nothing through it.
    QFile target(m_dir->filePath("target"));
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write("kept");
    target.close();
    // The lock file is removed so that each obstacle can take its place.
    QVERIFY(QFile::remove(lockFile));
    if (obstacle == "directory") {
        QVERIFY(QDir().mkdir(lockFile));
    } else if (obstacle == "symlink") {
        QVERIFY(QFile::link(target.fileName(), lockFile));
    } else if (obstacle == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (obstacle == "unreadable") {
        QFile file(lockFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // No rights at all, so opening the lock file fails with Permission denied.
        QVERIFY(QFile::setPermissions(lockFile, QFileDevice::Permissions()));
    } else if (obstacle == "readonlyfolder") {
        // Read and search but no write, so a missing lock file cannot be created.
        QVERIFY(
            QFile::setPermissions(FolderLock::lockFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (obstacle == "folderisfile") {
        // The lock folder's parent is a regular file, so the lock folder cannot be made.
        FolderLock::setLockFolder(target.fileName() + "/locks");
    }

    const FolderLockTake taken = FolderLock::take(m_scripts, "a Save");
    QVERIFY(!taken.lock);
    // Not busy: a lock that cannot be taken is a problem, not a holder.
    QVERIFY(!taken.busy);
    // replace changes problem in place. arg is applied only where %1 is present, because
    // QString::arg warns when there is nothing to replace.
    QString expected =
        problem.replace("<folder>", target.fileName() + "/locks").replace("<parent>", target.fileName());
    if (expected.contains("%1"))
        expected = expected.arg(lockFile);
    QCOMPARE(taken.problem, expected);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("kept"));
}

void tst_folderlock::readOnlyLockFileStillLocks()
{
    if (testsupport::runningAsRoot())
        QSKIP("root writes every file; the suite runs this as an unprivileged user");
    QString lockFile;
    {
        const FolderLockTake taken = FolderLock::take(m_scripts, "a Save");
        QVERIFY(taken.lock);
        lockFile = taken.lock->filePath();
    }
    // The lock file is read-only and its folder cannot be written, so the next take cannot write
    // its holder, yet it must still lock.
    QVERIFY(QFile::setPermissions(lockFile, QFileDevice::ReadOwner));
    QVERIFY(QFile::setPermissions(FolderLock::lockFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    FolderLockTake held = FolderLock::take(m_scripts, "backup.bat has been running");
    QVERIFY2(held.lock, qPrintable(held.problem));
    // It cannot say who holds it, but it holds.
    const FolderLockTake other = FolderLock::take(m_scripts, "a Save");
    QVERIFY(other.busy);
    // With no holder text to read, the busy text cannot name the holder and falls back to a
    // general one.
    QCOMPARE(other.problem,
             QStringLiteral("another instance of this program (a window or the command line) is "
                            "working in this folder and has not said on what"));
    held.lock.reset();
    QVERIFY(FolderLock::take(m_scripts, "a Save").lock);
}

void tst_folderlock::scriptsFolderNeedNotBeWritable()
{
    // The scripts folder may be read and searched but not written.
    QVERIFY(QFile::setPermissions(m_scripts, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const FolderLockTake taken = FolderLock::take(m_scripts, "backup.bat has been running");
    QVERIFY2(taken.lock, qPrintable(taken.problem));
    // The lock file lies in the lock folder, not in the scripts folder.
    QVERIFY(!taken.lock->filePath().startsWith(m_scripts));
    QVERIFY(FolderLock::take(m_scripts, "a Save").busy);
    // Nothing at all is created in the scripts folder.
    QCOMPARE(QDir(m_scripts).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}
#endif

QTEST_GUILESS_MAIN(tst_folderlock)
#include "tst_folderlock.moc"
