// How soon a script's output and the report after it are on screen, how long the window is ever kept
// from answering meanwhile, and how much memory the program needs: copy logs of 1, 10 and 100 MB in
// lines of about 90 characters, 1 MB and 50 MB of the same words on one line without a line end, ten
// million lines of two bytes, a progress counter redrawn 20,000 times with a bare CR, and a line alone
// every 200 ms. Beside each, in the same run, the bare pipe (`sh backup.bat | cat > /dev/null`, the
// physical limit) and xterm showing the same output (`xterm -e sh backup.bat`, until it exits).
//
//   bench_output [rounds [case]]
//
// Columns: from the click, the report painted with the view at the end of the panel ("on screen"),
// the same with no log written ("no log", the log's cost), the bare pipe and the ratio of the two,
// xterm and the ratio; the panel's last change, when all it keeps is laid out ("all shown"); how late
// a timer probe every 2 ms ran until then, worst and median, which is how long a key typed meanwhile
// waits ("delay"); the peak memory.
//
// The line alone is timed from its write (the script prints the time it writes the line) to the
// paint that shows it; its row gives the median and the worst over 25 lines, with and without the log,
// and the same from the write to a bare reader of the pipe.
//
// With rounds above 1, each case is measured that many times, the program, the bare pipe and xterm
// taking turns; a case name ("50 MB, one line") or the start of one ("1 MB") measures only the cases it
// names. The real window is used when there is a display (DISPLAY or WAYLAND_DISPLAY), the offscreen
// platform otherwise; xterm needs an X display. Each run of the program is a process of its own, so
// that each peak memory figure belongs to its case alone.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

// The window as the operator sees it, pictures included.
static EmbeddedImagesRegistration embeddedImagesRegistration;

namespace {

const QString reportLine = QStringLiteral("backup.bat failed: it ended with exit status 1.");
// A run that takes longer than this is reported as not done.
constexpr int runLimitSeconds = 120;
// The panel has shown everything once its text has not changed for this long after the report.
constexpr int quietMs = 300;
constexpr int probeMs = 2;
constexpr int aloneLines = 25;
const QString aloneText = QStringLiteral(" a line alone");

enum class Shape
{
    Lines,      // lines of 90 characters, like a copy log
    OneLine,    // the same words, with blanks for line ends and no final line end
    ShortLines, // lines of one digit and a line end
    Progress,   // a warning, then a counter redrawn with a bare CR
    Alone       // a line every 200 ms
};

struct Case
{
    const char *name;
    Shape shape;
    qint64 bytes;
};

const Case cases[] = {
    {"1 MB", Shape::Lines, 1000 * 1000},
    {"10 MB", Shape::Lines, 10 * 1000 * 1000},
    {"100 MB", Shape::Lines, 100 * 1000 * 1000},
    {"1 MB, one line", Shape::OneLine, 1000 * 1000},
    {"50 MB, one line", Shape::OneLine, 50 * 1000 * 1000},
    {"10^7 lines of 2 bytes", Shape::ShortLines, 20 * 1000 * 1000},
    {"20,000 CR updates", Shape::Progress, 0},
    {"a line alone", Shape::Alone, 0},
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Varied lines, so that nothing is cheaper to lay out than real output would be.
void writeOutputFile(const QString &path, const Case &one)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block;
    qint64 written = 0;
    const auto flush = [&](bool always) {
        if (always || block.size() > (1 << 20)) {
            written += file.write(block);
            block.clear();
        }
    };
    switch (one.shape) {
    case Shape::Lines:
    case Shape::OneLine:
        for (qint64 line = 0; written + block.size() < one.bytes; ++line) {
            QByteArray text = "copying /home/operator/documents/project-" + QByteArray::number(line % 997) +
                              "/report-" + QByteArray::number(line) + ".odt ... ok";
            text = text.leftJustified(89, ' ').left(89) + (one.shape == Shape::OneLine ? ' ' : '\n');
            block += text;
            flush(false);
        }
        if (one.shape == Shape::OneLine)
            block.chop(1);
        break;
    case Shape::ShortLines:
        for (qint64 line = 0; written + block.size() < one.bytes; ++line) {
            block += char('0' + line % 10);
            block += '\n';
            flush(false);
        }
        break;
    case Shape::Progress:
        block = "warning: the backup drive is almost full\n";
        for (int i = 1; i <= 20000; ++i)
            block += QByteArray::number(i).rightJustified(5, ' ') + "/20000\r";
        block += "\n";
        break;
    case Shape::Alone:
        break;
    }
    flush(true);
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

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The time a line alone was written, as the script put it at its front; negative for any other line.
double writtenAt(const QString &line)
{
    if (!line.endsWith(aloneText))
        return -1;
    bool ok = false;
    const double at = line.chopped(aloneText.size()).toDouble(&ok);
    return ok ? at : -1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double worst(const std::vector<double> &values)
{
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

// Seconds until `sh backup.bat | cat > /dev/null` has ended.
double barePipeSeconds(const QString &dir)
{
    QProcess pipe;
    pipe.setWorkingDirectory(dir);
    QElapsedTimer clock;
    clock.start();
    pipe.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("sh backup.bat | cat > /dev/null")});
    if (!pipe.waitForFinished(runLimitSeconds * 1000)) {
        pipe.kill();
        pipe.waitForFinished(5000);
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}

// Seconds from the write of each line alone to a bare reader of the pipe.
std::vector<double> barePipeLatencies(const QString &dir)
{
    QProcess reader;
    reader.setWorkingDirectory(dir);
    reader.start(QStringLiteral("/bin/sh"), {QStringLiteral("backup.bat")});
    std::vector<double> latencies;
    QByteArray pending;
    while (reader.waitForReadyRead(runLimitSeconds * 1000)) {
        pending += reader.readAllStandardOutput();
        const double now = nowSeconds();
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            if (const double at = writtenAt(QString::fromUtf8(pending.left(end))); at > 0)
                latencies.push_back(now - at);
        }
    }
    reader.waitForFinished(runLimitSeconds * 1000);
    return latencies;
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
// end, when the panel's text has last changed, and how long after its write each line alone was
// painted.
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
    std::vector<double> lineLatencies;
    qint64 lastChangeNs() const { return m_lastChangeNs; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        // Taken once this paint has been drawn and flushed to the screen.
        if (reportShownNs < 0 && reportAtViewEnd()) {
            QMetaObject::invokeMethod(
                this, [this] { reportShownNs = m_clock.nsecsElapsed(); }, Qt::QueuedConnection);
        }
        const double at = writtenAt(lastLine());
        if (at > m_lastLineAt) {
            m_lastLineAt = at;
            QMetaObject::invokeMethod(
                this, [this, at] { lineLatencies.push_back(nowSeconds() - at); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString lastLine() const
    {
        QTextBlock block = m_form.textEdit1->document()->lastBlock();
        while (block.isValid() && block.text().isEmpty())
            block = block.previous();
        return block.text();
    }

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
    double m_lastLineAt = 0;
};

// One run of the program in the directory, with or without its log. Prints seconds until the report
// was on screen and until the panel had everything ("timeout" for both when the run took too long),
// the worst and the median delay of the probe in milliseconds, the peak memory in KiB, and the median
// and worst seconds from the write of a line alone to the screen (-1 without such lines).
int runOne(const QString &dir, bool withLog)
{
    const testsupport::SettingsSandbox settings;
    QDir::setCurrent(dir);
    if (!withLog) {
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
    // How late the probe runs is how long the event loop was busy with something else.
    std::vector<double> delaysMs;
    qint64 armedNs = 0;
    QTimer probe;
    probe.setSingleShot(true);
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        delaysMs.push_back(qMax<qint64>(0, now - armedNs - probeMs * 1000000) / 1e6);
        armedNs = now;
        probe.start(probeMs);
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
        armedNs = 0;
        probe.start(probeMs);
        check.start(20);
        form.convert();
    });
    QApplication::exec();

    if (timedOut)
        std::printf("timeout timeout");
    else
        std::printf("%.4f %.4f", watch.reportShownNs / 1e9, watch.lastChangeNs() / 1e9);
    std::printf(" %.2f %.2f %lld %.5f %.5f\n", worst(delaysMs), median(delaysMs), peakResidentKiB(),
                median(watch.lineLatencies), worst(watch.lineLatencies));
    return 0;
}

QString seconds(double value)
{
    if (value < 0)
        return QStringLiteral("-");
    if (value < 0.01)
        return QStringLiteral("%1 ms").arg(value * 1000, 0, 'f', 1);
    return value < 1 ? QStringLiteral("%1 ms").arg(qRound(value * 1000))
                     : QStringLiteral("%1 s").arg(value, 0, 'f', 2);
}

QString ratio(double ours, double theirs)
{
    return ours > 0 && theirs > 0 ? QString::number(ours / theirs, 'f', 2) : QStringLiteral("-");
}

void printRow(const QStringList &cells)
{
    static const int widths[] = {22, 10, 10, 10, 7, 10, 7, 10, 14, 8};
    QString row;
    for (int i = 0; i < cells.size(); ++i)
        row += cells[i].leftJustified(widths[i]) + QLatin1Char(' ');
    std::printf("%s\n", qPrintable(row.trimmed()));
    std::fflush(stdout);
}

struct RunFigures
{
    bool done = false;
    double shown = -1;
    double allShown = -1;
    double worstDelayMs = -1;
    double medianDelayMs = -1;
    qint64 peakKiB = -1;
    double lineMedian = -1;
    double lineWorst = -1;
};

bool runProgram(const QString &program, const QString &dir, bool withLog, RunFigures *figures)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--one"), dir};
    if (!withLog)
        arguments << QStringLiteral("--no-log");
    run.start(program, arguments);
    if (!run.waitForFinished((runLimitSeconds + 30) * 1000) || run.exitCode() != 0) {
        run.kill();
        run.waitForFinished(5000);
        return false;
    }
    const QList<QByteArray> fields = run.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 7)
        return false;
    figures->done = fields[0] != "timeout";
    figures->shown = figures->done ? fields[0].toDouble() : -1;
    figures->allShown = figures->done ? fields[1].toDouble() : -1;
    figures->worstDelayMs = fields[2].toDouble();
    figures->medianDelayMs = fields[3].toDouble();
    figures->peakKiB = fields[4].toLongLong();
    figures->lineMedian = fields[5].toDouble();
    figures->lineWorst = fields[6].toDouble();
    return true;
}

int runAll(const QString &program, int rounds, const QString &only)
{
    printRow({"output", "on screen", "no log", "bare pipe", "/pipe", "xterm", "/xterm", "all shown",
              "delay (worst/median)", "peak"});
    for (const Case &one : cases) {
        if (!QString::fromLatin1(one.name).startsWith(only))
            continue;
        QTemporaryDir dir;
        if (!dir.isValid())
            qFatal("cannot create a temporary directory");
        if (one.shape == Shape::Alone) {
            // bash says when it writes, to the microsecond, without starting a program.
            writeFile(dir.filePath(QStringLiteral("alone.sh")),
                      QStringLiteral("for i in $(seq 1 %1); do printf '%s%2\\n' \"$EPOCHREALTIME\"; "
                                     "sleep 0.2; done; exit 1\n")
                          .arg(aloneLines)
                          .arg(aloneText)
                          .toUtf8());
            writeFile(dir.filePath(QStringLiteral("backup.bat")), "exec bash alone.sh\n");
        } else {
            writeOutputFile(dir.filePath(QStringLiteral("output.txt")), one);
            writeFile(dir.filePath(QStringLiteral("backup.bat")), "cat output.txt; exit 1\n");
        }

        for (int round = 0; round < rounds; ++round) {
            RunFigures logged;
            RunFigures unlogged;
            if (!runProgram(program, dir.path(), true, &logged) ||
                !runProgram(program, dir.path(), false, &unlogged)) {
                std::fprintf(stderr, "the run of %s failed\n", one.name);
                return 1;
            }
            const QString notDone = QStringLiteral("> %1 s").arg(runLimitSeconds);
            const QString delay = QStringLiteral("%1 / %2 ms")
                                      .arg(logged.worstDelayMs, 0, 'f', 0)
                                      .arg(logged.medianDelayMs, 0, 'f', 1);
            const QString peak = QStringLiteral("%1 MB").arg(logged.peakKiB / 1024.0, 0, 'f', 0);
            if (one.shape == Shape::Alone) {
                const std::vector<double> pipe = barePipeLatencies(dir.path());
                const auto medianAndWorst = [](double m, double w) {
                    return QStringLiteral("%1/%2 ms").arg(m * 1000, 0, 'f', 1).arg(w * 1000, 0, 'f', 1);
                };
                printRow({one.name, medianAndWorst(logged.lineMedian, logged.lineWorst),
                          medianAndWorst(unlogged.lineMedian, unlogged.lineWorst),
                          medianAndWorst(median(pipe), worst(pipe)), ratio(logged.lineMedian, median(pipe)),
                          "-", "-", "-", delay, peak});
                continue;
            }
            const double pipe = barePipeSeconds(dir.path());
            const double xterm = xtermSeconds(dir.path());
            printRow({one.name, logged.done ? seconds(logged.shown) : notDone,
                      unlogged.done ? seconds(unlogged.shown) : notDone, seconds(pipe),
                      ratio(logged.shown, pipe), seconds(xterm), ratio(logged.shown, xterm),
                      logged.done ? seconds(logged.allShown) : notDone, delay, peak});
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
        return runOne(QString::fromLocal8Bit(argv[2]), !(argc > 3 && qstrcmp(argv[3], "--no-log") == 0));
    }
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1;
    return runAll(QCoreApplication::applicationFilePath(), rounds,
                  argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
}
