// How fast script output reaches the panel, how long the window is ever kept from answering while it
// streams, and how much memory the program needs, for 1, 10 and 100 MB of output in lines of about
// 90 characters. The time a bare reader of the same pipe needs is printed beside it as the floor.
//
// Each size runs in a process of its own, so that each peak memory figure belongs to its size alone.
#include "form/backup.h"
#include "images/embeddedimages.h"
#include "settingssandbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

// The window as the operator sees it, pictures included.
static EmbeddedImagesRegistration embeddedImagesRegistration;

namespace {

const QString report = QStringLiteral("backup.bat failed: it ended with exit status 1.\n");

// Varied lines, like a copy log, so that nothing is cheaper to lay out than real output would be.
void writeOutputFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block;
    for (qint64 line = 0; file.size() + block.size() < bytes; ++line) {
        QByteArray text = "copying /home/operator/documents/project-" + QByteArray::number(line % 997) +
                          "/report-" + QByteArray::number(line) + ".odt ... ok";
        text = text.leftJustified(89, ' ').left(89) + '\n';
        block += text;
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
}

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

double bareReaderSeconds()
{
    QProcess reader;
    QElapsedTimer clock;
    clock.start();
    reader.start(QStringLiteral("/bin/sh"), {QDir::current().filePath(QStringLiteral("backup.bat"))});
    qint64 total = 0;
    while (reader.waitForReadyRead(-1))
        total += reader.readAllStandardOutput().size();
    reader.waitForFinished(-1);
    total += reader.readAllStandardOutput().size();
    Q_UNUSED(total);
    return clock.nsecsElapsed() / 1e9;
}

int runOne(int megabytes)
{
    const testsupport::SettingsSandbox settings;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const qint64 bytes = qint64(megabytes) * 1000 * 1000;
    writeOutputFile(dir.filePath(QStringLiteral("output.txt")), bytes);
    QFile script(dir.filePath(QStringLiteral("backup.bat")));
    if (!script.open(QIODevice::WriteOnly) || script.write("cat output.txt; exit 1\n") < 0)
        qFatal("cannot write the script");
    script.close();

    const double floorSeconds = bareReaderSeconds();

    backup form;
    form.show();
    QElapsedTimer lateness;
    qint64 last = 0;
    qint64 worstDelayMs = 0;
    constexpr int probeMs = 5;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = lateness.elapsed();
        worstDelayMs = qMax(worstDelayMs, now - last - probeMs);
        last = now;
    });

    QElapsedTimer clock;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!form.scriptProcess && form.textEdit1->toPlainText().endsWith(report))
            QApplication::quit();
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        lateness.start();
        probe.start(probeMs);
        watch.start(50);
        form.convert();
    });
    QApplication::exec();
    const double seconds = clock.nsecsElapsed() / 1e9;

    std::printf("%6d MB  %8.1f MB/s  %8.0f ms  %8.1f MB  %10.1f MB/s\n", megabytes, megabytes / seconds,
                double(worstDelayMs), peakResidentKiB() / 1024.0, megabytes / floorSeconds);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1) {
        qputenv("QT_QPA_PLATFORM",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        QApplication app(argc, argv);
        return runOne(QString::fromLocal8Bit(argv[1]).toInt());
    }
    std::printf("output   into panel   worst delay   peak memory   bare pipe reader\n");
    std::fflush(stdout);
    for (const char *size : {"1", "10", "100"}) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(size)});
        if (!one.waitForFinished(-1) || one.exitCode() != 0)
            return 1;
    }
    return 0;
}
