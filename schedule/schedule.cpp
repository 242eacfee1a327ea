#include "schedule/schedule.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>

namespace {

struct DayName
{
    Qt::DayOfWeek day;
    const char *abbreviation;
    const char *name;
};

constexpr DayName dayNames[] = {
    {Qt::Monday, "mon", "Monday"},     {Qt::Tuesday, "tue", "Tuesday"}, {Qt::Wednesday, "wed", "Wednesday"},
    {Qt::Thursday, "thu", "Thursday"}, {Qt::Friday, "fri", "Friday"},   {Qt::Saturday, "sat", "Saturday"},
    {Qt::Sunday, "sun", "Sunday"},
};

const QString forms =
    QStringLiteral("write \"daily HH:MM\" or \"weekly <days> HH:MM\", as in \"daily 02:30\" or "
                   "\"weekly mon,thu 21:05\"");

bool asciiDigits(QStringView text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !text.isEmpty();
}

// HH:MM in 24 hours; the hour may have one digit.
QString parseTime(const QString &text, Schedule &schedule)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QStringView hours = QStringView(text).left(colon);
    const QStringView minutes = colon < 0 ? QStringView() : QStringView(text).mid(colon + 1);
    if (colon < 0 || !asciiDigits(hours) || hours.size() > 2 || !asciiDigits(minutes) || minutes.size() != 2)
        return QStringLiteral("\"%1\" is not a time: write it as HH:MM in 24 hours, as in 02:30 or 21:05.")
            .arg(text);
    schedule.hour = hours.toInt();
    schedule.minute = minutes.toInt();
    if (schedule.hour > 23)
        return QStringLiteral("\"%1\" is not a time: the hour must be 00 to 23, not %2.")
            .arg(text, QString::number(schedule.hour));
    if (schedule.minute > 59)
        return QStringLiteral("\"%1\" is not a time: the minute must be 00 to 59, not %2.")
            .arg(text, QString::number(schedule.minute));
    return {};
}

QString parseDays(const QString &text, Schedule &schedule)
{
    bool named[8] = {};
    for (const QString &item : text.split(QLatin1Char(','))) {
        if (item.isEmpty())
            return QStringLiteral("\"%1\" has an empty day: separate the days with single commas, as in "
                                  "mon,thu.")
                .arg(text);
        const DayName *found = nullptr;
        for (const DayName &day : dayNames) {
            if (item.compare(QLatin1String(day.abbreviation), Qt::CaseInsensitive) == 0)
                found = &day;
        }
        if (!found)
            return QStringLiteral("Unknown day \"%1\": the days are mon, tue, wed, thu, fri, sat and sun.")
                .arg(item);
        if (named[found->day])
            return QStringLiteral("\"%1\" names %2 twice.").arg(text, QLatin1String(found->name));
        named[found->day] = true;
    }
    for (const DayName &day : dayNames) {
        if (named[day.day])
            schedule.days.append(day.day);
    }
    return {};
}

} // namespace

bool operator==(const Schedule &a, const Schedule &b)
{
    return a.repeat == b.repeat && a.days == b.days && a.hour == b.hour && a.minute == b.minute;
}

ScheduleParse parseSchedule(const QString &text)
{
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {std::nullopt, QStringLiteral("No schedule given: %1.").arg(forms)};
    Schedule schedule;
    const QString kind = words.first().toLower();
    qsizetype expected = 0;
    if (kind == QLatin1String("daily")) {
        schedule.repeat = Schedule::Repeat::Daily;
        expected = 2;
        if (words.size() < expected)
            return {std::nullopt, QStringLiteral("\"daily\" needs a time, as in \"daily 02:30\".")};
    } else if (kind == QLatin1String("weekly")) {
        schedule.repeat = Schedule::Repeat::Weekly;
        expected = 3;
        if (words.size() < expected)
            return {std::nullopt,
                    QStringLiteral("\"weekly\" needs the days and a time, as in \"weekly mon,thu 21:05\".")};
    } else {
        return {std::nullopt, QStringLiteral("\"%1\" is not a schedule: %2.").arg(words.first(), forms)};
    }
    if (words.size() > expected && schedule.repeat == Schedule::Repeat::Weekly)
        return {std::nullopt,
                QStringLiteral("\"%1\" has more words than a schedule: write the days as one list "
                               "without blanks, as in \"weekly mon,thu 21:05\".")
                    .arg(words.join(QLatin1Char(' ')))};
    if (words.size() > expected)
        return {std::nullopt, QStringLiteral("\"%1\" has more words than a schedule: %2.")
                                  .arg(words.join(QLatin1Char(' ')), forms)};
    if (schedule.repeat == Schedule::Repeat::Weekly) {
        if (const QString error = parseDays(words[1], schedule); !error.isEmpty())
            return {std::nullopt, error};
    }
    if (const QString error = parseTime(words.last(), schedule); !error.isEmpty())
        return {std::nullopt, error};
    return {schedule, {}};
}

QString dayAbbreviation(Qt::DayOfWeek day)
{
    for (const DayName &name : dayNames) {
        if (name.day == day)
            return QLatin1String(name.abbreviation);
    }
    return {};
}

static QString timeText(const Schedule &schedule)
{
    return QStringLiteral("%1:%2")
        .arg(schedule.hour, 2, 10, QLatin1Char('0'))
        .arg(schedule.minute, 2, 10, QLatin1Char('0'));
}

QString scheduleText(const Schedule &schedule)
{
    if (schedule.repeat == Schedule::Repeat::Daily)
        return QStringLiteral("daily ") + timeText(schedule);
    QStringList days;
    for (const Qt::DayOfWeek day : schedule.days)
        days.append(dayAbbreviation(day));
    return QStringLiteral("weekly %1 %2").arg(days.join(QLatin1Char(',')), timeText(schedule));
}

QString describeSchedule(const Schedule &schedule)
{
    if (schedule.repeat == Schedule::Repeat::Daily)
        return QStringLiteral("daily at ") + timeText(schedule);
    QStringList names;
    for (const Qt::DayOfWeek day : schedule.days) {
        for (const DayName &name : dayNames) {
            if (name.day == day)
                names.append(QLatin1String(name.name));
        }
    }
    QString days = names.value(0);
    if (names.size() > 1)
        days = QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) +
               QStringLiteral(" and ") + names.last();
    return QStringLiteral("every %1 at %2").arg(days, timeText(schedule));
}

QString scheduleFolder(const QString &folder)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(folder));
}

QString scheduleFolderId(const QString &folder)
{
    const QByteArray hash =
        QCryptographicHash::hash(scheduleFolder(folder).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hash.left(16));
}

QStringList scheduledArguments(const QString &folder)
{
    return {QStringLiteral("--backup"), QStringLiteral("--scheduled"), QStringLiteral("--folder"), folder};
}

static QString controlCharacterName(QChar c)
{
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
        return QStringLiteral("a line break");
    if (c == QLatin1Char('\t'))
        return QStringLiteral("a tab");
    return QStringLiteral("the control character U+") +
           QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

// The path as it can be shown on one line: control characters written as escapes.
static QString visiblePath(const QString &path)
{
    QString shown;
    for (const QChar c : path) {
        if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            shown += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            shown += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control)
            shown +=
                QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

static QString pathProblem(const QString &what, const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("No %1 was given.").arg(what);
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The %1 \"%2\" holds %3, which a schedule entry cannot hold; choose a %1 "
                                  "whose path has none.")
                .arg(what, visiblePath(path), controlCharacterName(c));
    }
#ifndef Q_OS_WIN
    // Bytes of the name that are not text came to the program as U+FFFD: the path as the program holds
    // it names another folder, or none.
    if (path.contains(QChar::ReplacementCharacter))
        return QStringLiteral("The %1 \"%2\" holds bytes that are not valid text in the system's encoding "
                              "(shown as %3), so a schedule could not name it; rename it to a name that is "
                              "text.")
            .arg(what, visiblePath(path), QString(QChar::ReplacementCharacter));
#endif
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("The %1 \"%2\" is not an absolute path; the schedule runs from no particular "
                              "folder, so it must name the %1 in full.")
            .arg(what, path);
    return {};
}

QString scheduleFolderProblem(const QString &folder)
{
    return pathProblem(QStringLiteral("folder"), folder);
}

QString scheduleProgramProblem(const QString &program)
{
    return pathProblem(QStringLiteral("program"), program);
}
