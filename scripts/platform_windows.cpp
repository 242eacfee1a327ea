#include "scripts/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <io.h>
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

QString scriptFolder()
{
    return QDir::currentPath();
}

QString folderProblem(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return QStringLiteral("the folder the program runs in (%1) no longer exists")
            .arg(QDir::toNativeSeparators(folder));
    if (!info.isReadable())
        return QStringLiteral("the folder the program runs in (%1) cannot be read")
            .arg(QDir::toNativeSeparators(folder));
    return {};
}

void tieScriptToProgram(QProcess &process)
{
    // The program joins the job itself, so that every process it starts is in it from its first
    // instruction on. Where that is refused (a job of the caller's that forbids it), each script joins
    // once it runs.
    static const bool programInJob = [] {
        HANDLE job = killOnCloseJob();
        return job && AssignProcessToJobObject(job, GetCurrentProcess());
    }();
    if (programInJob)
        return;
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        HANDLE job = killOnCloseJob();
        HANDLE script = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
        if (job && script)
            AssignProcessToJobObject(job, script);
        if (script)
            CloseHandle(script);
    });
}

void stopProcessTree(QProcess &process)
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
    process.waitForFinished(2000);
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

void onEndRequest(QObject *, std::function<void()>)
{
    // A Windows program with a window gets no console signals; the end of a session reaches it as a
    // request to close the window, and the job object covers every other way it can end.
}

OpenedFile openRegularFile(const QString &path, QIODevice::OpenMode mode)
{
    if (const QString kind = notARegularFile(path); !kind.isEmpty())
        return {nullptr, QStringLiteral("it is %1, not a regular file").arg(kind)};
    auto file = std::make_unique<QFile>(path);
    if (!file->open(mode))
        return {nullptr, file->errorString()};
    return {std::move(file), {}};
}

QString notARegularFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return {};
    return info.isDir() ? QStringLiteral("a directory") : QStringLiteral("not a regular file");
}

QString replacementWouldLose(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("it is a symbolic link");
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION details = {};
    const bool known = GetFileInformationByHandle(handle, &details);
    CloseHandle(handle);
    if (known && details.nNumberOfLinks > 1)
        return QStringLiteral("it has other names (hard links)");
    return {};
}

QString reserveSpace(QFileDevice &file, qint64 size)
{
    // Growing the file allocates its space; the bytes beyond the old end are overwritten next.
    if (size > file.size() && !file.resize(size))
        return file.errorString();
    return {};
}

QString overwriteFile(QFileDevice &file, const QByteArray &bytes)
{
    if (!file.seek(0) || file.write(bytes) != bytes.size() || !file.resize(bytes.size()) || !file.flush())
        return file.errorString();
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))))
        return qt_error_string(int(GetLastError()));
    return {};
}

std::unique_ptr<ConsoleDecoder> consoleDecoder()
{
    // cmd and the console programs write the OEM code page (850, 437, 932, ...), not the ANSI one.
    const UINT codePage = GetOEMCP();
    if (codePage == CP_UTF8)
        return utf8Decoder();
    std::bitset<256> leadBytes;
    CPINFO info;
    if (GetCPInfo(codePage, &info)) {
        for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
            for (int byte = info.LeadByte[i]; byte <= info.LeadByte[i + 1]; ++byte)
                leadBytes.set(byte);
        }
    }
    return codePageDecoder(leadBytes, [codePage](QByteArrayView bytes) {
        // Fails, giving a null string, on a byte sequence that is not valid in the code page.
        const int size =
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0);
        if (size <= 0)
            return QString();
        QString text(size, Qt::Uninitialized);
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                            reinterpret_cast<wchar_t *>(text.data()), size);
        return text;
    });
}
