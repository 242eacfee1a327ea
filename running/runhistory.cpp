#include "running/runhistory.h"

#include "running/runlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace {

// "2026-12-13 10:00:00 +01:00" as the log writes it, or "2026-12-13 10:00:00" (local time) as earlier
// versions did.
QDateTime parseLogTime(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,3}))?(?: ?(Z|UTC|[+-]\d{2}:?\d{2}))?$)"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     match.captured(7).leftJustified(3, QLatin1Char('0')).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    if (zone == QLatin1String("Z") || zone == QLatin1String("UTC"))
        return QDateTime(date, time, Qt::UTC);
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.mid(2).toInt();
    if (hours > 14 || minutes > 59)
        return {};
    const int offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

RunRecord::Origin parseOrigin(const QString &text)
{
    if (text == QLatin1String("the window"))
        return RunRecord::Origin::Window;
    if (text == QLatin1String("the command line"))
        return RunRecord::Origin::CommandLine;
    if (text == QLatin1String("the schedule"))
        return RunRecord::Origin::Schedule;
    return RunRecord::Origin::Unknown;
}

void parseResult(const QString &result, RunRecord &run)
{
    static const QRegularExpression failed(QStringLiteral(R"(^failed with exit status (-?\d+)$)"));
    run.result = result;
    if (result.startsWith(QLatin1String("completed"))) {
        run.outcome = RunRecord::Outcome::Completed;
    } else if (const QRegularExpressionMatch match = failed.match(result); match.hasMatch()) {
        run.outcome = RunRecord::Outcome::Failed;
        run.exitStatus = match.captured(1).toInt();
    } else if (result == QLatin1String("crashed or was killed")) {
        run.outcome = RunRecord::Outcome::Crashed;
    } else if (result == QLatin1String("stopped, because the program was asked to end")) {
        run.outcome = RunRecord::Outcome::AskedToEnd;
    } else if (result.startsWith(QLatin1String("stopped"))) {
        run.outcome = RunRecord::Outcome::Stopped;
    } else if (result.startsWith(QLatin1String("could not be started"))) {
        run.outcome = RunRecord::Outcome::CouldNotStart;
    } else {
        run.outcome = RunRecord::Outcome::Unrecognised;
    }
}

// The header: "Key: value" lines up to the first empty one. Returns where the output begins, or -1
// when the header does not end within the bytes read.
qsizetype parseHeader(const QByteArray &head, RunRecord &run)
{
    qsizetype at = 0;
    while (at < head.size()) {
        const qsizetype lineEnd = head.indexOf('\n', at);
        if (lineEnd < 0)
            return -1;
        const QString line = QString::fromUtf8(head.mid(at, lineEnd - at));
        at = lineEnd + 1;
        if (line.isEmpty())
            return at;
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        const QString key = line.left(colon);
        const QString value = colon < 0 ? QString() : line.mid(colon + 2);
        if (key == QLatin1String("Script"))
            run.script = value;
        else if (key == QLatin1String("Folder"))
            run.folder = value;
        else if (key == QLatin1String("Started"))
            run.started = parseLogTime(value);
        else if (key == QLatin1String("Run from"))
            run.origin = parseOrigin(value);
    }
    return -1;
}

// The footer, which the writer puts after an empty line at the very end: "Ended:", then "Result:",
// "Output:" and "Log:" lines and nothing else. Returns where it begins in the tail (its empty line
// included), or -1 when the log has none.
qsizetype parseFooter(const QByteArray &tail, RunRecord &run)
{
    const qsizetype start = tail.lastIndexOf("\n\nEnded: ");
    if (start < 0 || !tail.endsWith('\n'))
        return -1;
    const QList<QByteArray> lines = tail.mid(start + 2).chopped(1).split('\n');
    RunRecord footer;
    for (const QByteArray &bytes : lines) {
        const QString line = QString::fromUtf8(bytes);
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon < 0)
            return -1; // output that only looks like a footer, followed by more output
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 2);
        if (key == QLatin1String("Ended")) {
            footer.ended = parseLogTime(value);
        } else if (key == QLatin1String("Result")) {
            parseResult(value, footer);
        } else if (key == QLatin1String("Output")) {
            static const QRegularExpression bytesForm(QStringLiteral(R"(^(\d+) bytes?$)"));
            bool number = false;
            const qint64 bytes = bytesForm.match(value).captured(1).toLongLong(&number);
            if (number)
                footer.outputBytes = bytes;
        } else if (key == QLatin1String("Log")) {
            static const QRegularExpression incomplete(QStringLiteral(R"(^incomplete \((.*)\)$)"));
            const QRegularExpressionMatch match = incomplete.match(value);
            footer.logIncomplete = match.hasMatch() ? match.captured(1) : value;
        } else {
            return -1;
        }
    }
    if (footer.result.isEmpty())
        return -1;
    if (footer.ended && !footer.ended->isValid())
        footer.ended.reset();
    run.ended = footer.ended;
    run.outcome = footer.outcome;
    run.exitStatus = footer.exitStatus;
    run.result = footer.result;
    run.outputBytes = footer.outputBytes;
    run.logIncomplete = footer.logIncomplete;
    return start;
}

QString logName(const RunRecord &run)
{
    return QFileInfo(run.logPath).fileName();
}

QString whenText(const QDateTime &started, const QDateTime &now)
{
    const QDateTime local = started.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const qint64 days = local.date().daysTo(today);
    const QString time = local.toString(QStringLiteral("HH:mm"));
    if (days == 0)
        return QStringLiteral("today %1").arg(time);
    if (days == 1)
        return QStringLiteral("yesterday %1").arg(time);
    // A date still to come (a clock set wrong at the time) is named in full.
    const QString date =
        local.date().toString(days > 0 && local.date().year() == today.year() ? QStringLiteral("d MMM")
                                                                              : QStringLiteral("d MMM yyyy"));
    if (days > staleDays)
        return QStringLiteral("%1 days ago (%2 %3)").arg(days).arg(date, time);
    return QStringLiteral("%1 %2").arg(date, time);
}

LastRunLine lastRunLine(const RunRecord &run, const QString &what, const QDateTime &now)
{
    LastRunLine line;
    const QString label = QStringLiteral("Last %1: ").arg(what);
    const QString when = whenText(run.started, now);
    QString origin = originText(run.origin);
    if (run.origin == RunRecord::Origin::Window)
        origin.clear(); // where the operator would expect it
    if (!origin.isEmpty())
        origin = QStringLiteral(" (from %1)").arg(origin);

    QString statement;
    if (run.outcome == RunRecord::Outcome::NoEnd) {
        statement = label + QStringLiteral("started %1%2 and has no end in its log: it may still be "
                                           "running, or the program was ended meanwhile.")
                                .arg(when, origin);
    } else {
        QStringList parts{when + origin};
        if (const std::optional<qint64> seconds = run.durationSeconds();
            seconds && run.outcome != RunRecord::Outcome::CouldNotStart)
            parts << durationText(*seconds);
        parts << outcomeText(run);
        statement = label + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    }

    line.text = statement;
    if (run.outcome != RunRecord::Outcome::Completed)
        line.text += QStringLiteral(" Its log: %1").arg(logName(run));

    const bool stale = run.started.toLocalTime().date().daysTo(now.toLocalTime().date()) > staleDays;
    if (isFailure(run)) {
        line.emphasis = LastRunLine::Emphasis::Failure;
        line.emphasisLength = statement.size();
    } else if (run.outcome != RunRecord::Outcome::Completed) {
        line.emphasis = LastRunLine::Emphasis::Notice;
        line.emphasisLength = statement.size();
    } else if (stale) {
        // Only how long ago: the line goes on after it.
        line.emphasis = LastRunLine::Emphasis::Notice;
        line.emphasisStart = label.size();
        line.emphasisLength = when.indexOf(QLatin1String(" ("));
    }
    return line;
}

} // namespace

std::optional<qint64> RunRecord::durationSeconds() const
{
    if (!ended || !started.isValid() || !ended->isValid() || *ended < started)
        return std::nullopt;
    return started.secsTo(*ended);
}

namespace {

const QRegularExpression &logNameForm()
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{2})\.(\d{3})(Z?)_(.+)\.log$)"));
    return form;
}

// Where the log cannot tell them, its name does.
RunRecord &withWhatTheNameSays(RunRecord &run)
{
    if (run.started.isValid() && !run.script.isEmpty())
        return run;
    const QRegularExpressionMatch match = logNameForm().match(QFileInfo(run.logPath).fileName());
    if (!match.hasMatch())
        return run;
    if (!run.started.isValid())
        run.started = startFromLogName(match.captured(0));
    if (run.script.isEmpty())
        run.script = match.captured(9);
    return run;
}

} // namespace

QDateTime startFromLogName(const QString &fileName)
{
    const QRegularExpressionMatch match = logNameForm().match(fileName);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     match.captured(7).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, match.captured(8).isEmpty() ? Qt::LocalTime : Qt::UTC);
}

RunRecord readRunRecord(const QString &path)
{
    RunRecord run;
    run.logPath = path;
    if (!QFileInfo(path).isFile()) {
        run.problem = QStringLiteral("it is not a file");
        return withWhatTheNameSays(run);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        run.problem = file.errorString();
        return withWhatTheNameSays(run);
    }
    const qint64 size = file.size();
    QByteArray head;
    QByteArray tail;
    if (size <= headBytes + tailBytes) {
        head = file.readAll();
        tail = head;
    } else {
        head = file.read(headBytes);
        if (!file.seek(size - tailBytes)) {
            run.problem = file.errorString();
            return withWhatTheNameSays(run);
        }
        tail = file.read(tailBytes);
    }
    if (file.error() != QFileDevice::NoError) {
        run.problem = file.errorString();
        return withWhatTheNameSays(run);
    }

    if (!head.startsWith("Script: ")) {
        run.problem = QStringLiteral("it does not begin as a run log does");
        return withWhatTheNameSays(run);
    }
    const qsizetype outputStart = parseHeader(head, run);
    withWhatTheNameSays(run);

    // In a small log the footer is sought only after the header.
    const QByteArray afterHeader = tail.size() == size && outputStart > 0 ? tail.mid(outputStart) : tail;
    const qsizetype footerStart = parseFooter(afterHeader, run);
    if (footerStart < 0) {
        run.outcome = RunRecord::Outcome::NoEnd;
        return run;
    }
    if (!run.outputBytes && run.logIncomplete.isEmpty() && outputStart > 0) {
        const qint64 footerSize = afterHeader.size() - footerStart;
        const qint64 estimate = size - outputStart - footerSize;
        if (estimate >= 0) {
            run.outputBytes = estimate;
            run.outputBytesEstimated = true;
        }
    }
    return run;
}

RunHistory readHistory(const QString &logFolder)
{
    RunHistory history;
    const QDir folder(logFolder);
    if (!folder.exists())
        return history;
    if (!folder.isReadable()) {
        history.problem =
            QStringLiteral("the folder %1 cannot be read").arg(QDir::toNativeSeparators(logFolder));
        return history;
    }
    // Files only: a directory, a named pipe or a device called *.log is no log.
    const QFileInfoList logs = folder.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::Hidden);
    history.runs.reserve(logs.size());
    for (const QFileInfo &log : logs)
        history.runs << readRunRecord(log.filePath());
    std::stable_sort(history.runs.begin(), history.runs.end(), [](const RunRecord &a, const RunRecord &b) {
        if (a.started.isValid() != b.started.isValid())
            return a.started.isValid();
        if (a.started != b.started)
            return a.started > b.started;
        return a.logPath > b.logPath;
    });
    return history;
}

bool sameScriptFolder(const QString &headerFolder, const QString &folder)
{
    // A name that is not text reached the program as U+FFFD, which several folders' names may become.
    if (headerFolder.isEmpty() || folder.contains(QChar::ReplacementCharacter) ||
        headerFolder.contains(QChar::ReplacementCharacter))
        return false;
    const QString logged = QDir::cleanPath(QDir::fromNativeSeparators(headerFolder));
    // As the header writes it.
    const QString ours = logHeaderValue(QDir(folder).absolutePath());
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (logged.compare(ours, cs) == 0)
        return true;
    // The same folder reached through a link.
    const QString loggedCanonical = QFileInfo(logged).canonicalFilePath();
    return !loggedCanonical.isEmpty() &&
           loggedCanonical.compare(QFileInfo(ours).canonicalFilePath(), cs) == 0;
}

QList<RunRecord> lastRuns(const QList<RunRecord> &history, const QStringList &scriptNames,
                          const QString &folder)
{
    QList<RunRecord> last;
    for (const QString &script : scriptNames) {
        const auto found = std::find_if(history.begin(), history.end(), [&](const RunRecord &run) {
            return run.problem.isEmpty() && run.started.isValid() && run.script == script &&
                   sameScriptFolder(run.folder, folder);
        });
        if (found != history.end())
            last << *found;
    }
    return last;
}

std::optional<RunRecord> lastCompletedRun(const QList<RunRecord> &history, const QString &scriptName,
                                          const QString &folder)
{
    for (const RunRecord &run : history) {
        if (run.problem.isEmpty() && run.outcome == RunRecord::Outcome::Completed && run.outputBytes &&
            run.script == scriptName && sameScriptFolder(run.folder, folder))
            return run;
    }
    return std::nullopt;
}

std::optional<int> estimatePercent(qint64 bytesSoFar, std::optional<qint64> lastCompletedOutputBytes)
{
    if (!lastCompletedOutputBytes || *lastCompletedOutputBytes <= 0)
        return std::nullopt;
    const qint64 total = *lastCompletedOutputBytes;
    if (bytesSoFar <= 0)
        return 0;
    // Only the end says 100: a run that outgrows the last one waits at 99.
    if (bytesSoFar >= total)
        return 99;
    return std::min(99, int(double(bytesSoFar) * 100 / double(total)));
}

QString durationText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return seconds % 60 ? QStringLiteral("%1 min %2 s").arg(minutes).arg(seconds % 60)
                            : QStringLiteral("%1 min").arg(minutes);
    return minutes % 60 ? QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60)
                        : QStringLiteral("%1 h").arg(minutes / 60);
}

QString outcomeText(const RunRecord &run)
{
    switch (run.outcome) {
    case RunRecord::Outcome::Completed:
        return QStringLiteral("completed");
    case RunRecord::Outcome::Failed:
        return QStringLiteral("failed with exit status %1").arg(run.exitStatus);
    case RunRecord::Outcome::NoEnd:
        return QStringLiteral("no end in its log");
    case RunRecord::Outcome::Unrecognised:
        return QStringLiteral("ended: %1").arg(run.result);
    case RunRecord::Outcome::Crashed:
    case RunRecord::Outcome::Stopped:
    case RunRecord::Outcome::AskedToEnd:
    case RunRecord::Outcome::CouldNotStart:
        break;
    }
    return run.result; // the writer's own words, which say it best
}

QString originText(RunRecord::Origin origin)
{
    switch (origin) {
    case RunRecord::Origin::Window:
        return QStringLiteral("the window");
    case RunRecord::Origin::CommandLine:
        return QStringLiteral("the command line");
    case RunRecord::Origin::Schedule:
        return QStringLiteral("the schedule");
    case RunRecord::Origin::Unknown:
        break;
    }
    return {};
}

bool isFailure(const RunRecord &run)
{
    return run.outcome == RunRecord::Outcome::Failed || run.outcome == RunRecord::Outcome::Crashed ||
           run.outcome == RunRecord::Outcome::CouldNotStart;
}

QList<LastRunLine> lastRunLines(const QList<RunRecord> &history, const QList<NamedScript> &scripts,
                                const QString &folder, const QDateTime &now)
{
    // A run whose start is still to come was logged by a clock set wrong; left first, it would hide
    // every later run until that time. It is told only when no other run is there.
    QList<RunRecord> past;
    std::copy_if(history.begin(), history.end(), std::back_inserter(past),
                 [&](const RunRecord &run) { return run.started <= now.addSecs(60); });
    QList<LastRunLine> lines;
    for (const NamedScript &script : scripts) {
        QList<RunRecord> last = lastRuns(past, {script.script}, folder);
        if (last.isEmpty())
            last = lastRuns(history, {script.script}, folder);
        if (!last.isEmpty())
            lines << lastRunLine(last.first(), script.what, now);
    }
    return lines;
}
