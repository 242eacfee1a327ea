#include "schedule/crontab.h"

#include <QRegularExpression>

namespace {

QString cronEscape(QString command)
{
    return command.replace(QLatin1Char('%'), QStringLiteral("\\%"));
}

QString markPrefix(const QString &folder)
{
    return QStringLiteral("# zqbackup schedule %1:").arg(scheduleFolderId(folder));
}

// How the folder's entry line ends, whatever its time fields and program.
QString entryEnd(const QString &folder)
{
    // The options are written bare, as people write them; the folder in quotes.
    static const QRegularExpression bare(QStringLiteral("^[-A-Za-z0-9]+$"));
    QStringList words;
    for (const QString &argument : scheduledArguments(folder))
        words.append(bare.match(argument).hasMatch() ? argument : shellQuote(argument));
    return cronEscape(QLatin1Char(' ') + words.join(QLatin1Char(' ')));
}

// The crontab's lines, each with its line end (the last one may have none).
QStringList linesWithEnds(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        lines.append(text.mid(start, next - start));
        start = next;
    }
    return lines;
}

QString withoutLineEnd(const QString &line)
{
    return line.endsWith(QLatin1Char('\n')) ? line.chopped(1) : line;
}

// Where the folder's entries stand: the index of each mark line and how many lines belong to it (the
// mark, and the line after it when that is the folder's command, run or commented out), and the line
// that runs it, if any. A line that runs the folder's backups without its mark (the mark deleted by
// hand) is an entry too, so that it is found, shown and removed.
struct Block
{
    qsizetype first;
    qsizetype count;
    qsizetype command = -1; // the line that runs it; -1 when there is none, or it is commented out
};

bool isComment(const QString &line)
{
    return line.trimmed().startsWith(QLatin1Char('#'));
}

QList<Block> entryBlocks(const QStringList &lines, const QString &folder)
{
    const QString prefix = markPrefix(folder);
    const QString end = entryEnd(folder);
    QList<Block> blocks;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = withoutLineEnd(lines[i]);
        if (lines[i].startsWith(prefix)) {
            const bool command = i + 1 < lines.size() && withoutLineEnd(lines[i + 1]).endsWith(end);
            blocks.append({i, command ? 2 : 1, command && !isComment(lines[i + 1]) ? i + 1 : -1});
            if (command)
                ++i;
        } else if (line.endsWith(end) && !isComment(line)) {
            blocks.append({i, 1, i});
        }
    }
    return blocks;
}

std::optional<int> fieldNumber(const QString &field, int highest)
{
    if (field.isEmpty() || field.size() > 2)
        return std::nullopt;
    for (const QChar c : field) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int number = field.toInt();
    if (number > highest)
        return std::nullopt;
    return number;
}

std::optional<Schedule> scheduleFromFields(const QStringList &fields)
{
    if (fields.size() < 5 || fields[2] != QLatin1String("*") || fields[3] != QLatin1String("*"))
        return std::nullopt;
    const std::optional<int> minute = fieldNumber(fields[0], 59);
    const std::optional<int> hour = fieldNumber(fields[1], 23);
    if (!minute || !hour)
        return std::nullopt;
    Schedule schedule;
    schedule.hour = *hour;
    schedule.minute = *minute;
    if (fields[4] == QLatin1String("*"))
        return schedule;
    schedule.repeat = Schedule::Repeat::Weekly;
    bool named[8] = {};
    for (const QString &item : fields[4].split(QLatin1Char(','))) {
        std::optional<int> day = fieldNumber(item, 7);
        if (!day)
            return std::nullopt;
        const int isoDay = *day == 0 ? 7 : *day; // cron: 0 and 7 are Sunday
        if (named[isoDay])
            return std::nullopt;
        named[isoDay] = true;
    }
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        if (named[day])
            schedule.days.append(Qt::DayOfWeek(day));
    }
    return schedule;
}

} // namespace

QString cronFields(const Schedule &schedule)
{
    QString days = QStringLiteral("*");
    if (schedule.repeat == Schedule::Repeat::Weekly) {
        QStringList numbers;
        for (const Qt::DayOfWeek day : schedule.days)
            numbers.append(QString::number(day == Qt::Sunday ? 0 : int(day)));
        days = numbers.join(QLatin1Char(','));
    }
    return QStringLiteral("%1 %2 * * %3").arg(schedule.minute).arg(schedule.hour).arg(days);
}

QString shellQuote(const QString &word)
{
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

QString crontabCommand(const QString &program, const QString &folder)
{
    // No "cd" first: a folder that is gone or not mounted would end the entry in the shell, before the
    // program could log the run and tell the desktop. The program enters the folder itself.
    return cronEscape(shellQuote(program)) + entryEnd(folder);
}

QString crontabPathProblem(const QString &program, const QString &folder)
{
    for (const auto &[what, path] :
         {std::pair{QStringLiteral("program"), program}, std::pair{QStringLiteral("folder"), folder}}) {
        if (path.contains(QLatin1Char('\\')))
            return QStringLiteral("The %1 \"%2\" holds a backslash, which versions of cron read differently, "
                                  "so a crontab entry could run another file; choose a %1 whose path has "
                                  "none.")
                .arg(what, path);
    }
    return {};
}

QString crontabEntry(const Schedule &schedule, const QString &program, const QString &folder)
{
    return QStringLiteral("%1 %2 in %3\n%4 %5\n")
        .arg(markPrefix(folder), scheduleText(schedule), folder, cronFields(schedule),
             crontabCommand(program, folder));
}

QString crontabWithEntry(const QString &crontab, const Schedule &schedule, const QString &program,
                         const QString &folder)
{
    QStringList lines = linesWithEnds(crontab);
    const QList<Block> blocks = entryBlocks(lines, folder);
    const QString entry = crontabEntry(schedule, program, folder);
    if (blocks.isEmpty()) {
        const QString end =
            crontab.isEmpty() || crontab.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n");
        return crontab + end + entry;
    }
    for (qsizetype b = blocks.size() - 1; b > 0; --b)
        lines.remove(blocks[b].first, blocks[b].count);
    lines.remove(blocks[0].first, blocks[0].count);
    lines.insert(blocks[0].first, entry);
    return lines.join(QString());
}

QString crontabWithoutEntry(const QString &crontab, const QString &folder)
{
    QStringList lines = linesWithEnds(crontab);
    const QList<Block> blocks = entryBlocks(lines, folder);
    for (qsizetype b = blocks.size() - 1; b >= 0; --b)
        lines.remove(blocks[b].first, blocks[b].count);
    return lines.join(QString());
}

CrontabRead readCrontabEntry(const QString &crontab, const QString &folder)
{
    const QStringList lines = linesWithEnds(crontab);
    const QList<Block> blocks = entryBlocks(lines, folder);
    if (blocks.isEmpty())
        return {};
    const Block &block = blocks.first();
    if (block.command < 0)
        return {false, std::nullopt,
                block.count < 2
                    ? QStringLiteral("the crontab notes a schedule of this folder, but the line that "
                                     "would run it is missing or was changed by hand")
                    : QStringLiteral("the crontab's line that runs them is commented out")};
    const QString command = withoutLineEnd(lines[block.command]);
    const QStringList fields =
        command.split(QRegularExpression(QStringLiteral("[ \t]+")), Qt::SkipEmptyParts);
    const std::optional<Schedule> schedule = scheduleFromFields(fields);
    if (!schedule)
        return {
            true, std::nullopt,
            QStringLiteral("the crontab entry was changed by hand: its time fields \"%1\" are not a daily "
                           "or weekly time")
                .arg(fields.mid(0, 5).join(QLatin1Char(' ')))};
    return {true, schedule, {}};
}
