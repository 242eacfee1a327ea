// The settings store without a window: what an empty store gives, that the four inputs come back
// verbatim, the keys they are stored under, and what is said when the store cannot be read or written
// (a full disk through a file size limit included).
#include "settings/inputs.h"
#include "settings/mode.h"
#include "testsupport.h"

#include <QSysInfo>

#include <cerrno>
#include <memory>

class tst_settings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void emptyStoreGivesEmptyFieldsAndLocalMode();
    void inputsComeBackVerbatim_data();
    void inputsComeBackVerbatim();
    void inputsAreStoredUnderTheirKeys();
    void onlyAStoredYesMeansNetworkMode_data();
    void onlyAStoredYesMeansNetworkMode();
    void eachModeHasItsScripts();
    void storingGivesUpWithTheFileAndTheReason_data();
    void storingGivesUpWithTheFileAndTheReason();
    void unreadableStoreGivesEmptyFieldsAndSaysWhy_data();
    void unreadableStoreGivesEmptyFieldsAndSaysWhy();

private:
    testsupport::SettingsSandbox m_settings;
};

void tst_settings::init()
{
    testsupport::clearStore();
}

void tst_settings::emptyStoreGivesEmptyFieldsAndLocalMode()
{
    const Inputs inputs = loadInputs();
    QVERIFY(inputs.driveLetter.isEmpty());
    QVERIFY(inputs.hostName.isEmpty());
    QVERIFY(inputs.driveName.isEmpty());
    QVERIFY(!inputs.networkMode);
}

void tst_settings::inputsComeBackVerbatim_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("driveName");
    QTest::addColumn<bool>("network");

    QTest::newRow("ordinary") << "E"
                              << "fileserver"
                              << "backups" << true;
    QTest::newRow("empty") << ""
                           << ""
                           << "" << false;
    QTest::newRow("blanks kept") << "  E "
                                 << " host "
                                 << "\tshare " << false;
    QTest::newRow("not ascii") << QString::fromUtf8("Ü") << QString::fromUtf8("sérveur") << "d;=#" << true;
}

void tst_settings::inputsComeBackVerbatim()
{
    QFETCH(QString, drive);
    QFETCH(QString, host);
    QFETCH(QString, driveName);
    QFETCH(bool, network);

    testsupport::writeStore({"old", "old", "old", !network});
    storeInputs({drive, host, driveName, network});
    const Inputs loaded = loadInputs();
    QCOMPARE(loaded.driveLetter, drive);
    QCOMPARE(loaded.hostName, host);
    QCOMPARE(loaded.driveName, driveName);
    QCOMPARE(loaded.networkMode, network);
}

void tst_settings::inputsAreStoredUnderTheirKeys()
{
    storeInputs({"F", "host", "share", true});
    const auto settings = settingsstore::open();
    QCOMPARE(settings->childGroups(), QStringList{"Setting"});
    settings->beginGroup(QStringLiteral("Setting"));
    QStringList keys = settings->childKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"drnamelineEdit", "netcheckBox", "netnamelineEdit", "outlineedit"}));
    QCOMPARE(settings->value("outlineedit").toString(), QStringLiteral("F"));
    QCOMPARE(settings->value("netnamelineEdit").toString(), QStringLiteral("host"));
    QCOMPARE(settings->value("drnamelineEdit").toString(), QStringLiteral("share"));
    QCOMPARE(settings->value("netcheckBox").toString(), QStringLiteral("true"));
}

void tst_settings::onlyAStoredYesMeansNetworkMode_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("network");

    QTest::newRow("true") << "true" << true;
    QTest::newRow("True") << "True" << true;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("no") << "no" << false;
    QTest::newRow("garbage") << "garbage" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("2") << "2" << false;
}

void tst_settings::onlyAStoredYesMeansNetworkMode()
{
    QFETCH(QString, stored);
    QFETCH(bool, network);
    settingsstore::open()->setValue(QStringLiteral("Setting/netcheckBox"), stored);
    QCOMPARE(loadInputs().networkMode, network);
}

void tst_settings::eachModeHasItsScripts()
{
    QCOMPARE(activeScripts(false).backup, QStringLiteral("backup.bat"));
    QCOMPARE(activeScripts(false).restore, QStringLiteral("restore.bat"));
    QCOMPARE(activeScripts(true).backup, QStringLiteral("networkbackup.bat"));
    QCOMPARE(activeScripts(true).restore, QStringLiteral("networkrestore.bat"));
}

void tst_settings::storingGivesUpWithTheFileAndTheReason_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason"); // <folder>: the settings folder, <lock>: the lock file
    QTest::newRow("the lock file is a folder") << "lockfolder"
                                               << "its lock file <lock> is a folder";
    QTest::newRow("read-only file") << "readonlyfile"
                                    << "the file is read-only";
    QTest::newRow("read-only folder")
        << "readonlyfolder"
        << "its folder <folder> cannot be written, not even for the lock file <lock>";
    QTest::newRow("stale lock in a read-only folder")
        << "stalelock"
        << "its folder <folder> cannot be written, not even for the lock file <lock>";
#ifdef Q_OS_UNIX
    // Nothing holds the lock: it cannot be written.
    QTest::newRow("full disk") << "fulldisk"
                               << "its lock file <lock> cannot be written: " + qt_error_string(EFBIG);
    // Room for the lock file but not for the new settings: the store itself says it succeeded.
    QTest::newRow("nearly full disk")
        << "nearlyfull"
        << "there is no room to write it (" + qt_error_string(EFBIG) + "); what it holds is kept";
    // Small new entries, but the file holds more than the limit lets be written again.
    QTest::newRow("a large file near a file size limit")
        << "largefile"
        << "there is no room to write it (" + qt_error_string(EFBIG) + "); what it holds is kept";
    // A limit that the new file stays within is no obstacle: the check of the room asks no more.
    QTest::newRow("a small file within a file size limit") << "roomy"
                                                           << "";
#endif
}

void tst_settings::storingGivesUpWithTheFileAndTheReason()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
#ifdef Q_OS_WIN
    QSKIP("the store is the registry here");
#endif
    const bool diskRoom =
        obstacle == "fulldisk" || obstacle == "nearlyfull" || obstacle == "largefile" || obstacle == "roomy";
    if (obstacle != "lockfolder" && !diskRoom && testsupport::runningAsRoot())
        QSKIP("root writes read-only files and folders; the suite runs this as an unprivileged user");

    QCOMPARE(storeInputs({"E", "host", "share", false}).problem, QString());
    if (obstacle == "largefile")
        settingsstore::open()->setValue("Other/note", QString(2000, 'x'));
    const QString file = settingsstore::open()->fileName();
    const QString folder = QFileInfo(file).absolutePath();
    const QString lock = file + ".lock";
    if (obstacle == "lockfolder") {
        QVERIFY(QDir().mkdir(lock));
    } else if (diskRoom) {
        // Set around the storing alone.
    } else if (obstacle == "readonlyfile") {
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
    } else {
        if (obstacle == "stalelock") {
            // The lock of a program that ended long ago, which nobody may remove here.
            QFile stale(lock);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("999999999\nzqbackup\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

#ifdef Q_OS_UNIX
    auto full =
        diskRoom ? std::make_unique<testsupport::FileSizeLimit>(obstacle == "fulldisk" ? 0 : 1024) : nullptr;
#endif
    const StoreResult result =
        storeInputs({"F", obstacle == "nearlyfull" ? QString(3000, 'h') : "other", "drive", true});
#ifdef Q_OS_UNIX
    full.reset();
#endif
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir().rmdir(lock);
    QFile::remove(lock);

    QCOMPARE(result.location, QDir::toNativeSeparators(file));
    QCOMPARE(result.problem, reason.replace("<folder>", QDir::toNativeSeparators(folder))
                                 .replace("<lock>", QDir::toNativeSeparators(lock)));
    QFile stored(file);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray text = stored.readAll();
    if (reason.isEmpty()) {
        QVERIFY2(text.contains("outlineedit=F\n"), text.constData());
        return;
    }
    // Nothing was half written: the file still holds what it held.
    QVERIFY2(text.contains("outlineedit=E\n") && !text.contains("=F"), text.constData());
    if (obstacle == "largefile")
        QVERIFY2(text.contains(QByteArray(2000, 'x')), text.constData());
}

void tst_settings::unreadableStoreGivesEmptyFieldsAndSaysWhy_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file the operator may not read") << "unreadable"
                                                      << "Permission denied";
    QTest::newRow("a folder in its place") << "folder"
                                           << "a folder has its name";
}

void tst_settings::unreadableStoreGivesEmptyFieldsAndSaysWhy()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
#ifdef Q_OS_WIN
    QSKIP("the store is the registry here");
#endif
    if (obstacle == "unreadable" && testsupport::runningAsRoot())
        QSKIP("root reads every file; the suite runs this as an unprivileged user");

    QCOMPARE(loadStoredInputs().problem, QString());
    testsupport::writeStore({"E", "host", "share", true});
    const QString file = settingsstore::open()->fileName();
    if (obstacle == "unreadable") {
        // QSettings keeps what it read in this process for as long as the file looks unchanged; a
        // program that starts reads it afresh.
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::Append));
        QVERIFY(
            stored.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
        stored.close();
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
    } else {
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
    }
    const LoadResult loaded = loadStoredInputs();
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir().rmdir(file);

    QCOMPARE(loaded.location, QDir::toNativeSeparators(file));
    QCOMPARE(loaded.problem, reason);
    QCOMPARE(loaded.inputs.driveLetter, QString());
    QCOMPARE(loaded.inputs.hostName, QString());
    QVERIFY(!loaded.inputs.networkMode);
    // A store that can be read says nothing.
    QCOMPARE(loadStoredInputs().problem, QString());
}

QTEST_GUILESS_MAIN(tst_settings)
#include "tst_settings.moc"
