#pragma once

#include "settings/inputs.h"
#include "settingssandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace testsupport {

// What Save, network Save and Reset say when they have done everything they were asked to.
inline const QString
    driveSavedReport("Your drive name has been saved\nYou are now read to use the backup utility.");
inline const QString networkSavedReport(
    "Your new Information has been Saved\n\nYou are now read to use the backup utility.\n");
inline const QString resetReport(
    "The backup utility has been Reset\n\nNow enter your host name and drive name then click Save\n");

struct StoredInputs
{
    QString outlineedit;
    QString netnamelineEdit;
    QString drnamelineEdit;
    bool netcheckBox = false;
};

inline void writeStore(const StoredInputs &inputs)
{
    using namespace settingsstore;
    const auto settings = open();
    settings->clear();
    settings->setValue(path(driveLetterKey), inputs.outlineedit);
    settings->setValue(path(hostNameKey), inputs.netnamelineEdit);
    settings->setValue(path(driveNameKey), inputs.drnamelineEdit);
    settings->setValue(path(networkModeKey), inputs.netcheckBox);
}

inline bool runningAsRoot()
{
    // Only root may read a file that nobody may read.
    QTemporaryFile probe;
    if (!probe.open())
        return false;
    probe.setPermissions(QFileDevice::Permissions());
    QFile again(probe.fileName());
    return again.open(QIODevice::ReadOnly);
}

// Quit in an earlier test, with no event loop running, leaves Qt's request to end every loop in place,
// and a later question's own loop would end at once. An event loop of the application's, run and
// ended, clears it, as it is clear in a program that has just started.
inline void forgetEarlierQuit()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

inline void clearStore()
{
    settingsstore::open()->clear();
}

// A temporary directory that is the process's current directory while the object lives, where the
// program looks for its scripts.
class ScriptDir
{
public:
    ScriptDir() : m_previous(QDir::currentPath())
    {
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
    }
    ~ScriptDir() { QDir::setCurrent(m_previous); }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(filePath(name));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // Reads only regular files: opening a named pipe would hang the test.
    QByteArray read(const QString &name) const
    {
        const QFileInfo info(filePath(name));
        if (info.exists() && !info.isFile())
            return QByteArray("<not a file>");
        QFile file(filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return file.readAll();
    }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

#ifdef Q_OS_UNIX
// A full disk, as an unprivileged user can have one: no file the process writes may grow beyond the
// limit while the object lives, and a write beyond it fails with EFBIG, the system's reason.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        struct rlimit limited = m_previous;
        limited.rlim_cur = limit;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit m_previous;
    void (*m_previousHandler)(int);
};
#endif

} // namespace testsupport
