#include "settings/inputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSettings>

namespace {
std::chrono::milliseconds lockWait{3000};
}

QString settingsstore::path(const char *key)
{
    return QStringLiteral("/%1/%2").arg(QLatin1String(group), QLatin1String(key));
}

void settingsstore::setLockWait(std::chrono::milliseconds wait)
{
    lockWait = wait;
}

std::unique_ptr<QSettings> settingsstore::open()
{
    return std::make_unique<QSettings>(QSettings::UserScope, QString::fromLatin1(organisation),
                                       QString::fromLatin1(product));
}

Inputs loadInputs()
{
    return loadStoredInputs().inputs;
}

#if !defined(Q_OS_WIN)
namespace {

// QSettings says only that it could not read; this finds the system's reason.
QString whyNotReadable(const QString &file)
{
    if (QFileInfo(file).isDir())
        return QStringLiteral("a folder has its name");
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly))
        return probe.errorString();
    return QStringLiteral("its contents cannot be read as settings");
}

} // namespace
#endif

LoadResult loadStoredInputs()
{
    const auto settings = settingsstore::open();
    LoadResult result;
    result.location = QDir::toNativeSeparators(settings->fileName());
    if (settings->status() != QSettings::NoError) {
#if defined(Q_OS_WIN)
        result.problem = QStringLiteral("the registry refused to read them");
#else
        result.problem = whyNotReadable(settings->fileName());
#endif
    }
    Inputs &inputs = result.inputs;
    using namespace settingsstore;
    inputs.driveLetter = settings->value(path(driveLetterKey), QString()).toString();
    inputs.hostName = settings->value(path(hostNameKey), QString()).toString();
    inputs.driveName = settings->value(path(driveNameKey), QString()).toString();
    // Only a stored yes means network mode: "no", "garbage" or a damaged entry start in local mode, as a
    // missing one does (QVariant::toBool would take "no" for true).
    const QString box = settings->value(path(networkModeKey)).toString().trimmed();
    inputs.networkMode =
        box.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || box == QLatin1String("1");
    return result;
}

namespace {

#if !defined(Q_OS_WIN)
// Writing a little in the folder shows what the file system says: a full disk, a quota, ...
QString writeProblem(const QString &folder, qint64 bytes = 64 * 1024)
{
    // Unbuffered, so that every write reaches the system and its refusal comes with the reason.
    QFile probe(
        QDir(folder).filePath(QStringLiteral("write-test.%1")
                                  .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return probe.errorString();
    const auto removeProbe = qScopeGuard([&probe] { probe.remove(); });
    const QByteArray block(bytes, ' ');
    // A write that ends early comes back as a short count without a reason; writing the rest then
    // fails with the system's own.
    for (qint64 done = 0; done < block.size();) {
        const qint64 written = probe.write(block.constData() + done, block.size() - done);
        if (written <= 0)
            return probe.errorString();
        done += written;
    }
    if (!probe.flush())
        return probe.errorString();
    return {};
}

// QSettings says only that it could not write; this finds the system's reason.
QString whyNotWritable(const QString &file)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (info.isDir())
        return QStringLiteral("a folder has its name");
    if (info.exists() && !info.isWritable())
        return QStringLiteral("the file is read-only");
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("its folder %1 cannot be written").arg(QDir::toNativeSeparators(folder));
    if (const QString problem = writeProblem(folder); !problem.isEmpty())
        return problem;
    return QStringLiteral("the settings store refused to write it");
}
#endif

#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
QByteArray fileBytes(const QString &file)
{
    QFile stored(file);
    return stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
}

// A store that runs out of room (a nearly full disk, a file size limit) puts a cut-off file in place of
// the old one and still reports success. A whole one ends its last line and holds every entry.
bool storedWhole(const QByteArray &text)
{
    const QByteArray groupLine = QByteArray("[") + settingsstore::group + "]\n";
    if (!text.endsWith('\n') || (!text.startsWith(groupLine) && !text.contains('\n' + groupLine)))
        return false;
    using namespace settingsstore;
    for (const char *key : {driveLetterKey, hostNameKey, driveNameKey, networkModeKey})
        if (!text.contains('\n' + QByteArray(key) + '='))
            return false;
    return true;
}

// The old settings back in place of a cut-off file; the room the cut-off one took is free again.
bool putBack(const QString &file, const QByteArray &text)
{
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(int(lockWait.count())))
        return false;
    QSaveFile restored(file);
    // A short write can go unnoticed here as well: what is on the disk decides.
    return restored.open(QIODevice::WriteOnly) && restored.write(text) == text.size() && restored.commit() &&
           fileBytes(file) == text;
}

// QSettings waits without end for its lock file; this finds out first, within a bound, whether the
// lock can be had at all.
QString lockProblem(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("its folder %1 cannot be created").arg(QDir::toNativeSeparators(folder));
    const QString lockName = file + QStringLiteral(".lock");
    QLockFile lock(lockName);
    if (lock.tryLock(int(lockWait.count()))) {
        lock.unlock();
        return {};
    }
    if (QFileInfo(lockName).isDir())
        return QStringLiteral("its lock file %1 is a folder").arg(QDir::toNativeSeparators(lockName));
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("its folder %1 cannot be written, not even for the lock file %2")
            .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(lockName));
    // Only a lock file that is there can be held by another program. One that could not be made (a full
    // disk: QLockFile removes what it could not write) says so, with the system's reason.
    if (lock.error() != QLockFile::LockFailedError) {
        const QString problem = writeProblem(folder);
        return QStringLiteral("its lock file %1 cannot be written: %2")
            .arg(QDir::toNativeSeparators(lockName),
                 problem.isEmpty() ? QStringLiteral("the system gave no reason") : problem);
    }
    return QStringLiteral("its lock file %1 is held by another program and was not released within %2 "
                          "seconds")
        .arg(QDir::toNativeSeparators(lockName))
        .arg(double(lockWait.count()) / 1000);
}
#endif

} // namespace

StoreResult storeInputs(const Inputs &inputs)
{
    const auto settings = settingsstore::open();
    StoreResult result;
    result.location = QDir::toNativeSeparators(settings->fileName());
#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
    // Here the store is a file guarded by a lock file.
    if (const QString problem = lockProblem(settings->fileName()); !problem.isEmpty())
        return {result.location, problem};
    const QByteArray before = fileBytes(settings->fileName());
    // The store writes a whole new file before it replaces the old one, and one that runs out of room
    // may still take its place: room for it is made sure of first, while the old file is untouched.
    // As much as it may take, each value escaped at its longest (\xNNNN for a character).
    const qint64 valueBytes =
        (inputs.driveLetter.size() + inputs.hostName.size() + inputs.driveName.size()) * qint64(6);
    if (const QString problem =
            writeProblem(QFileInfo(settings->fileName()).absolutePath(), before.size() + valueBytes + 128);
        !problem.isEmpty())
        return {result.location,
                QStringLiteral("there is no room to write it (%1); what it holds is kept").arg(problem)};
#endif
    using namespace settingsstore;
    settings->setValue(path(driveLetterKey), inputs.driveLetter);
    settings->setValue(path(networkModeKey), inputs.networkMode);
    settings->setValue(path(hostNameKey), inputs.hostName);
    settings->setValue(path(driveNameKey), inputs.driveName);
    settings->sync();
    switch (settings->status()) {
    case QSettings::NoError:
#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
        if (!storedWhole(fileBytes(settings->fileName()))) {
            const QString why = writeProblem(QFileInfo(settings->fileName()).absolutePath());
            const bool kept = before.isEmpty() ? QFile::remove(settings->fileName())
                                               : putBack(settings->fileName(), before);
            result.problem =
                QStringLiteral("it could not be written whole (%1); what it held before %2")
                    .arg(why.isEmpty() ? QStringLiteral("the disk took only part of it") : why,
                         kept ? QStringLiteral("is kept") : QStringLiteral("could not be put back either"));
        }
#endif
        return result;
    case QSettings::FormatError:
        return {result.location, QStringLiteral("the file it has now cannot be read")};
    case QSettings::AccessError:
        break;
    }
#if defined(Q_OS_WIN)
    return {result.location, QStringLiteral("the registry refused the write")};
#else
    return {result.location, whyNotWritable(settings->fileName())};
#endif
}
