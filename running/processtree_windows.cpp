#include "running/processtree.h"

#include <QProcess>

#include <windows.h>

namespace {

// A job whose processes all end when its last handle closes, which happens when the program ends,
// however it ends.
HANDLE killOnCloseJob()
{
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (!created)
            return created;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return created;
    }();
    return job;
}

} // namespace

void startTiedToProgram(QProcess &process)
{
    // The program joins the job itself, so that every process it starts is in it from its first
    // instruction on, whatever it does to leave its parent. Where that is refused (a job of the
    // caller's that forbids it), each script joins once it runs.
    static const bool programInJob = [] {
        HANDLE job = killOnCloseJob();
        return job && AssignProcessToJobObject(job, GetCurrentProcess());
    }();
    if (!programInJob) {
        QObject::connect(&process, &QProcess::started, &process, [&process] {
            HANDLE job = killOnCloseJob();
            HANDLE script =
                OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
            if (job && script)
                AssignProcessToJobObject(job, script);
            if (script)
                CloseHandle(script);
        });
    }
    process.start();
}

void stopProcessTree(QProcess &process, std::chrono::milliseconds grace)
{
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
    const QString taskkillPath = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows")) +
                                 QStringLiteral("\\System32\\taskkill.exe");
    // Never QProcess::execute: it waits for as long as taskkill takes.
    QProcess taskkill;
    taskkill.start(taskkillPath, {QStringLiteral("/PID"), QString::number(pid), QStringLiteral("/T"),
                                  QStringLiteral("/F")});
    if (!taskkill.waitForFinished(3000)) {
        taskkill.kill();
        taskkill.waitForFinished(1000);
    }
    process.waitForFinished(int(grace.count()));
}

void askTreeToStop(qint64 pid)
{
    // A console program has no polite request to end; taskkill /F is the only one it obeys.
    forceTreeToStop(pid);
}

void forceTreeToStop(qint64 pid)
{
    if (pid <= 0)
        return;
    QProcess::startDetached(
        qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows")) +
            QStringLiteral("\\System32\\taskkill.exe"),
        {QStringLiteral("/PID"), QString::number(pid), QStringLiteral("/T"), QStringLiteral("/F")});
}

void releaseTree(qint64)
{
    // taskkill /T follows the script's own tree; the job holds the rest until the program ends.
}
