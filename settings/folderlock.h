#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace lockfile {
class Locked;
}

// One run, Save or Reset at a time in a scripts folder, across every instance of the program: its
// windows and its command line. The front end takes the folder's lock before it acts and keeps it
// until it is done; a run is handed the lock and lets go of it once it has ended.
//
// The lock is a file in the operator's own data folder, never in the scripts folder (which need not be
// writable), named by what the folder is rather than by a path to it: every path to one folder leads
// to the same lock. The system holds it for the process that took it, so it goes the moment that
// process ends, however it ends; a script that the program starts never inherits it. The file says
// who holds it, so that another instance can name what it would wait for.

// Who holds a folder's lock, as the holder wrote it into the lock file.
struct FolderLockHolder
{
    QString doing; // "backup.bat has been running", "a Save has been writing backup.bat and restore.bat"
    QString from;  // what the holder is: "the window", "the command line"
    QDateTime since;
    qint64 processId = 0;
};

class FolderLock;

struct FolderLockTake
{
    std::unique_ptr<FolderLock> lock; // null when the lock was not taken
    // Another instance holds the lock: nothing is wrong, it is only not free now. (The command line
    // ends with status 75 then.)
    bool busy = false;
    FolderLockHolder holder; // who holds it, when busy and the holder could say
    // Empty when the lock was taken; else one line for the operator: who holds it and since when
    // (describeHolder), or why it cannot be taken at all.
    QString problem;
};

class FolderLock
{
public:
    // Takes the lock of the scripts folder without waiting, for what this instance is about to do, in
    // words that go on with "since ...": "backup.bat has been running".
    static FolderLockTake take(const QString &folder, const QString &doing);

    // What this instance is, as its locks say (and as the run log's "Run from" line says it): "the
    // window" unless set otherwise, "the command line".
    static void setFrontEnd(const QString &from);
    static QString frontEnd();

    // Where the lock files are kept: a folder "locks" in the operator's data folder for this program.
    // Tests point it elsewhere.
    static QString lockFolder();
    static void setLockFolder(const QString &folder);

    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    QString filePath() const { return m_path; }

private:
    FolderLock(const QString &path, std::unique_ptr<lockfile::Locked> held);

    QString m_path;
    std::unique_ptr<lockfile::Locked> m_held;
};

// What another instance tells the operator about the holder, in one line: "backup.bat has been running
// in another window of this program since 10:04:05 (process 1234)".
QString describeHolder(const FolderLockHolder &holder);

// The lock file's text, and back; nothing when the text is not a whole description (the holder is
// still writing it, or could not).
QByteArray holderText(const FolderLockHolder &holder, const QString &folder);
std::optional<FolderLockHolder> parseHolderText(const QByteArray &text);

// The place of a window among the program's open windows, held for as long as the object lives: 0 for
// the first window, 1 for a second one opened while the first is open, and so on. A window that closes
// frees its place for the next. Number 0 when no place can be held at all.
class WindowSlot
{
public:
    static std::unique_ptr<WindowSlot> take();
    ~WindowSlot();
    int number() const { return m_number; }

private:
    WindowSlot(int number, std::unique_ptr<lockfile::Locked> held);
    int m_number;
    std::unique_ptr<lockfile::Locked> m_held;
};

// What differs between the systems (folderlock_posix.cpp, folderlock_windows.cpp).
namespace lockfile {

// A file this process holds locked. The system lets go of it when the process ends, however it ends,
// and a program the process starts does not inherit it.
class Locked
{
public:
    explicit Locked(qintptr handle, bool writable) : m_handle(handle), m_writable(writable) {}
    ~Locked();
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

    // Replaces what the file says; false when it cannot (a lock file the operator may only read).
    bool write(const QByteArray &text);

private:
    qintptr m_handle;
    bool m_writable;
};

struct Attempt
{
    std::unique_ptr<Locked> locked;
    bool busy = false; // held by another
    QString problem;   // why it can be neither taken nor found busy
};

// Opens the lock file, creating it, and locks it without waiting.
Attempt tryLock(const QString &path);

// What the lock file says, read while another holds it; empty when it cannot be read.
QByteArray readText(const QString &path);

// A name for the folder that every path to it gives (its device and file number), or an empty string
// when it cannot be found.
QString folderIdentity(const QString &folder);

} // namespace lockfile
