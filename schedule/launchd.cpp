#include "schedule/launchd.h"

#include <QVariant>
#include <QXmlStreamReader>

namespace {

QString xmlString(const QString &text)
{
    return QStringLiteral("<string>") + text.toHtmlEscaped() + QStringLiteral("</string>");
}

QString calendarDict(const QString &indent, std::optional<int> weekday, const Schedule &schedule)
{
    QString dict = indent + QStringLiteral("<dict>\n");
    if (weekday)
        dict += indent + QStringLiteral("\t<key>Weekday</key>\n") + indent +
                QStringLiteral("\t<integer>%1</integer>\n").arg(*weekday);
    dict += indent + QStringLiteral("\t<key>Hour</key>\n") + indent +
            QStringLiteral("\t<integer>%1</integer>\n").arg(schedule.hour);
    dict += indent + QStringLiteral("\t<key>Minute</key>\n") + indent +
            QStringLiteral("\t<integer>%1</integer>\n").arg(schedule.minute);
    return dict + indent + QStringLiteral("</dict>\n");
}

// A property list value, the reader standing on its start element: dictionaries and arrays as maps and
// lists, integers as numbers, strings as text. Anything else is skipped and read as nothing.
QVariant plistValue(QXmlStreamReader &reader)
{
    const QStringView name = reader.name();
    if (name == QLatin1String("dict")) {
        QVariantMap map;
        QString key;
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("key"))
                key = reader.readElementText();
            else
                map.insert(key, plistValue(reader));
        }
        return map;
    }
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (reader.readNextStartElement())
            list.append(plistValue(reader));
        return list;
    }
    if (name == QLatin1String("string"))
        return reader.readElementText();
    if (name == QLatin1String("integer")) {
        bool ok = false;
        const qlonglong number = reader.readElementText().trimmed().toLongLong(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    reader.skipCurrentElement();
    return {};
}

std::optional<int> integerIn(const QVariantMap &map, const QString &key, int lowest, int highest)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::LongLong)
        return std::nullopt;
    const qlonglong number = value.toLongLong();
    if (number < lowest || number > highest)
        return std::nullopt;
    return int(number);
}

// The schedule of a StartCalendarInterval: one time a day, or the same time on some days of the week.
std::optional<Schedule> scheduleOf(const QVariant &interval)
{
    QVariantList dicts = interval.toList();
    if (interval.typeId() == QMetaType::QVariantMap)
        dicts = {interval};
    if (dicts.isEmpty())
        return std::nullopt;
    Schedule schedule;
    bool named[8] = {};
    for (qsizetype i = 0; i < dicts.size(); ++i) {
        if (dicts[i].typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap dict = dicts[i].toMap();
        const std::optional<int> hour = integerIn(dict, QStringLiteral("Hour"), 0, 23);
        const std::optional<int> minute = integerIn(dict, QStringLiteral("Minute"), 0, 59);
        const qsizetype known = 2 + (dict.contains(QStringLiteral("Weekday")) ? 1 : 0);
        if (!hour || !minute || dict.size() != known ||
            (i > 0 && (*hour != schedule.hour || *minute != schedule.minute)))
            return std::nullopt;
        schedule.hour = *hour;
        schedule.minute = *minute;
        if (!dict.contains(QStringLiteral("Weekday"))) {
            if (dicts.size() != 1)
                return std::nullopt;
            return schedule;
        }
        const std::optional<int> weekday = integerIn(dict, QStringLiteral("Weekday"), 0, 7);
        if (!weekday)
            return std::nullopt;
        const int isoDay = *weekday == 0 ? 7 : *weekday; // launchd: 0 and 7 are Sunday
        if (named[isoDay])
            return std::nullopt;
        named[isoDay] = true;
    }
    schedule.repeat = Schedule::Repeat::Weekly;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        if (named[day])
            schedule.days.append(Qt::DayOfWeek(day));
    }
    return schedule;
}

} // namespace

QString launchdLabel(const QString &folderId)
{
    return QStringLiteral("com.zelquin.zqbackup.") + folderId;
}

QString launchdPlist(const QString &label, const Schedule &schedule, const QString &program,
                     const QString &folder)
{
    QString plist = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                   "<plist version=\"1.0\">\n<dict>\n");
    plist += QStringLiteral("\t<key>Label</key>\n\t") + xmlString(label) + QLatin1Char('\n');
    plist += QStringLiteral("\t<key>ProgramArguments</key>\n\t<array>\n");
    for (const QString &argument : QStringList{program} + scheduledArguments(folder))
        plist += QStringLiteral("\t\t") + xmlString(argument) + QLatin1Char('\n');
    plist += QStringLiteral("\t</array>\n");
    plist += QStringLiteral("\t<key>StartCalendarInterval</key>\n");
    if (schedule.repeat == Schedule::Repeat::Daily) {
        plist += calendarDict(QStringLiteral("\t"), std::nullopt, schedule);
    } else {
        plist += QStringLiteral("\t<array>\n");
        for (const Qt::DayOfWeek day : schedule.days)
            plist += calendarDict(QStringLiteral("\t\t"), day == Qt::Sunday ? 0 : int(day), schedule);
        plist += QStringLiteral("\t</array>\n");
    }
    return plist + QStringLiteral("</dict>\n</plist>\n");
}

LaunchdRead readLaunchdPlist(const QString &xml)
{
    QXmlStreamReader reader(xml);
    QVariantMap agent;
    if (reader.readNextStartElement() && reader.name() == QLatin1String("plist") &&
        reader.readNextStartElement())
        agent = plistValue(reader).toMap();
    if (reader.hasError())
        return {{},
                {},
                std::nullopt,
                {},
                QStringLiteral("the agent's file is not a property list: %1").arg(reader.errorString())};
    if (agent.isEmpty())
        return {{}, {}, std::nullopt, {}, QStringLiteral("the agent's file holds no property list")};

    LaunchdRead read;
    read.label = agent.value(QStringLiteral("Label")).toString();
    for (const QVariant &argument : agent.value(QStringLiteral("ProgramArguments")).toList())
        read.programArguments.append(argument.toString());
    const qsizetype option = read.programArguments.indexOf(QStringLiteral("--folder"));
    if (!read.programArguments.contains(QStringLiteral("--scheduled")) || option < 1 ||
        option + 1 >= read.programArguments.size()) {
        read.problem = QStringLiteral("the agent does not run this program's scheduled backup");
        return read;
    }
    read.folder = read.programArguments[option + 1];
    read.schedule = scheduleOf(agent.value(QStringLiteral("StartCalendarInterval")));
    if (!read.schedule)
        read.problem =
            QStringLiteral("the agent was changed by hand: its StartCalendarInterval is not once a day "
                           "or once a week at a time");
    return read;
}
