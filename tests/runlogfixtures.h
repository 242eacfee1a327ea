#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

#include <optional>

namespace testsupport {

// A run's log as the log writer lays it out (header, output, footer), in the format of this version or
// of earlier ones, for the tests that read logs back.
struct FixtureLog
{
    QString script = QStringLiteral("backup.bat");
    QString folder; // the header's "Folder:"
    QDateTime started;
    QString runFrom; // "the window", ...; empty: no such line
    QByteArray output;
    std::optional<QDateTime> ended; // none: no footer
    QString result = QStringLiteral("completed (exit status 0)");
    std::optional<qint64> outputBytes; // none: no "Output:" line
    QString logLine;                   // "Log: ..." when not empty
    // Earlier versions: local times without offset and local-time names without Z.
    bool earlierFormat = false;
};

// The log of a run from the window that started then, took so many seconds and ended with the result,
// a line of output in it.
inline FixtureLog windowRunLog(const QString &script, const QDateTime &started, qint64 seconds,
                               const QString &result, const QString &folder, const QByteArray &output)
{
    FixtureLog log;
    log.script = script;
    log.folder = QDir::toNativeSeparators(folder);
    log.started = started;
    log.ended = started.addSecs(seconds);
    log.result = result;
    log.runFrom = QStringLiteral("the window");
    log.output = output;
    log.outputBytes = log.output.size();
    return log;
}

inline QString logTime(const QDateTime &time, bool earlierFormat)
{
    if (earlierFormat)
        return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral(" %1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

inline QString logFileName(const FixtureLog &log)
{
    if (log.earlierFormat)
        return log.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz_")) + log.script +
               QStringLiteral(".log");
    return log.started.toUTC().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz")) + QStringLiteral("Z_") +
           log.script + QStringLiteral(".log");
}

inline QByteArray logBytes(const FixtureLog &log)
{
    QString header = QStringLiteral("Script: %1\nFolder: %2\nStarted: %3\n")
                         .arg(log.script, log.folder, logTime(log.started, log.earlierFormat));
    if (!log.runFrom.isEmpty())
        header += QStringLiteral("Run from: %1\n").arg(log.runFrom);
    QByteArray bytes = (header + QLatin1Char('\n')).toUtf8() + log.output;
    if (!log.ended)
        return bytes;
    QString footer =
        QStringLiteral("\n\nEnded: %1\nResult: %2\n").arg(logTime(*log.ended, log.earlierFormat), log.result);
    if (log.outputBytes)
        footer += QStringLiteral("Output: %1 bytes\n").arg(*log.outputBytes);
    if (!log.logLine.isEmpty())
        footer += QStringLiteral("Log: %1\n").arg(log.logLine);
    return bytes + footer.toUtf8();
}

// Writes the log into the folder under the name the writer would give it; returns its path.
inline QString writeLog(const QString &logFolder, const FixtureLog &log, const QString &name = {})
{
    QDir().mkpath(logFolder);
    const QString path = QDir(logFolder).filePath(name.isEmpty() ? logFileName(log) : name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QTest::qFail(qPrintable(QStringLiteral("cannot write %1: %2").arg(path, file.errorString())),
                     __FILE__, __LINE__);
        return path;
    }
    file.write(logBytes(log));
    return path;
}

} // namespace testsupport
