// How soon a script's output and the report after it are on screen, how long the window is ever kept
// from answering meanwhile, and how much memory the program needs: copy logs of 1, 10 and 100 MB in
// lines of about 90 characters, and 1 MB and 50 MB of the same words on one line without a line end.
// Beside each, in the same run, xterm showing the same output (`xterm -e sh script`, until it exits)
// and a bare reader of the same pipe, the floor.
//
//   bench_output [rounds [case]]
//
// Columns: from the click, the report painted with the view at the end of the panel ("on screen"),
// xterm's time and the ratio of the two, the panel's last change, when all it keeps is laid out ("all
// shown"); the longest the event loop was busy until then, so the longest a click waits ("worst"); the
// peak memory; the bare reader's speed.
//
// With rounds above 1, each case is measured that many times, the program and xterm taking turns; a
// case name ("50 MB, one line") or the start of one ("1 MB") measures only the cases it names.
// The real window is used when there is a display (DISPLAY or WAYLAND_DISPLAY), the offscreen platform
// otherwise; xterm needs an X display. Each run of the program is a process of its own, so that each
// peak memory figure belongs to its case alone.
//
// Every run is logged whole, as the program does; with ZQ_BENCH_NO_LOG=1 in the environment no run can
// be logged, so the two sets of figures show what the log costs.
#include "form/backup.h"
#include "form/formlook.h"
#include "images/embeddedimages.h"
#include "running/runlog.h"
#include "settingssandbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <cstdio>

// The window as the operator sees it, pictures included.
static EmbeddedImagesRegistration embeddedImagesRegistration;

namespace {

const QString reportLine = QStringLiteral("backup.bat failed: it ended with exit status 1.");
// A run that takes longer than this is reported as not done.
constexpr int runLimitSeconds = 120;
// The panel has shown everything once its text has not changed for this long after the report.
constexpr int quietMs = 300;

struct Case
{
    const char *name;
    qint64 bytes;
    bool oneLine; // the same words, with blanks for line ends and no final line end
};

const Case cases[] = {
    {"1 MB", 1000 * 1000, false},
    {"10 MB", 10 * 1000 * 1000, false},
    {"100 MB", 100 * 1000 * 1000, false},
    {"1 MB, one line", 1000 * 1000, true},
    {"50 MB, one line", 50 * 1000 * 1000, true},
};

// Varied lines, like a copy log, so that nothing is cheaper to lay out than real output would be.
void writeOutputFile(const QString &path, qint64 bytes, bool oneLine)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block;
    qint64 written = 0;
    for (qint64 line = 0; written + block.size() < bytes; ++line) {
        QByteArray text = "copying /home/operator/documents/project-" + QByteArray::number(line % 997) +
                          "/report-" + QByteArray::number(line) + ".odt ... ok";
        text = text.leftJustified(89, ' ').left(89) + (oneLine ? ' ' : '\n');
        block += text;
        if (block.size() > (1 << 20)) {
            written += file.write(block);
            block.clear();
        }
    }
    if (oneLine)
        block.chop(1);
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

double bareReaderSeconds(const QString &dir)
{
    QProcess reader;
    reader.setWorkingDirectory(dir);
    QElapsedTimer clock;
    clock.start();
    reader.start(QStringLiteral("/bin/sh"), {QStringLiteral("backup.bat")});
    while (reader.waitForReadyRead(runLimitSeconds * 1000))
        reader.readAllStandardOutput();
    reader.waitForFinished(runLimitSeconds * 1000);
    reader.readAllStandardOutput();
    return clock.nsecsElapsed() / 1e9;
}

// Seconds until xterm, showing the same script, has exited; negative when it could not run or took
// longer than the limit.
double xtermSeconds(const QString &dir)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable("xterm").isEmpty())
        return -1;
    QProcess xterm;
    xterm.setWorkingDirectory(dir);
    QElapsedTimer clock;
    clock.start();
    xterm.start(QStringLiteral("xterm"), {"-e", "sh", "backup.bat"});
    if (!xterm.waitForFinished(runLimitSeconds * 1000)) {
        xterm.kill();
        xterm.waitForFinished(5000);
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}

// Watches the panel: when the report, after the whole output, has been painted with the view at the
// end, and when the panel's text has last changed.
class PanelWatch : public QObject
{
public:
    PanelWatch(backup &form, const QElapsedTimer &clock) : m_form(form), m_clock(clock)
    {
        form.textEdit1->viewport()->installEventFilter(this);
        connect(form.textEdit1->document(), &QTextDocument::contentsChange, this,
                [this] { m_lastChangeNs = m_clock.nsecsElapsed(); });
    }

    qint64 reportShownNs = -1;
    qint64 lastChangeNs() const { return m_lastChangeNs; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && reportShownNs < 0 && reportAtViewEnd()) {
            // Taken once this paint has been drawn and flushed to the screen.
            QMetaObject::invokeMethod(
                this, [this] { reportShownNs = m_clock.nsecsElapsed(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool reportAtViewEnd() const
    {
        if (m_form.scriptProcess)
            return false;
        const QScrollBar *bar = m_form.textEdit1->verticalScrollBar();
        QTextBlock last = m_form.textEdit1->document()->lastBlock();
        if (!last.text().isEmpty() || bar->value() != bar->maximum())
            return false;
        last = last.previous();
        // The report says last what became of the run's log: where it is, or why it is not whole.
        static const QStringList logLines = {
            QStringLiteral("The whole run is in the log "),
            QStringLiteral("The beginning and the end of the run are in the log "),
            QStringLiteral("The log of this run ")};
        for (const QString &logLine : logLines) {
            if (last.text().startsWith(logLine)) {
                last = last.previous();
                break;
            }
        }
        return last.text() == reportLine;
    }

    backup &m_form;
    const QElapsedTimer &m_clock;
    qint64 m_lastChangeNs = 0;
};

// One run of the program in the directory. Prints seconds until the report was on screen and until the
// panel had everything, or "timeout" when the run took too long, then the worst delay of the event
// loop in milliseconds and the peak memory in KiB.
int runOne(const QString &dir)
{
    const testsupport::SettingsSandbox settings;
    QDir::setCurrent(dir);
    if (qEnvironmentVariableIntValue("ZQ_BENCH_NO_LOG")) {
        // A file where the log folder would be.
        QDir().mkpath(QFileInfo(RunLog::defaultFolder()).path());
        QFile(RunLog::defaultFolder()).open(QIODevice::WriteOnly);
    }

    // The font the program chooses, as it does at start.
    QApplication::setFont(
        formlook::chooseFormFont(QApplication::font(), formlook::shippedFamily(), *QApplication::style()));
    backup form;
    form.show();
    QElapsedTimer exposure;
    exposure.start();
    while (!(form.windowHandle() && form.windowHandle()->isExposed()) && exposure.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    QElapsedTimer clock;
    PanelWatch watch(form, clock);
    qint64 last = 0;
    qint64 worstDelayMs = 0;
    constexpr int probeMs = 5;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstDelayMs = qMax(worstDelayMs, now - last - probeMs);
        last = now;
    });
    bool timedOut = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (watch.reportShownNs >= 0 && now - watch.lastChangeNs() > qint64(quietMs) * 1000000) {
            QApplication::quit();
        } else if (now > qint64(runLimitSeconds) * 1000000000) {
            timedOut = true;
            QApplication::quit();
        }
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        probe.start(probeMs);
        check.start(20);
        form.convert();
    });
    QApplication::exec();

    if (timedOut)
        std::printf("timeout timeout");
    else
        std::printf("%.4f %.4f", watch.reportShownNs / 1e9, watch.lastChangeNs() / 1e9);
    std::printf(" %lld %lld\n", worstDelayMs, peakResidentKiB());
    return 0;
}

QString seconds(double value)
{
    if (value < 0)
        return QStringLiteral("-");
    return value < 1 ? QStringLiteral("%1 ms").arg(qRound(value * 1000))
                     : QStringLiteral("%1 s").arg(value, 0, 'f', 2);
}

void printRow(const QStringList &cells)
{
    static const int widths[] = {16, 11, 11, 7, 11, 8, 9, 12};
    QString row;
    for (int i = 0; i < cells.size(); ++i)
        row += cells[i].leftJustified(widths[i]) + QLatin1Char(' ');
    std::printf("%s\n", qPrintable(row.trimmed()));
    std::fflush(stdout);
}

int runAll(const QString &program, int rounds, const QString &only)
{
    printRow({"output", "on screen", "xterm", "ratio", "all shown", "worst", "peak", "bare pipe"});
    for (const Case &one : cases) {
        if (!QString::fromLatin1(one.name).startsWith(only))
            continue;
        QTemporaryDir dir;
        if (!dir.isValid())
            qFatal("cannot create a temporary directory");
        writeOutputFile(dir.filePath(QStringLiteral("output.txt")), one.bytes, one.oneLine);
        QFile script(dir.filePath(QStringLiteral("backup.bat")));
        if (!script.open(QIODevice::WriteOnly) || script.write("cat output.txt; exit 1\n") < 0)
            qFatal("cannot write the script");
        script.close();
        const double megabytes = one.bytes / 1e6;
        const QString floor =
            QStringLiteral("%1 MB/s").arg(megabytes / bareReaderSeconds(dir.path()), 0, 'f', 0);

        for (int round = 0; round < rounds; ++round) {
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            run.start(program, {QStringLiteral("--one"), dir.path()});
            if (!run.waitForFinished((runLimitSeconds + 30) * 1000) || run.exitCode() != 0) {
                run.kill();
                run.waitForFinished(5000);
                std::fprintf(stderr, "the run of %s failed\n", one.name);
                return 1;
            }
            const QList<QByteArray> figures = run.readAllStandardOutput().trimmed().split(' ');
            if (figures.size() != 4)
                qFatal("unexpected figures from the run of %s", one.name);
            const double xterm = xtermSeconds(dir.path());
            const bool done = figures[0] != "timeout";
            const QString notDone = QStringLiteral("> %1 s").arg(runLimitSeconds);
            const double shown = figures[0].toDouble();
            const QString ratio =
                done && xterm > 0 ? QString::number(shown / xterm, 'f', 2) : QStringLiteral("-");
            printRow({one.name, done ? seconds(shown) : notDone, seconds(xterm), ratio,
                      done ? seconds(figures[1].toDouble()) : notDone,
                      QStringLiteral("%1 ms").arg(figures[2].toLongLong()),
                      QStringLiteral("%1 MB").arg(figures[3].toLongLong() / 1024.0, 0, 'f', 0), floor});
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && qstrcmp(argv[1], "--one") == 0) {
        const bool display =
            !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !display)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runOne(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1;
    return runAll(QCoreApplication::applicationFilePath(), rounds,
                  argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
}
