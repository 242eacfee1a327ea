#include "running/processtree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>
#include <vector>
#ifdef Q_OS_LINUX
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#endif

namespace {

// The runs of this program, the scripts of some ended. Plain arrays: they must still be there when the
// clean-up at exit runs, after other objects of the program are gone.
struct Run
{
    unsigned id = 0;     // 0: a free place
    pid_t script = 0;    // the script: leader of its process group and its session
    bool active = false; // its script has not ended yet: stopping it stops all of the run
};
constexpr int maxRuns = 8;
Run runs[maxRuns];
unsigned lastRunId = 0;

Run *findRun(pid_t script)
{
    // A running script first: the number of an ended one may have been given to another since.
    Run *found = nullptr;
    for (Run &run : runs) {
        if (run.id == 0 || run.script != script)
            continue;
        if (run.active)
            return &run;
        if (!found || run.id > found->id)
            found = &run;
    }
    return found;
}

// The run that started last among those whose scripts still run, or 0.
unsigned currentRun()
{
    unsigned current = 0;
    for (const Run &run : runs) {
        if (run.active && run.id > current)
            current = run.id;
    }
    return current;
}

#ifdef Q_OS_LINUX

// The variable by which the program knows what a run started even when it has left the script's
// session: "<program's process number>.<run>" in each script's environment, and ".0" in the
// program's own, which everything else it starts inherits.
constexpr char runVariable[] = "ZQBACKUP_RUN";

// A process that the program, a child subreaper, adopted: an orphan of something a script started.
struct Adopted
{
    pid_t pid = 0;
    unsigned run = 0;      // 0: not a run's; something else in the program started it
    bool reapable = false; // nobody else waits for it: the program reaps it once it ends
};
constexpr int maxAdopted = 512;
Adopted adopted[maxAdopted];

struct ProcessInfo
{
    pid_t pid;
    pid_t parent;
    pid_t group;
    pid_t session;
    char state;
};

bool readStat(pid_t pid, ProcessInfo &info)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[512];
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return false;
    text[size] = 0;
    // The command's name, in parentheses, may hold blanks and parentheses itself.
    const char *nameEnd = std::strrchr(text, ')');
    int parent = 0;
    int group = 0;
    int session = 0;
    char state = 0;
    if (!nameEnd || std::sscanf(nameEnd + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4)
        return false;
    info = {pid, pid_t(parent), pid_t(group), pid_t(session), state};
    return true;
}

std::vector<ProcessInfo> allProcesses()
{
    std::vector<ProcessInfo> processes;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return processes;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        ProcessInfo info;
        if (pid > 0 && *end == 0 && readStat(pid_t(pid), info))
            processes.push_back(info);
    }
    ::closedir(proc);
    return processes;
}

bool alive(const ProcessInfo &process)
{
    return process.state != 'Z' && process.state != 'X';
}

enum class Environment
{
    Unknown,   // cannot be read (a program that made itself undumpable, ssh-agent say), or lost the variable
    OfProgram, // something the program started itself, not a run
    OfRun      // names a run of this program
};

Environment environmentOf(pid_t pid, unsigned &run)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/environ", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Environment::Unknown;
    std::vector<char> text;
    char block[16384];
    for (ssize_t size; text.size() < (1u << 20) && (size = ::read(fd, block, sizeof block)) > 0;)
        text.insert(text.end(), block, block + size);
    ::close(fd);
    text.push_back(0);
    char prefix[64];
    const int prefixSize = std::snprintf(prefix, sizeof prefix, "%s=%d.", runVariable, int(::getpid()));
    for (const char *entry = text.data(); entry < text.data() + text.size();
         entry += std::strlen(entry) + 1) {
        if (std::strncmp(entry, prefix, size_t(prefixSize)) == 0) {
            run = unsigned(std::strtoul(entry + prefixSize, nullptr, 10));
            return run != 0 ? Environment::OfRun : Environment::OfProgram;
        }
    }
    return Environment::Unknown;
}

bool isRunningScript(pid_t pid)
{
    for (const Run &run : runs) {
        if (run.active && run.script == pid)
            return true;
    }
    return false;
}

// Which run an adopted process comes from: the one its environment names; else the one whose script's
// session it is in; else, unless its environment shows that the program itself started it, the run
// that goes on now, since it was adopted meanwhile (its environment cleared, or unreadable).
unsigned runOf(const ProcessInfo &process, unsigned current)
{
    unsigned run = 0;
    const Environment environment = environmentOf(process.pid, run);
    if (environment == Environment::OfRun)
        return run;
    for (const Run &known : runs) {
        if (known.id != 0 && known.script == process.session)
            return known.id;
    }
    return environment == Environment::OfProgram ? 0 : current;
}

// Notes the children the program has adopted since it last looked, with the run each comes from.
void noteAdopted(const std::vector<ProcessInfo> &processes, unsigned current)
{
    const pid_t program = ::getpid();
    const pid_t programGroup = ::getpgrp();
    const pid_t programSession = ::getsid(0);
    for (const ProcessInfo &process : processes) {
        // The program's own children that it started (QProcess) stay in its group; a script is the
        // leader of a group of its own, and its QProcess reaps it.
        if (process.parent != program || process.group == programGroup || isRunningScript(process.pid))
            continue;
        Adopted *free = nullptr;
        bool known = false;
        for (Adopted &entry : adopted) {
            known = known || entry.pid == process.pid;
            if (!free && entry.pid == 0)
                free = &entry;
        }
        if (known || !free)
            continue;
        const unsigned run = runOf(process, current);
        // A child the program forked itself is in the program's session or leads a session of its own;
        // one that is neither was adopted (a program started detached), and nobody else waits for it.
        *free = {process.pid, run,
                 run != 0 || (process.session != programSession && process.session != process.pid)};
    }
}

// Reaps the adopted processes that have ended, and forgets those that are gone; says whether any are
// left to reap. One that the program may have forked itself may be a child that another part of the
// program waits for: it is never reaped here.
bool reapAdopted()
{
    bool anyLeft = false;
    for (Adopted &entry : adopted) {
        if (entry.pid == 0)
            continue;
        if (entry.reapable) {
            int status = 0;
            const pid_t reaped = ::waitpid(entry.pid, &status, WNOHANG);
            if (reaped == entry.pid || (reaped < 0 && errno == ECHILD))
                entry.pid = 0;
            else
                anyLeft = true;
            continue;
        }
        ProcessInfo info;
        if (!readStat(entry.pid, info) || info.parent != ::getpid())
            entry.pid = 0;
    }
    return anyLeft;
}

// Every living process of the run: the script's tree, its session, what the program adopted from it,
// and all of their descendants.
std::vector<pid_t> processesOf(const Run &run, const std::vector<ProcessInfo> &processes)
{
    std::vector<pid_t> found;
    auto add = [&found](pid_t pid) {
        for (pid_t known : found) {
            if (known == pid)
                return;
        }
        found.push_back(pid);
    };
    if (run.active)
        add(run.script);
    for (const ProcessInfo &process : processes) {
        if (process.session == run.script)
            add(process.pid);
    }
    for (const Adopted &entry : adopted) {
        if (entry.pid != 0 && entry.run == run.id)
            add(entry.pid);
    }
    for (size_t i = 0; i < found.size(); ++i) {
        for (const ProcessInfo &process : processes) {
            if (process.parent == found[i])
                add(process.pid);
        }
    }
    std::vector<pid_t> living;
    for (pid_t pid : found) {
        for (const ProcessInfo &process : processes) {
            if (process.pid == pid && alive(process) && pid != ::getpid())
                living.push_back(pid);
        }
    }
    return living;
}

// Sends the signal to every process of the run; says how many there were.
size_t signalRun(Run &run, int signal)
{
    // Never the program's own group, which kill(0) would be.
    if (run.script <= 0)
        return 0;
    std::vector<ProcessInfo> processes = allProcesses();
    noteAdopted(processes, run.active ? run.id : currentRun());
    // The group's number stays the run's for as long as anything is in the group.
    for (const ProcessInfo &process : processes) {
        if (process.group == run.script) {
            ::kill(-run.script, signal);
            break;
        }
    }
    const std::vector<pid_t> living = processesOf(run, processes);
    for (pid_t pid : living)
        ::kill(pid, signal);
    return living.size();
}

bool runHasProcesses(const Run &run)
{
    return !processesOf(run, allProcesses()).empty();
}

void forceRun(Run &run)
{
    // A program that forks while it is being killed leaves children behind: look again, a few times.
    for (int round = 0; round < 5 && signalRun(run, SIGKILL) > 0; ++round)
        ::usleep(2000);
    reapAdopted();
}

void setSubreaper(bool on)
{
    ::prctl(PR_SET_CHILD_SUBREAPER, on ? 1 : 0);
}

QPointer<QTimer> reaper;

// While a run goes on, or something a run left behind may still end, the program looks every half
// second for what it has adopted and reaps what has ended.
void keepReaping()
{
    if (!reaper) {
        reaper = new QTimer(QCoreApplication::instance());
        reaper->setInterval(500);
        QObject::connect(reaper, &QTimer::timeout, [] {
            noteAdopted(allProcesses(), currentRun());
            if (!reapAdopted() && currentRun() == 0)
                reaper->stop();
        });
    }
    if (!reaper->isActive())
        reaper->start();
}

#else // macOS and the other POSIX systems: the script's process group is all that can be reached.

size_t signalRun(Run &run, int signal)
{
    return run.script > 0 && ::kill(-run.script, signal) == 0 ? 1 : 0;
}

bool runHasProcesses(const Run &run)
{
    return run.script > 0 && ::kill(-run.script, 0) == 0;
}

void forceRun(Run &run)
{
    signalRun(run, SIGKILL);
}

#endif

// Runs when the program ends through exit(), which is also how Qt ends it when the display goes away:
// the form's own clean-up never runs then.
void stopRunningAtExit()
{
    bool any = false;
    for (Run &run : runs) {
        if (run.active && run.script > 0)
            any = signalRun(run, SIGTERM) > 0 || any;
    }
    for (int wait = 0; any && wait < 20; ++wait) {
        ::usleep(50 * 1000);
        any = false;
        for (const Run &run : runs)
            any = any || (run.active && run.script > 0 && runHasProcesses(run));
    }
    for (Run &run : runs) {
        if (run.active && run.script > 0)
            forceRun(run);
    }
}

Run &newRun()
{
    Run *place = &runs[0];
    for (Run &run : runs) {
        // A free place, else the one of the run that ended longest ago.
        if (run.id == 0) {
            place = &run;
            break;
        }
        if (!run.active && (place->active || run.id < place->id))
            place = &run;
    }
    *place = {++lastRunId, 0, true};
    return *place;
}

void release(Run &run)
{
#ifdef Q_OS_LINUX
    // What it has left to the program so far is the run's; anything adopted from now on is not.
    noteAdopted(allProcesses(), run.id);
#endif
    run.active = false;
#ifdef Q_OS_LINUX
    if (currentRun() == 0)
        setSubreaper(false);
    if (reapAdopted() || currentRun() != 0)
        keepReaping();
#endif
}

} // namespace

void startTiedToProgram(QProcess &process)
{
    static const bool cleanUpRegistered = std::atexit(stopRunningAtExit) == 0;
    Q_UNUSED(cleanUpRegistered);
#ifdef Q_OS_LINUX
    // Whatever was adopted before this run began is not this run's.
    noteAdopted(allProcesses(), currentRun());
#endif
    Run &run = newRun();
    const unsigned id = run.id;
    const pid_t program = ::getpid();
#ifdef Q_OS_LINUX
    static const bool programMarked = qputenv(runVariable, QByteArray::number(program) + ".0");
    Q_UNUSED(programMarked);
    QProcessEnvironment environment = process.processEnvironment();
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(runVariable), QStringLiteral("%1.%2").arg(program).arg(id));
    process.setProcessEnvironment(environment);
    // An orphan of anything the script starts becomes the program's child, not init's, so that it can
    // still be found and stopped with the run.
    setSubreaper(true);
#endif
    process.setChildProcessModifier([program] {
        ::setsid();
#ifdef Q_OS_LINUX
        // Should the program be killed outright, the script is killed with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != program)
            ::_exit(127);
#else
        Q_UNUSED(program);
#endif
    });
    QObject::connect(&process, &QProcess::errorOccurred, &process, [id](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        for (Run &known : runs) {
            if (known.id == id && known.active)
                release(known);
        }
    });
    process.start();
    // Known from the fork on, before the event loop says that the script has started.
    const auto script = static_cast<pid_t>(process.processId());
    for (Run &known : runs) {
        if (known.id == id && known.active) {
            known.script = script;
            if (script <= 0)
                release(known);
        }
    }
#ifdef Q_OS_LINUX
    if (currentRun() != 0)
        keepReaping();
#endif
}

void stopProcessTree(QProcess &process, std::chrono::milliseconds grace)
{
    const auto script = static_cast<pid_t>(process.processId());
    if (script <= 0)
        return;
    askTreeToStop(script);
    // Until the script and everything it started are gone, or the grace is over.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < grace.count()) {
        if (process.state() != QProcess::NotRunning) {
            process.waitForFinished(20);
            continue;
        }
        const Run *run = findRun(script);
        if (!run || !runHasProcesses(*run))
            break;
        ::usleep(20 * 1000);
    }
    forceTreeToStop(script);
    process.waitForFinished(1000);
}

void askTreeToStop(qint64 pid)
{
    if (pid <= 0)
        return;
    if (Run *run = findRun(pid_t(pid)))
        signalRun(*run, SIGTERM);
    else
        ::kill(-pid_t(pid), SIGTERM);
}

void forceTreeToStop(qint64 pid)
{
    if (pid <= 0)
        return;
    if (Run *run = findRun(pid_t(pid)))
        forceRun(*run);
    else
        ::kill(-pid_t(pid), SIGKILL);
}

void releaseTree(qint64 pid)
{
    if (pid <= 0)
        return;
    for (Run &run : runs) {
        if (run.active && run.script == pid_t(pid))
            release(run);
    }
}
