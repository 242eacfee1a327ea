#include "settings/folderlock.h"

#include "settings/scriptfolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace {

QString frontEndSetting = QStringLiteral("the window");
QString lockFolderSetting;

// A holder writes its description the moment it has the lock; this is how long a reader waits for it.
constexpr int descriptionTries = 20;
constexpr unsigned long descriptionPauseMs = 10;

QString lockFileOf(const QString &folder)
{
    QString name = lockfile::folderIdentity(folder);
    if (name.isEmpty()) {
        // A folder that cannot be looked at goes by its path: the operation itself will say what is
        // wrong with it.
        const QByteArray path = QDir(folder).absolutePath().toUtf8();
        name = QStringLiteral("path-") +
               QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex());
    }
    return QDir(FolderLock::lockFolder()).filePath(QStringLiteral("folder-%1.lock").arg(name));
}

QString lockFolderProblem()
{
    const QString folder = FolderLock::lockFolder();
    if (folder.isEmpty())
        return QStringLiteral("the system names no data folder for the lock files");
    if (QDir().mkpath(folder))
        return {};
    // Why not: the nearest part of the path that exists says it.
    const QFileInfo nearest = nearestExisting(folder);
    QString why;
    if (!nearest.exists())
        why = QStringLiteral("none of its folders exists");
    else if (!nearest.isDir())
        why = QStringLiteral("%1 is a file, not a folder")
                  .arg(QDir::toNativeSeparators(nearest.absoluteFilePath()));
    else if (!nearest.isWritable())
        why = QStringLiteral("the folder %1 may not be written (permission denied)")
                  .arg(QDir::toNativeSeparators(nearest.absoluteFilePath()));
    else
        why = QStringLiteral("the system refused it");
    return QStringLiteral("the folder for the lock files, %1, cannot be created: %2")
        .arg(QDir::toNativeSeparators(folder), why);
}

} // namespace

void FolderLock::setFrontEnd(const QString &from)
{
    frontEndSetting = from;
}

QString FolderLock::frontEnd()
{
    return frontEndSetting;
}

QString FolderLock::lockFolder()
{
    if (!lockFolderSetting.isEmpty())
        return lockFolderSetting;
    // Named here rather than taken from the application's name, so that the window and the command line
    // find the same locks, whatever the program file is called.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("zqbackup/locks"));
}

void FolderLock::setLockFolder(const QString &folder)
{
    lockFolderSetting = folder;
}

FolderLock::FolderLock(const QString &path, std::unique_ptr<lockfile::Locked> held)
    : m_path(path), m_held(std::move(held))
{}

FolderLock::~FolderLock() = default;

FolderLockTake FolderLock::take(const QString &folder, const QString &doing)
{
    FolderLockTake result;
    if (const QString problem = lockFolderProblem(); !problem.isEmpty()) {
        result.problem = problem;
        return result;
    }
    const QString path = lockFileOf(folder);
    for (int tries = 0;; ++tries) {
        lockfile::Attempt attempt = lockfile::tryLock(path);
        if (attempt.locked) {
            // Local time with its offset from UTC, as a person reading the file expects it.
            const QDateTime now = QDateTime::currentDateTime();
            const FolderLockHolder self{doing, frontEndSetting, now.toOffsetFromUtc(now.offsetFromUtc()),
                                        QCoreApplication::applicationPid()};
            // A lock file the operator may only read still locks; it only cannot say who holds it.
            attempt.locked->write(holderText(self, folder));
            result.lock.reset(new FolderLock(path, std::move(attempt.locked)));
            return result;
        }
        if (!attempt.busy) {
            result.problem = attempt.problem;
            return result;
        }
        if (const std::optional<FolderLockHolder> holder = parseHolderText(lockfile::readText(path))) {
            result.busy = true;
            result.holder = *holder;
            result.problem = describeHolder(*holder);
            return result;
        }
        // Taken a moment ago and not described yet, or described no more because it is being let go.
        if (tries == descriptionTries) {
            result.busy = true;
            result.problem = QStringLiteral("another instance of this program (a window or the command line) "
                                            "is working in this folder and has not said on what");
            return result;
        }
        QThread::msleep(descriptionPauseMs);
    }
}

QString describeHolder(const FolderLockHolder &holder)
{
    QString where;
    if (holder.from == QLatin1String("the window"))
        where = frontEndSetting == QLatin1String("the window")
                    ? QStringLiteral("in another window of this program")
                    : QStringLiteral("in a window of this program");
    else
        where = QStringLiteral("from %1").arg(holder.from);
    const QDateTime since = holder.since.toLocalTime();
    const QString when = since.date() == QDate::currentDate()
                             ? since.toString(QStringLiteral("HH:mm:ss"))
                             : since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringLiteral("%1 %2 since %3 (process %4)").arg(holder.doing, where, when).arg(holder.processId);
}

// One line each, the keys in English, and a last line that shows the description is whole.
QByteArray holderText(const FolderLockHolder &holder, const QString &folder)
{
    const QString text = QStringLiteral("Doing: %1\nFrom: %2\nSince: %3\nProcess: %4\nFolder: %5\nEnd\n")
                             .arg(holder.doing, holder.from, holder.since.toString(Qt::ISODateWithMs))
                             .arg(holder.processId)
                             .arg(QDir::toNativeSeparators(QDir(folder).absolutePath()));
    return text.toUtf8();
}

std::optional<FolderLockHolder> parseHolderText(const QByteArray &text)
{
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    if (lines.size() < 2 || lines.at(lines.size() - 2) != QLatin1String("End") || !lines.last().isEmpty())
        return std::nullopt;
    FolderLockHolder holder;
    for (const QString &line : lines) {
        const QString value = line.section(QStringLiteral(": "), 1);
        if (line.startsWith(QLatin1String("Doing: ")))
            holder.doing = value;
        else if (line.startsWith(QLatin1String("From: ")))
            holder.from = value;
        else if (line.startsWith(QLatin1String("Since: ")))
            holder.since = QDateTime::fromString(value, Qt::ISODateWithMs);
        else if (line.startsWith(QLatin1String("Process: ")))
            holder.processId = value.toLongLong();
    }
    if (holder.doing.isEmpty() || holder.from.isEmpty() || !holder.since.isValid())
        return std::nullopt;
    return holder;
}

WindowSlot::WindowSlot(int number, std::unique_ptr<lockfile::Locked> held)
    : m_number(number), m_held(std::move(held))
{}

WindowSlot::~WindowSlot() = default;

std::unique_ptr<WindowSlot> WindowSlot::take()
{
    // More windows than this are not told apart.
    constexpr int places = 64;
    if (lockFolderProblem().isEmpty()) {
        for (int number = 0; number < places; ++number) {
            lockfile::Attempt attempt = lockfile::tryLock(
                QDir(FolderLock::lockFolder()).filePath(QStringLiteral("window-%1.lock").arg(number)));
            if (attempt.locked)
                return std::unique_ptr<WindowSlot>(new WindowSlot(number, std::move(attempt.locked)));
        }
    }
    return std::unique_ptr<WindowSlot>(new WindowSlot(0, nullptr));
}
