#include "schedule/schtasks.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// schtasks.exe refuses a longer /TR.
constexpr qsizetype maxTaskRun = 261;

QString windowsPath(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString timeText(const Schedule &schedule)
{
    return QStringLiteral("%1:%2")
        .arg(schedule.hour, 2, 10, QLatin1Char('0'))
        .arg(schedule.minute, 2, 10, QLatin1Char('0'));
}

const char *const taskDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

} // namespace

QString windowsQuoteArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else
            quoted += QString(backslashes, QLatin1Char('\\'));
        quoted += c;
        backslashes = 0;
    }
    return quoted + QString(backslashes * 2, QLatin1Char('\\')) + QLatin1Char('"');
}

QStringList windowsSplitArguments(const QString &commandLine)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    const qsizetype size = commandLine.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = commandLine[i];
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('\\')) {
            qsizetype count = 0;
            for (; i < size && commandLine[i] == QLatin1Char('\\'); ++i)
                ++count;
            if (i < size && commandLine[i] == QLatin1Char('"')) {
                // 2n backslashes and a quote: n backslashes, and the quote opens or closes; 2n+1: n
                // backslashes and the quote itself.
                current += QString(count / 2, QLatin1Char('\\'));
                if (count % 2 == 1) {
                    current += QLatin1Char('"');
                    ++i;
                }
            } else {
                current += QString(count, QLatin1Char('\\'));
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            // Within quotes, "" is a quote, and the quotes go on.
            if (quoted && i + 1 < size && commandLine[i + 1] == QLatin1Char('"')) {
                current += QLatin1Char('"');
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        current += c;
        ++i;
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QString windowsTaskName(const QString &folderId)
{
    return QStringLiteral("Zelquin-Backup\\") + folderId;
}

WindowsTaskRun windowsTaskRun(const QString &program, const QString &folder)
{
    const QString windowsProgram = windowsPath(program);
    const QString windowsFolder = windowsPath(folder);
    for (const auto &[what, path] : {std::pair{QStringLiteral("program"), windowsProgram},
                                     std::pair{QStringLiteral("folder"), windowsFolder}}) {
        if (path.contains(QLatin1Char('"')))
            return {{},
                    QStringLiteral("The %1 \"%2\" holds a double quote, which no Windows command line can "
                                   "pass on.")
                        .arg(what, path)};
        if (path.contains(QLatin1Char('%')))
            return {{},
                    QStringLiteral("The %1 \"%2\" holds a \"%\", which the Task Scheduler would read as "
                                   "the start of a variable's name; choose a %1 whose path has none.")
                        .arg(what, path)};
    }
    // The program is read up to the next quote, backslashes and all; the options are written bare, as
    // people write them, and the folder in quotes.
    static const QRegularExpression bare(QStringLiteral("^[-A-Za-z0-9]+$"));
    QStringList words{QLatin1Char('"') + windowsProgram + QLatin1Char('"')};
    for (const QString &argument : scheduledArguments(windowsFolder))
        words.append(bare.match(argument).hasMatch() ? argument : windowsQuoteArgument(argument));
    const QString commandLine = words.join(QLatin1Char(' '));
    if (commandLine.size() > maxTaskRun)
        return {{},
                QStringLiteral("The scheduled task's command line would be %1 characters long, and Windows "
                               "takes at most %2; move the program or the scripts folder to a shorter "
                               "path.")
                    .arg(commandLine.size())
                    .arg(maxTaskRun)};
    return {commandLine, {}};
}

QString schtasksProgram(const QString &systemRoot)
{
    return windowsPath(systemRoot) + QStringLiteral("\\System32\\schtasks.exe");
}

SystemCommand schtasksCreate(const QString &schtasks, const Schedule &schedule, const QString &taskName,
                             const QString &taskRun)
{
    QString when;
    if (schedule.repeat == Schedule::Repeat::Daily) {
        when = QStringLiteral("/SC DAILY");
    } else {
        QStringList days;
        for (const Qt::DayOfWeek day : schedule.days)
            days.append(dayAbbreviation(day).toUpper());
        when = QStringLiteral("/SC WEEKLY /D ") + days.join(QLatin1Char(','));
    }
    return {
        schtasks,
        {},
        QStringLiteral("/Create /F /TN %1 %2 /ST %3 /TR %4")
            .arg(windowsQuoteArgument(taskName), when, timeText(schedule), windowsQuoteArgument(taskRun))};
}

SystemCommand schtasksDelete(const QString &schtasks, const QString &taskName)
{
    return {schtasks, {}, QStringLiteral("/Delete /F /TN ") + windowsQuoteArgument(taskName)};
}

SystemCommand schtasksQuery(const QString &schtasks, const QString &taskName)
{
    return {schtasks, {}, QStringLiteral("/Query /TN %1 /XML").arg(windowsQuoteArgument(taskName))};
}

WindowsTaskRead readWindowsTaskXml(const QString &xml)
{
    QXmlStreamReader reader(xml);
    QStringList path; // the names of the open elements
    int triggers = 0;
    QString startBoundary;
    QString daysInterval;
    QString weeksInterval;
    bool byDay = false;
    bool byWeek = false;
    bool named[8] = {};
    bool enabled = true;
    QString command;
    QString arguments;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            path.removeLast();
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QString element = reader.name().toString();
        const QString parent = path.value(path.size() - 1);
        if (element == QLatin1String("CalendarTrigger")) {
            ++triggers;
        } else if (element == QLatin1String("ScheduleByDay")) {
            byDay = true;
        } else if (element == QLatin1String("ScheduleByWeek")) {
            byWeek = true;
        } else if (parent == QLatin1String("DaysOfWeek")) {
            for (int day = 0; day < 7; ++day) {
                if (element == QLatin1String(taskDays[day]))
                    named[day + 1] = true;
            }
        } else if (element == QLatin1String("StartBoundary") || element == QLatin1String("DaysInterval") ||
                   element == QLatin1String("WeeksInterval") || element == QLatin1String("Enabled") ||
                   element == QLatin1String("Command") || element == QLatin1String("Arguments")) {
            // A leaf: its whole text, its end element read with it.
            const QString text = reader.readElementText().trimmed();
            if (element == QLatin1String("StartBoundary") && parent == QLatin1String("CalendarTrigger"))
                startBoundary = text;
            else if (element == QLatin1String("DaysInterval"))
                daysInterval = text;
            else if (element == QLatin1String("WeeksInterval"))
                weeksInterval = text;
            else if (element == QLatin1String("Enabled") &&
                     (parent == QLatin1String("Settings") || parent == QLatin1String("CalendarTrigger")))
                enabled = enabled && text != QLatin1String("false");
            else if (element == QLatin1String("Command") && parent == QLatin1String("Exec"))
                command = text;
            else if (element == QLatin1String("Arguments") && parent == QLatin1String("Exec"))
                arguments = text;
            continue;
        }
        path.append(element);
    }
    if (reader.hasError())
        return {std::nullopt,
                {},
                false,
                QStringLiteral("what schtasks reported is not a task's XML: %1").arg(reader.errorString())};

    const QStringList words = windowsSplitArguments(arguments);
    const qsizetype option = words.indexOf(QStringLiteral("--folder"));
    if (command.isEmpty() || !words.contains(QStringLiteral("--scheduled")) || option < 0 ||
        option + 1 >= words.size())
        return {std::nullopt,
                {},
                enabled,
                QStringLiteral("the task does not run this program's scheduled backup")};
    const QString folder = words[option + 1];

    // StartBoundary is a date and time, 2026-01-05T21:05:00, perhaps with a time zone after it.
    Schedule schedule;
    const QString time = startBoundary.mid(11, 5);
    const ScheduleParse parsedTime = parseSchedule(QStringLiteral("daily ") + time);
    const QString changed = QStringLiteral(
        "the task was changed by hand: its trigger is not once a day or once a week at a time");
    if (triggers != 1 || startBoundary.size() < 16 || startBoundary[10] != QLatin1Char('T') ||
        !parsedTime.schedule || byDay == byWeek)
        return {std::nullopt, folder, enabled, changed};
    schedule.hour = parsedTime.schedule->hour;
    schedule.minute = parsedTime.schedule->minute;
    if (byDay) {
        if (!daysInterval.isEmpty() && daysInterval != QLatin1String("1"))
            return {std::nullopt, folder, enabled, changed};
    } else {
        if (!weeksInterval.isEmpty() && weeksInterval != QLatin1String("1"))
            return {std::nullopt, folder, enabled, changed};
        schedule.repeat = Schedule::Repeat::Weekly;
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
            if (named[day])
                schedule.days.append(Qt::DayOfWeek(day));
        }
        if (schedule.days.isEmpty())
            return {std::nullopt, folder, enabled, changed};
    }
    return {schedule, folder, enabled, {}};
}
