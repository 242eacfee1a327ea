// How long the run history takes to read: the greeting reads it at every start and the title's
// estimate at every run. Folders of logs of 10 KB, 1 MB and 300 MB (written sparse: a hole where the
// output would be), and of far more logs than are ever kept. For each, the time to read the history
// (every header and footer) and to make the greeting's lines from it, the median of the rounds, and
// beside it what reading the same logs whole takes, which is what the history avoids.
//
//   bench_history [rounds]
//
// The logs sit in a temporary folder; the page cache is warm after the first round, as it is for a
// program started again.
#include "running/runhistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Case
{
    const char *name;
    int logs;
    qint64 outputBytes;
};

void writeLogs(const QString &folder, const Case &c)
{
    const QDateTime start(QDate(2026, 12, 1), QTime(2, 30));
    const QByteArray line(89, 'x');
    for (int i = 0; i < c.logs; ++i) {
        const QDateTime started = start.addSecs(60 * i);
        const QString name = started.toUTC().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz")) +
                             QStringLiteral("Z_backup.bat.log");
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
        const QByteArray header =
            QStringLiteral("Script: backup.bat\nFolder: /home/op/scripts\nStarted: %1 +01:00\n"
                           "Run from: the schedule\n\n")
                .arg(started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                .toUtf8();
        file.write(header);
        if (c.outputBytes > 64 * 1024 * 1024) {
            file.resize(header.size() + c.outputBytes);
            file.seek(header.size() + c.outputBytes);
        } else {
            for (qint64 written = 0; written < c.outputBytes; written += line.size() + 1)
                file.write(line + '\n');
        }
        file.write(
            QStringLiteral("\n\nEnded: %1 +01:00\nResult: completed (exit status 0)\nOutput: %2 bytes\n")
                .arg(started.addSecs(250).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                .arg(c.outputBytes)
                .toUtf8());
    }
}

double medianMs(int rounds, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    const Case cases[] = {
        {"50 logs of 10 KB", 50, 10 * 1024},
        {"50 logs of 1 MB", 50, 1024 * 1024},
        {"50 logs of 300 MB", 50, 300ll * 1024 * 1024},
        {"5000 logs of 10 KB", 5000, 10 * 1024},
    };
    std::printf("%-20s %12s %12s %14s\n", "case", "history", "greeting", "read whole");
    for (const Case &c : cases) {
        QTemporaryDir dir;
        writeLogs(dir.path(), c);
        qsizetype runs = 0;
        const double history = medianMs(rounds, [&] { runs = readHistory(dir.path()).runs.size(); });
        if (runs != c.logs) {
            std::fprintf(stderr, "%s: read %lld runs\n", c.name, static_cast<long long>(runs));
            return 1;
        }
        const double greeting = medianMs(rounds, [&] {
            lastRunLines(readHistory(dir.path()).runs,
                         {{QStringLiteral("backup"), QStringLiteral("backup.bat")}},
                         QStringLiteral("/home/op/scripts"), QDateTime::currentDateTime());
        });
        // Reading 15 GB of holes proves nothing more than 500 MB does.
        QString whole = QStringLiteral("-");
        if (qint64(c.logs) * c.outputBytes <= 512ll * 1024 * 1024) {
            const double ms = medianMs(rounds, [&] {
                for (const QFileInfo &log : QDir(dir.path()).entryInfoList(QDir::Files)) {
                    QFile file(log.filePath());
                    if (file.open(QIODevice::ReadOnly))
                        file.readAll();
                }
            });
            whole = QStringLiteral("%1 ms").arg(ms, 0, 'f', 1);
        }
        std::printf("%-20s %9.1f ms %9.1f ms %14s\n", c.name, history, greeting, qPrintable(whole));
    }
    return 0;
}
