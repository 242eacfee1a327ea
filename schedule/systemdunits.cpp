#include "schedule/systemdunits.h"

namespace {

const QString scheduleMark = QStringLiteral("# zqbackup schedule: ");
const QString folderMark = QStringLiteral("# zqbackup folder: ");
const QString onCalendarKey = QStringLiteral("OnCalendar=");

// A setting's value outside ExecStart=: only specifiers are expanded there.
QString systemdValue(const QString &value)
{
    return QString(value).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

} // namespace

QString systemdUnitName(const QString &folderId)
{
    return QStringLiteral("zqbackup-") + folderId;
}

QString systemdQuote(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            quoted += c;
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QString systemdOnCalendar(const Schedule &schedule)
{
    QString days;
    if (schedule.repeat == Schedule::Repeat::Weekly) {
        QStringList names;
        for (const Qt::DayOfWeek day : schedule.days) {
            QString name = dayAbbreviation(day);
            name[0] = name[0].toUpper();
            names.append(name);
        }
        days = names.join(QLatin1Char(',')) + QLatin1Char(' ');
    }
    return QStringLiteral("%1*-*-* %2:%3:00")
        .arg(days)
        .arg(schedule.hour, 2, 10, QLatin1Char('0'))
        .arg(schedule.minute, 2, 10, QLatin1Char('0'));
}

QString systemdPathProblem(const QString &program, const QString &folder)
{
    // systemd refuses quotes and backslashes in the name of the program it runs (systemd-analyze verify:
    // "Executable name contains special characters"), and whether it would expand a $ there is not
    // said; in the program's arguments, where the folder goes, all of them are quoted.
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\') ||
            c == QLatin1Char('$'))
            return QStringLiteral(
                       "The program \"%1\" holds the character %2, which systemd does not take in the "
                       "name of the program a unit runs; move the program to a path without one.")
                .arg(program, c);
    }
    for (const auto &[what, path] :
         {std::pair{QStringLiteral("program"), program}, std::pair{QStringLiteral("folder"), folder}}) {
        if (path.endsWith(QLatin1Char('\\')))
            return QStringLiteral("The %1 \"%2\" ends with a backslash, which a systemd unit would read as "
                                  "joining the next line to it; choose a %1 whose path does not.")
                .arg(what, path);
        if (!path.isEmpty() && path.back().isSpace())
            return QStringLiteral("The %1 \"%2\" ends with a blank, which a systemd unit would drop; choose "
                                  "a %1 whose path does not.")
                .arg(what, path);
    }
    return {};
}

QString systemdServiceText(const QString &program, const QString &folder)
{
    QStringList command{systemdQuote(program)};
    for (const QString &argument : scheduledArguments(folder))
        command.append(systemdQuote(argument));
    // "-": a folder that is gone or not mounted does not stop the service before the program, which
    // enters the folder itself, can log the run and tell the desktop.
    return folderMark + folder + QStringLiteral("\n[Unit]\nDescription=Zelquin-Backup: backup of ") +
           systemdValue(folder) + QStringLiteral("\n\n[Service]\nType=oneshot\nWorkingDirectory=-") +
           systemdValue(folder) + QStringLiteral("\nExecStart=") + command.join(QLatin1Char(' ')) +
           QLatin1Char('\n');
}

QString systemdTimerText(const Schedule &schedule, const QString &folder, const QString &folderId)
{
    return scheduleMark + scheduleText(schedule) + QLatin1Char('\n') + folderMark + folder +
           QStringLiteral("\n[Unit]\nDescription=Zelquin-Backup: schedule of the backups of ") +
           systemdValue(folder) + QStringLiteral("\n\n[Timer]\n") + onCalendarKey +
           systemdOnCalendar(schedule) + QStringLiteral("\nPersistent=true\nUnit=") +
           systemdUnitName(folderId) + QStringLiteral(".service\n\n[Install]\nWantedBy=timers.target\n");
}

SystemdTimerRead readSystemdTimer(const QString &text)
{
    QString written;
    QString folder;
    QStringList onCalendar;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(scheduleMark))
            written = line.mid(scheduleMark.size());
        else if (line.startsWith(folderMark))
            folder = line.mid(folderMark.size());
        else if (line.trimmed().startsWith(onCalendarKey))
            onCalendar.append(line.trimmed().mid(onCalendarKey.size()).trimmed());
    }
    if (written.isEmpty() || folder.isEmpty())
        return {std::nullopt, folder, QStringLiteral("the timer was not written by this program")};
    const ScheduleParse parsed = parseSchedule(written);
    if (!parsed.schedule)
        return {std::nullopt, folder,
                QStringLiteral("the schedule noted in the timer cannot be read: %1").arg(parsed.problem)};
    const QString expected = systemdOnCalendar(*parsed.schedule);
    if (onCalendar != QStringList{expected})
        return {
            std::nullopt, folder,
            QStringLiteral("the timer was changed by hand: it was written for %1 (OnCalendar=%2), but now "
                           "holds %3")
                .arg(scheduleText(*parsed.schedule), expected,
                     onCalendar.isEmpty()
                         ? QStringLiteral("no OnCalendar=")
                         : QStringLiteral("OnCalendar=") + onCalendar.join(QStringLiteral(", OnCalendar=")))};
    return {parsed.schedule, folder, {}};
}
