// Backup schedules kept by the system's own scheduler. The pure parts on every platform, table by table:
// the schedule as the operator writes it and as people read it, the folder's id, the systemd units, the
// crontab entry and how a crontab is edited around it, the schtasks command lines (Windows paths, tested
// here as text), the launchd property list, and each scheduler's state read back.
//
// Against the real tools where they are installed: systemd-analyze verify on the generated units (the
// program of ExecStart= at an awkward path must be found, so its quoting is right), and a round trip
// through the operator's real crontab, saved before and put back after, with the entry's command run
// by /bin/sh as cron hands it over. The systemd backend is tried where no user manager answers (this
// development machine): it must fail in systemctl's words and leave no unit behind.
//
// Left out: a running user systemd manager, launchctl and schtasks.exe themselves (macOS and Windows).
#include "crontabkeeper.h"
#include "schedule/crontab.h"
#include "schedule/launchd.h"
#include "schedule/schedule.h"
#include "schedule/scheduleplatform.h"
#include "schedule/scheduler.h"
#include "schedule/schtasks.h"
#include "schedule/systemdunits.h"
#include "testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace {

using testsupport::CrontabKeeper;
using testsupport::crontabNow;
using testsupport::run;
using testsupport::Run;

// Unwraps the parsed schedule without looking at its problem, so it is only handed texts that
// parse, such as "daily 02:30" or "weekly mon,thu 21:05". The tables below use it to build the
// expected units, entries and plists from the same canonical forms the parser accepts.
Schedule scheduleOf(const QString &text)
{
    return parseSchedule(text).schedule.value();
}

// An executable shell script at the path, making its folders.
void writeProgram(const QString &path, const QByteArray &script)
{
    // Makes every missing parent folder, such as "bin" for "bin/zqbackup" under a temporary
    // folder. A failed check returns from this helper only: the calling slot goes on, but QTest
    // has already recorded the failure.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    // write() returns the number of bytes written, so comparing it with the size shows the whole
    // script reached the file and not just part of it.
    QCOMPARE(file.write(script), script.size());
    // Closing flushes the buffered script before the file is run. On Linux a file still open for
    // writing cannot be executed either: exec fails with "text file busy".
    file.close();
    // Adds owner execute and read to whatever the file already has. Read is needed because the
    // kernel hands a "#!/bin/sh" script to the shell, which must then read it.
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner));
}

// What cron hands to /bin/sh for a crontab line (crontab(5)): what follows the five time fields, up to
// the first % that no backslash escapes (the rest goes to the command's input), with \% read as %.
QString cronShellCommand(const QString &line)
{
    // Optional leading blanks, then five non-blank fields, each followed by blanks or tabs. For "5
    // 21 * * 1,4 '/usr/bin/x' --backup" it strips "5 21 * * 1,4 " and leaves the command. Static,
    // so the pattern is compiled once.
    static const QRegularExpression fields(QStringLiteral("^\\s*(\\S+\\s+){5}"));
    // line is const, so a copy is made before remove() strips the time fields from its front.
    const QString rest = QString(line).remove(fields);
    QString command;
    // Walks the command one character at a time. For "a\%b%c" it yields "a%b": "\%" becomes "%",
    // and the bare "%" ends the command. A backslash before any other character is kept as it is,
    // along with that character.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == QLatin1Char('\\') && i + 1 < rest.size() && rest[i + 1] == QLatin1Char('%')) {
            command += QLatin1Char('%');
            ++i;
        } else if (rest[i] == QLatin1Char('%')) {
            break;
        } else {
            command += rest[i];
        }
    }
    return command;
}

// A property list as the sequence of what it holds: containers opened and closed, and each leaf
// element with its text as an XML reader gives it back, entities resolved.
QStringList plistTokens(const QString &xml, QString *error)
{
    // Reads the generated text back with a real XML parser, so escaping mistakes show up as parse
    // errors or changed strings rather than going unseen.
    QXmlStreamReader reader(xml);
    QStringList tokens;
    while (!reader.atEnd()) {
        reader.readNext();
        // plist, dict and array are containers and are written as their bare names. Any other
        // element is a leaf and becomes "name=text", e.g. "key=Label" or "integer=30".
        if (reader.isStartElement()) {
            const QString name = reader.name().toString();
            if (name == QLatin1String("plist") || name == QLatin1String("dict") ||
                name == QLatin1String("array"))
                tokens.append(name);
            else
                tokens.append(name + QLatin1Char('=') + reader.readElementText());
        } else if (reader.isEndElement()) {
            // Only containers reach this branch, because each leaf's end tag was already consumed
            // above.
            tokens.append(QLatin1Char('/') + reader.name().toString());
        }
    }
    // error is written only when parsing failed, so the caller passes an empty QString and
    // compares it with an empty one. The tokens read before the error are still returned.
    if (reader.hasError())
        *error = reader.errorString();
    return tokens;
}

// A task's XML as schtasks /Query /XML gives it, with the trigger, the state and the action to fill in.
QString taskXml(const QString &trigger, const QString &enabled, const QString &command,
                const QString &arguments)
{
    // One arg() call with four strings fills %1 to %4 in a single pass, so a "%" inside a folder
    // or command is not taken for another placeholder. The command and arguments are HTML-escaped
    // because they land in element text: their quotes and "&" become entities, as in the XML
    // schtasks reports. The trigger and the enabled flag are XML already and go in unescaped.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <Date>2026-01-05T10:12:44</Date>
    <Author>DESKTOP-1\operator</Author>
    <URI>\Zelquin-Backup\0123456789abcdef</URI>
  </RegistrationInfo>
  <Triggers>
%1
  </Triggers>
  <Principals>
    <Principal id="Author">
      <UserId>S-1-5-21-1004336348-1177238915-682003330-1001</UserId>
      <LogonType>InteractiveToken</LogonType>
    </Principal>
  </Principals>
  <Settings>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <DisallowStartIfOnBatteries>true</DisallowStartIfOnBatteries>
    <StopIfGoingOnBatteries>true</StopIfGoingOnBatteries>
    <StartWhenAvailable>false</StartWhenAvailable>
    <IdleSettings>
      <Duration>PT10M</Duration>
      <WaitTimeout>PT1H</WaitTimeout>
      <StopOnIdleEnd>true</StopOnIdleEnd>
      <RestartOnIdle>false</RestartOnIdle>
    </IdleSettings>
    <AllowStartOnDemand>true</AllowStartOnDemand>
    <Enabled>%2</Enabled>
    <Hidden>false</Hidden>
    <ExecutionTimeLimit>PT72H</ExecutionTimeLimit>
    <Priority>7</Priority>
  </Settings>
  <Actions Context="Author">
    <Exec>
      <Command>%3</Command>
      <Arguments>%4</Arguments>
    </Exec>
  </Actions>
</Task>
)")
        .arg(trigger, enabled, command.toHtmlEscaped(), arguments.toHtmlEscaped());
}

// A calendar trigger on Monday and Thursday, every week. The only 21:05 is in its StartBoundary,
// so the "weekly mon,thu 21:05" expected from it must come from that time and from the DaysOfWeek
// elements.
const QString weeklyTrigger = QStringLiteral(R"(    <CalendarTrigger>
      <StartBoundary>2026-01-05T21:05:00</StartBoundary>
      <Enabled>true</Enabled>
      <ScheduleByWeek>
        <DaysOfWeek>
          <Monday />
          <Thursday />
        </DaysOfWeek>
        <WeeksInterval>1</WeeksInterval>
      </ScheduleByWeek>
    </CalendarTrigger>)");

// A trigger that fires every day. Rows below change DaysInterval to 2 or the trigger's Enabled to
// false to see how the read treats a task edited by hand.
const QString dailyTrigger = QStringLiteral(R"(    <CalendarTrigger>
      <StartBoundary>2026-01-05T02:30:00</StartBoundary>
      <Enabled>true</Enabled>
      <ScheduleByDay>
        <DaysInterval>1</DaysInterval>
      </ScheduleByDay>
    </CalendarTrigger>)");

// The program path as a task's Command holds it: already in double quotes, with blanks and
// parentheses. taskXml escapes those quotes into entities, so the read must unescape them and then
// strip them.
const QString windowsProgram = QStringLiteral("\"C:\\Program Files (x86)\\Zelquin\\zqbackup.exe\"");

} // namespace

// Each "_data" slot fills a table, and QTest runs the slot of the same name once per row, fetching
// the columns with QFETCH. The slots run in the order they are declared.
class tst_schedule : public QObject
{
    Q_OBJECT

private slots:
    // The schedule itself: parsing, the canonical text, the description people read, the folder's
    // id, and the paths that no backend can hold.
    void scheduleIsReadFromTheOperatorsWords_data();
    void scheduleIsReadFromTheOperatorsWords();
    void malformedScheduleIsRefusedSayingWhatIsWrong_data();
    void malformedScheduleIsRefusedSayingWhatIsWrong();
    void eachFolderHasAStableIdOfItsPath_data();
    void eachFolderHasAStableIdOfItsPath();
    void pathsAScheduleCannotHoldAreRefused_data();
    void pathsAScheduleCannotHoldAreRefused();

    // systemd: quoting, unit texts, reading a timer back, refused paths, systemd-analyze on real
    // files, and the backend when no user manager answers.
    void systemdArgumentsAreQuotedAsSystemdReadsThem_data();
    void systemdArgumentsAreQuotedAsSystemdReadsThem();
    void systemdUnitsRunTheProgramInTheFolderAtTheTimes_data();
    void systemdUnitsRunTheProgramInTheFolderAtTheTimes();
    void systemdTimerGivesItsScheduleBackUnlessChangedByHand_data();
    void systemdTimerGivesItsScheduleBackUnlessChangedByHand();
    void systemdUnitsRefusePathsTheyWouldMangle_data();
    void systemdUnitsRefusePathsTheyWouldMangle();
    void systemdAnalyzeAcceptsTheUnitsAndFindsTheProgram_data();
    void systemdAnalyzeAcceptsTheUnitsAndFindsTheProgram();
    void systemdBackendWithoutAManagerFailsInSystemctlsWordsAndLeavesNoUnit();

    // crontab: the entry, edits around it, reading it back, the backslash refusal, and round trips
    // through the real crontab.
    void crontabEntryHasTheTimeFieldsAndAQuotedCommand_data();
    void crontabEntryHasTheTimeFieldsAndAQuotedCommand();
    void crontabEditsTouchOnlyTheFoldersEntry_data();
    void crontabEditsTouchOnlyTheFoldersEntry();
    void crontabEntryIsReadFromTheFieldsCronGoesBy_data();
    void crontabEntryIsReadFromTheFieldsCronGoesBy();
    void crontabRefusesABackslash();
    void realCrontabRoundTripKeepsTheOperatorsOtherEntries();
    void realCrontabThatIsNotTextIsLeftAsItIs();
    void oneFolderHasOneScheduleWhicheverPathOrSchedulerKeepsIt();

    // Windows: argument splitting and quoting, the schtasks command lines, and reading a task's
    // XML. All of it is plain text, so it runs on every platform.
    void windowsArgumentsSplitAsCommandLineToArgvWSplitsThem_data();
    void windowsArgumentsSplitAsCommandLineToArgvWSplitsThem();
    void windowsQuotingGivesEachArgumentBackWhole_data();
    void windowsQuotingGivesEachArgumentBackWhole();
    void schtasksCreateCommandLineIsFullyDetermined_data();
    void schtasksCreateCommandLineIsFullyDetermined();
    void taskCommandLineThatWindowsCannotTakeIsRefused_data();
    void taskCommandLineThatWindowsCannotTakeIsRefused();
    void schtasksDeleteAndQueryNameTheTask();
    void scheduledTaskIsReadFromWhatSchtasksReports_data();
    void scheduledTaskIsReadFromWhatSchtasksReports();

    void launchdPlistHoldsTheAgentAsLaunchdReadsIt_data();
    void launchdPlistHoldsTheAgentAsLaunchdReadsIt();
    void launchdPlistIsWrittenInFull();
    void launchdPlistGivesItsScheduleBackUnlessChangedByHand_data();
    void launchdPlistGivesItsScheduleBackUnlessChangedByHand();

    void schedulerRefusesWhatItCannotScheduleAndTouchesNothing_data();
    void schedulerRefusesWhatItCannotScheduleAndTouchesNothing();
    void withoutASchedulerEveryCallFailsSayingSo();

private:
    // A member, so the sandbox lives as long as the test object and covers every slot, including
    // those that start real tools.
    testsupport::SettingsSandbox m_sandbox; // HOME in a temporary folder
};

// ---- the schedule ----

void tst_schedule::scheduleIsReadFromTheOperatorsWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical");
    QTest::addColumn<QString>("description");

    QTest::newRow("daily") << "daily 02:30"
                           << "daily 02:30"
                           << "daily at 02:30";
    QTest::newRow("midnight") << "daily 00:00"
                              << "daily 00:00"
                              << "daily at 00:00";
    QTest::newRow("last minute of the day") << "daily 23:59"
                                            << "daily 23:59"
                                            << "daily at 23:59";
    // A one-digit hour is accepted and padded to two digits. A one-digit minute is refused (the
    // "minute of one digit" row of the next table).
    QTest::newRow("hour of one digit") << "daily 2:05"
                                       << "daily 02:05"
                                       << "daily at 02:05";
    // Blanks and tabs before, between and after the words are all accepted, and the canonical form
    // keeps single blanks.
    QTest::newRow("blanks around and between") << "  daily \t 02:30 "
                                               << "daily 02:30"
                                               << "daily at 02:30";
    QTest::newRow("words in any case") << "DAILY 02:30"
                                       << "daily 02:30"
                                       << "daily at 02:30";
    QTest::newRow("two days") << "weekly mon,thu 21:05"
                              << "weekly mon,thu 21:05"
                              << "every Monday and Thursday at 21:05";
    // Days come back in week order, Monday first and Sunday last, whatever order and case they
    // were written in. The description joins them with commas and puts "and" before the last.
    QTest::newRow("days given back in week order, any case") << "weekly SUN,Thu,mon 21:05"
                                                             << "weekly mon,thu,sun 21:05"
                                                             << "every Monday, Thursday and Sunday at 21:05";
    QTest::newRow("one day") << "Weekly sun 07:00"
                             << "weekly sun 07:00"
                             << "every Sunday at 07:00";
    // All seven days stay a weekly schedule with every day listed; the parser does not fold them
    // into "daily".
    QTest::newRow("every day of the week")
        << "weekly sat,fri,thu,wed,tue,mon,sun 12:00"
        << "weekly mon,tue,wed,thu,fri,sat,sun 12:00"
        << "every Monday, Tuesday, Wednesday, Thursday, Friday, Saturday and Sunday at 12:00";
}

void tst_schedule::scheduleIsReadFromTheOperatorsWords()
{
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    QFETCH(QString, description);

    const ScheduleParse parsed = parseSchedule(text);
    // On failure the parser's own problem is printed, so a refused row shows why it was refused.
    QVERIFY2(parsed.schedule, qPrintable(parsed.problem));
    QVERIFY(parsed.problem.isEmpty());
    QCOMPARE(scheduleText(*parsed.schedule), canonical);
    QCOMPARE(describeSchedule(*parsed.schedule), description);
    // The canonical text reads back as the same schedule.
    QVERIFY(parseSchedule(canonical).schedule == parsed.schedule);
}

void tst_schedule::malformedScheduleIsRefusedSayingWhatIsWrong_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    // The common tail of the messages for a wrong kind, a wrong word count, or no text at all. It
    // shows both accepted forms with an example of each.
    const QString forms =
        QStringLiteral("write \"daily HH:MM\" or \"weekly <days> HH:MM\", as in \"daily 02:30\" or "
                       "\"weekly mon,thu 21:05\"");
    // An empty text and a text of blanks only give the same message.
    QTest::newRow("nothing") << "" << QStringLiteral("No schedule given: %1.").arg(forms);
    QTest::newRow("blanks only") << "  \t" << QStringLiteral("No schedule given: %1.").arg(forms);
    QTest::newRow("unknown kind") << "hourly 02:30"
                                  << QStringLiteral("\"hourly\" is not a schedule: %1.").arg(forms);
    // A lone word that is not "daily" or "weekly", such as "off", is reported as not a schedule,
    // quoting the word.
    QTest::newRow("a command word") << "off" << QStringLiteral("\"off\" is not a schedule: %1.").arg(forms);
    QTest::newRow("daily without a time") << "daily"
                                          << "\"daily\" needs a time, as in \"daily 02:30\".";
    QTest::newRow("weekly without days")
        << "weekly 21:05"
        << "\"weekly\" needs the days and a time, as in \"weekly mon,thu 21:05\".";
    QTest::newRow("word after the time")
        << "daily 02:30 now"
        << QStringLiteral("\"daily 02:30 now\" has more words than a schedule: %1.").arg(forms);
    // A blank after a comma is told apart from other extra words: instead of the general forms,
    // the message says the days must be one list without blanks.
    QTest::newRow("days with a blank")
        << "weekly mon, thu 21:05"
        << "\"weekly mon, thu 21:05\" has more words than a schedule: write the days "
           "as one list without blanks, as in \"weekly mon,thu 21:05\".";
    // The range check quotes the whole time and the number that is out of range. 24 is refused for
    // the hour, just as 60 is for the minute in the next row.
    QTest::newRow("hour 24") << "daily 24:00"
                             << "\"24:00\" is not a time: the hour must be 00 to 23, not 24.";
    QTest::newRow("minute 60") << "daily 23:60"
                               << "\"23:60\" is not a time: the minute must be 00 to 59, not 60.";
    QTest::newRow("minute of one digit")
        << "daily 2:5"
        << "\"2:5\" is not a time: write it as HH:MM in 24 hours, as in 02:30 or "
           "21:05.";
    QTest::newRow("hour of three digits")
        << "daily 002:30"
        << "\"002:30\" is not a time: write it as HH:MM in 24 hours, as in 02:30 "
           "or 21:05.";
    QTest::newRow("no colon")
        << "daily 0230"
        << "\"0230\" is not a time: write it as HH:MM in 24 hours, as in 02:30 or 21:05.";
    QTest::newRow("a sign")
        << "daily -1:30"
        << "\"-1:30\" is not a time: write it as HH:MM in 24 hours, as in 02:30 or 21:05.";
    // A digit from beyond ASCII is refused with the same message as any malformed time, so only
    // ASCII digits count as digits here.
    QTest::newRow("digits that are not ASCII")
        << QString::fromUtf8("daily \xD9\xA2:30")
        << QString::fromUtf8(
               "\"\xD9\xA2:30\" is not a time: write it as HH:MM in 24 hours, as in 02:30 or 21:05.");
    QTest::newRow("unknown day") << "weekly mnd 21:05"
                                 << "Unknown day \"mnd\": the days are mon, tue, wed, thu, fri, sat and sun.";
    QTest::newRow("day written out")
        << "weekly monday 21:05"
        << "Unknown day \"monday\": the days are mon, tue, wed, thu, fri, sat and sun.";
    // Duplicates are found without regard to case ("mon" and "MON"). The list is quoted as
    // written, and the day is named in full.
    QTest::newRow("day twice") << "weekly mon,thu,MON 21:05"
                               << "\"mon,thu,MON\" names Monday twice.";
    QTest::newRow("empty day")
        << "weekly mon,,thu 21:05"
        << "\"mon,,thu\" has an empty day: separate the days with single commas, as in "
           "mon,thu.";
    // A trailing comma counts as an empty day, like ",," in the row above.
    QTest::newRow("comma at the end")
        << "weekly mon, 21:05"
        << "\"mon,\" has an empty day: separate the days with single commas, as in "
           "mon,thu.";
    // "daily" takes no days, so a day after it is one word too many.
    QTest::newRow("days of a daily schedule")
        << "daily mon 02:30"
        << QStringLiteral("\"daily mon 02:30\" has more words than a schedule: %1.").arg(forms);
}

void tst_schedule::malformedScheduleIsRefusedSayingWhatIsWrong()
{
    QFETCH(QString, text);
    QFETCH(QString, error);

    const ScheduleParse parsed = parseSchedule(text);
    // If a malformed text is accepted anyway, the failure shows what it was read as.
    QVERIFY2(!parsed.schedule, qPrintable(parsed.schedule ? scheduleText(*parsed.schedule) : QString()));
    QCOMPARE(parsed.problem, error);
}

void tst_schedule::eachFolderHasAStableIdOfItsPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("id");

    // The first 16 hex digits of sha256sum of the path.
    QTest::newRow("folder") << "/srv/scripts"
                            << "828f992b7e2fe1c3";
    // A trailing separator, doubled separators, "." and ".." all give the same id as the plain
    // path. A folder therefore has one id however its path is spelled, and the entry of a folder
    // written one way is found when it is written another way.
    QTest::newRow("trailing separator") << "/srv/scripts/"
                                        << "828f992b7e2fe1c3";
    QTest::newRow("doubled separator and dots") << "/srv//old/../scripts/."
                                                << "828f992b7e2fe1c3";
    // A path that differs only by an added blank and digit gives a different id.
    QTest::newRow("another folder") << "/srv/scripts 2"
                                    << "f007db4a456380b6";
    QTest::newRow("root") << "/"
                          << "8a5edab282632443";
    // The id of a path with letters beyond ASCII is taken over its UTF-8 bytes.
    QTest::newRow("letters beyond ASCII in UTF-8")
        << QString::fromUtf8("/srv/R\xC3\xA9sum\xC3\xA9") << "a6837f7a945cbdc0";
}

void tst_schedule::eachFolderHasAStableIdOfItsPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, id);

    QCOMPARE(scheduleFolderId(folder), id);
}

void tst_schedule::pathsAScheduleCannotHoldAreRefused_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("problem");

#ifdef Q_OS_WIN
    // On Windows an absolute path needs a drive, so the rows that should pass use drive paths
    // there and POSIX paths elsewhere.
    const QString folder = QStringLiteral("C:/Backup");
    const QString program = QStringLiteral("C:/Zelquin/zqbackup.exe");
#else
    const QString folder = QStringLiteral("/srv/scripts");
    const QString program = QStringLiteral("/usr/bin/zqbackup");
#endif
    QTest::newRow("both fine") << folder << program << "";
    // The message shows a line break as "\n", a carriage return as "\r" and a tab as "\t", and
    // other control characters as "\x1b" plus their U+ code. The character itself is never
    // printed.
    QTest::newRow("line break in the folder")
        << folder + "\nx" << program
        << QStringLiteral(
               "The folder \"%1\\nx\" holds a line break, which a schedule entry cannot hold; choose a "
               "folder whose path has none.")
               .arg(folder);
    QTest::newRow("carriage return in the program")
        << folder << program + "\r"
        << QStringLiteral(
               "The program \"%1\\r\" holds a line break, which a schedule entry cannot hold; choose a "
               "program whose path has none.")
               .arg(program);
    QTest::newRow("tab") << folder + "\tx" << program
                         << QStringLiteral(
                                "The folder \"%1\\tx\" holds a tab, which a schedule entry cannot hold; "
                                "choose a folder whose path has none.")
                                .arg(folder);
    QTest::newRow("escape") << folder + "\x1b" << program
                            << QStringLiteral(
                                   "The folder \"%1\\x1b\" holds the control character U+001B, which a "
                                   "schedule entry cannot hold; choose a folder whose path has none.")
                                   .arg(folder);
    QTest::newRow("delete") << folder + "\x7f" << program
                            << QStringLiteral(
                                   "The folder \"%1\\x7f\" holds the control character U+007F, which a "
                                   "schedule entry cannot hold; choose a folder whose path has none.")
                                   .arg(folder);
#ifndef Q_OS_WIN
    // fromUtf8 turns the lone 0xE9 byte into U+FFFD, and the message quotes the path with that
    // mark. The row is left out on Windows.
    QTest::newRow("bytes that are not text in the folder's name")
        << folder + QString::fromUtf8("/caf\xE9") << program
        << QString::fromUtf8(
               "The folder \"%1/caf\uFFFD\" holds bytes that are not valid text in the "
               "system's encoding (shown as \uFFFD), so a schedule could not name it; rename it "
               "to a name that is text.")
               .arg(folder);
#endif
    QTest::newRow("relative folder")
        << "scripts" << program
        << "The folder \"scripts\" is not an absolute path; the schedule runs from no "
           "particular folder, so it must name the folder in full.";
    QTest::newRow("relative program")
        << folder << "zqbackup"
        << "The program \"zqbackup\" is not an absolute path; the schedule runs from "
           "no particular folder, so it must name the program in full.";
    // An empty folder gets its own short message rather than the "not an absolute path" one.
    QTest::newRow("no folder") << "" << program << "No folder was given.";
}

void tst_schedule::pathsAScheduleCannotHoldAreRefused()
{
    QFETCH(QString, folder);
    QFETCH(QString, program);
    QFETCH(QString, problem);

    // The program is checked first, and the folder only when the program passed. Each row
    // therefore puts a fault in one path only, and the "both fine" row expects an empty problem
    // from both checks.
    QString found = scheduleProgramProblem(program);
    if (found.isEmpty())
        found = scheduleFolderProblem(folder);
    QCOMPARE(found, problem);
}

// ---- systemd ----

void tst_schedule::systemdArgumentsAreQuotedAsSystemdReadsThem_data()
{
    // Every argument is wrapped in double quotes, even a plain one. A backslash or a quote is
    // escaped with a backslash, "%" is doubled because systemd expands specifiers, and "$" is
    // doubled because ExecStart= expands variables. Single quotes and ";" stay as they are inside
    // the double quotes.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("plain") << "/usr/bin/zqbackup"
                           << "\"/usr/bin/zqbackup\"";
    QTest::newRow("blanks") << "/home/op/Backup Scripts"
                            << "\"/home/op/Backup Scripts\"";
    QTest::newRow("double quotes") << "/srv/a \"b\""
                                   << "\"/srv/a \\\"b\\\"\"";
    // A backslash at the end is doubled as well, so it does not escape the closing quote.
    // "/srv/a\nb\" becomes "/srv/a\\nb\\" in quotes.
    QTest::newRow("backslashes, also at the end") << "/srv/a\\nb\\"
                                                  << "\"/srv/a\\\\nb\\\\\"";
    QTest::newRow("specifier") << "/srv/100%n"
                               << "\"/srv/100%%n\"";
    QTest::newRow("variables") << "/srv/$HOME/${USER}"
                               << "\"/srv/$$HOME/$${USER}\"";
    QTest::newRow("single quote and semicolon, taken as they are") << "/srv/it's;x"
                                                                   << "\"/srv/it's;x\"";
    QTest::newRow("empty") << ""
                           << "\"\"";
}

void tst_schedule::systemdArgumentsAreQuotedAsSystemdReadsThem()
{
    QFETCH(QString, argument);
    QFETCH(QString, quoted);

    QCOMPARE(systemdQuote(argument), quoted);
}

void tst_schedule::systemdUnitsRunTheProgramInTheFolderAtTheTimes_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("timer");

    // The "-" before WorkingDirectory= tells systemd not to fail the start when the folder is
    // missing. The first comment line holds the folder raw, for the timer and service to be read
    // back.
    QTest::newRow("daily") << "daily 02:30"
                           << "/usr/bin/zqbackup"
                           << "/srv/scripts"
                           << "# zqbackup folder: /srv/scripts\n"
                              "[Unit]\n"
                              "Description=Zelquin-Backup: backup of /srv/scripts\n"
                              "\n"
                              "[Service]\n"
                              "Type=oneshot\n"
                              "WorkingDirectory=-/srv/scripts\n"
                              "ExecStart=\"/usr/bin/zqbackup\" \"--backup\" \"--scheduled\" \"--folder\" "
                              "\"/srv/scripts\"\n"
                           << "# zqbackup schedule: daily 02:30\n"
                              "# zqbackup folder: /srv/scripts\n"
                              "[Unit]\n"
                              "Description=Zelquin-Backup: schedule of the backups of /srv/scripts\n"
                              "\n"
                              "[Timer]\n"
                              "OnCalendar=*-*-* 02:30:00\n"
                              "Persistent=true\n"
                              "Unit=zqbackup-828f992b7e2fe1c3.service\n"
                              "\n"
                              "[Install]\n"
                              "WantedBy=timers.target\n";
    // The comment lines keep the paths raw. Description= and WorkingDirectory= double only "%".
    // ExecStart= also doubles "$" and escapes the backslash, because it goes through systemdQuote.
    // The id is computed here because this path has no fixed id in the tables.
    QTest::newRow("weekly, paths with what systemd reads specially")
        << "weekly thu,mon 21:05"
        << "/opt/Zel quin/100% zqbackup"
        << "/srv/a \\b 100% $HOME"
        << "# zqbackup folder: /srv/a \\b 100% $HOME\n"
           "[Unit]\n"
           "Description=Zelquin-Backup: backup of /srv/a \\b 100%% $HOME\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "WorkingDirectory=-/srv/a \\b 100%% $HOME\n"
           "ExecStart=\"/opt/Zel quin/100%% zqbackup\" \"--backup\" \"--scheduled\" \"--folder\" "
           "\"/srv/a \\\\b 100%% $$HOME\"\n"
        << QStringLiteral("# zqbackup schedule: weekly mon,thu 21:05\n"
                          "# zqbackup folder: /srv/a \\b 100% $HOME\n"
                          "[Unit]\n"
                          "Description=Zelquin-Backup: schedule of the backups of /srv/a \\b 100%% $HOME\n"
                          "\n"
                          "[Timer]\n"
                          "OnCalendar=Mon,Thu *-*-* 21:05:00\n"
                          "Persistent=true\n"
                          "Unit=zqbackup-%1.service\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n")
               .arg(scheduleFolderId("/srv/a \\b 100% $HOME"));
    // All seven days are written out in OnCalendar=, matching the canonical text, rather than as
    // an every-day calendar.
    QTest::newRow("every day of the week, midnight")
        << "weekly sun,sat,fri,thu,wed,tue,mon 00:00"
        << "/usr/bin/zqbackup"
        << "/srv/scripts"
        << "# zqbackup folder: /srv/scripts\n"
           "[Unit]\n"
           "Description=Zelquin-Backup: backup of /srv/scripts\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "WorkingDirectory=-/srv/scripts\n"
           "ExecStart=\"/usr/bin/zqbackup\" \"--backup\" \"--scheduled\" \"--folder\" \"/srv/scripts\"\n"
        << "# zqbackup schedule: weekly mon,tue,wed,thu,fri,sat,sun 00:00\n"
           "# zqbackup folder: /srv/scripts\n"
           "[Unit]\n"
           "Description=Zelquin-Backup: schedule of the backups of /srv/scripts\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=Mon,Tue,Wed,Thu,Fri,Sat,Sun *-*-* 00:00:00\n"
           "Persistent=true\n"
           "Unit=zqbackup-828f992b7e2fe1c3.service\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

void tst_schedule::systemdUnitsRunTheProgramInTheFolderAtTheTimes()
{
    QFETCH(QString, schedule);
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, service);
    QFETCH(QString, timer);

    // The service depends only on the program and the folder. The timer also needs the schedule
    // and the id that names the service it starts.
    QCOMPARE(systemdServiceText(program, folder), service);
    QCOMPARE(systemdTimerText(scheduleOf(schedule), folder, scheduleFolderId(folder)), timer);
}

void tst_schedule::systemdTimerGivesItsScheduleBackUnlessChangedByHand_data()
{
    QTest::addColumn<QString>("timer");
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("problem");

    // The same id serves both folders here: reading a timer only looks at its text, not at whether
    // the id matches the folder.
    const QString id = scheduleFolderId("/srv/scripts");
    const QString daily = systemdTimerText(scheduleOf("daily 02:30"), "/srv/scripts", id);
    const QString weekly = systemdTimerText(scheduleOf("weekly mon,thu 21:05"), "/srv/a b 100%", id);
    QTest::newRow("daily") << daily << "daily 02:30"
                           << "/srv/scripts"
                           << "";
    // The folder comes back with a single "%", though the timer's Description= doubles it.
    QTest::newRow("weekly, folder with a %") << weekly << "weekly mon,thu 21:05"
                                             << "/srv/a b 100%"
                                             << "";
    // Only OnCalendar= changes, so the timer's comments still claim daily 02:30. The read reports
    // no schedule but keeps the folder, and the problem quotes what was written next to what is
    // there now.
    QTest::newRow("time changed by hand") << QString(daily).replace("02:30:00", "03:30:00") << ""
                                          << "/srv/scripts"
                                          << "the timer was changed by hand: it was written for daily 02:30 "
                                             "(OnCalendar=*-*-* 02:30:00), but now holds "
                                             "OnCalendar=*-*-* 03:30:00";
    // A second OnCalendar= line counts as a change too. The problem lists every calendar line,
    // joined with commas.
    QTest::newRow("second calendar event added by hand")
        << QString(daily).replace("Persistent=", "OnCalendar=Sat *-*-* 09:00:00\nPersistent=") << ""
        << "/srv/scripts"
        << "the timer was changed by hand: it was written for daily 02:30 (OnCalendar=*-*-* 02:30:00), but "
           "now holds "
           "OnCalendar=*-*-* 02:30:00, OnCalendar=Sat *-*-* 09:00:00";
    // A timer without this program's comment lines gives no schedule and no folder, only the
    // problem.
    QTest::newRow("not ours") << "[Timer]\nOnCalendar=daily\n"
                              << ""
                              << ""
                              << "the timer was not written by this program";
}

void tst_schedule::systemdTimerGivesItsScheduleBackUnlessChangedByHand()
{
    QFETCH(QString, timer);
    QFETCH(QString, schedule);
    QFETCH(QString, folder);
    QFETCH(QString, problem);

    const SystemdTimerRead read = readSystemdTimer(timer);
    QCOMPARE(read.problem, problem);
    QCOMPARE(read.schedule ? scheduleText(*read.schedule) : QString(), schedule);
    QCOMPARE(read.folder, folder);
}

void tst_schedule::systemdUnitsRefusePathsTheyWouldMangle_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("problem");

    // A backslash inside the folder is fine. Only a backslash at the very end is refused, because
    // a unit file line ending in a backslash runs on into the next line.
    QTest::newRow("fine") << "/usr/bin/zqbackup"
                          << "/srv/a \\b"
                          << "";
    QTest::newRow("folder ending with a backslash")
        << "/usr/bin/zqbackup"
        << "/srv/a\\"
        << "The folder \"/srv/a\\\" ends with a backslash, which a systemd unit would read as joining the "
           "next line to "
           "it; choose a folder whose path does not.";
    QTest::newRow("folder ending with a blank")
        << "/usr/bin/zqbackup"
        << "/srv/a "
        << "The folder \"/srv/a \" ends with a blank, which a systemd unit "
           "would drop; choose a folder whose path does not.";
    // Blanks, "%" and ";" in the program's path are fine, because systemdQuote escapes or quotes
    // them.
    QTest::newRow("program with blanks, % and ;") << "/opt/Zel quin/100% ;zqbackup"
                                                  << "/srv/scripts"
                                                  << "";
    // One row for each character the program's path may not hold. addRow formats the row name like
    // printf, giving names such as "program with $". The folder may hold all four, as the
    // systemd-analyze rows show.
    for (const char *c : {"\"", "'", "\\", "$"})
        QTest::addRow("program with %s", c)
            << QStringLiteral("/opt/a%1b/zqbackup").arg(c) << "/srv/scripts"
            << QStringLiteral(
                   "The program \"/opt/a%1b/zqbackup\" holds the character %1, which systemd does not "
                   "take in the name of the program a unit runs; move the program to a path without one.")
                   .arg(c);
}

void tst_schedule::systemdUnitsRefusePathsTheyWouldMangle()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, problem);

    QCOMPARE(systemdPathProblem(program, folder), problem);
}

void tst_schedule::systemdAnalyzeAcceptsTheUnitsAndFindsTheProgram_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("programPlace");
    QTest::addColumn<QString>("folderPlace");
    QTest::addColumn<bool>("programThere");
    // programPlace and folderPlace are folders under a fresh temporary folder. The program then
    // sits at "<place>/bin/x" and the scripts folder at "<place>/scripts".
    QTest::addColumn<QString>("refusal"); // what systemd-analyze says, or empty where it accepts the units

    // A blank, "%", ";" and letters beyond ASCII in one folder name, to test the quoting of
    // ExecStart= against systemd's own parser.
    const QString awkward = QString::fromUtf8("Zel quin 100% ;x R\xC3\xA9sum\xC3\xA9");
    QTest::newRow("daily, plain paths") << "daily 02:30"
                                        << "plain"
                                        << "plain" << true << "";
    QTest::newRow("weekly, blanks, % and ; in the program, quotes, backslashes and $ in the folder")
        << "weekly mon,thu 21:05" << awkward << "a \"b\" \\c 100% $HOME 'd' ;e" << true << "";
    QTest::newRow("every day of the week") << "weekly mon,tue,wed,thu,fri,sat,sun 00:00"
                                           << "plain"
                                           << "plain" << true << "";
    // That systemd-analyze notices a program it cannot find, so the one it finds is the one meant.
    QTest::newRow("program missing") << "daily 02:30" << awkward << "plain" << false << "is not executable";
    // Why systemdPathProblem refuses a quote in the program's path.
    QTest::newRow("quote in the program's path")
        << "daily 02:30"
        << "a \"b\""
        << "plain" << true << "Executable name contains special characters";
}

void tst_schedule::systemdAnalyzeAcceptsTheUnitsAndFindsTheProgram()
{
    QFETCH(QString, schedule);
    QFETCH(QString, programPlace);
    QFETCH(QString, folderPlace);
    QFETCH(bool, programThere);
    QFETCH(QString, refusal);

    // The test runs only where systemd-analyze is installed. Elsewhere it is skipped rather than
    // failed.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed");
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString program = temporary.filePath(programPlace + "/bin/zqbackup");
    const QString folder = temporary.filePath(folderPlace + "/scripts");
    QVERIFY(QDir().mkpath(folder));
    // In the "program missing" row no file is written, so systemd-analyze must report the very
    // path the unit names.
    if (programThere)
        writeProgram(program, "#!/bin/sh\nexit 0\n");
    const QString units = temporary.filePath("units");
    QVERIFY(QDir().mkpath(units));
    // The files get the names the backend would give them, so the timer's Unit= line finds the
    // service written beside it.
    const QString name = systemdUnitName(scheduleFolderId(folder));
    const QString service = units + '/' + name + ".service";
    const QString timer = units + '/' + name + ".timer";
    // Writes both units as UTF-8. Each QFile is closed when it goes out of scope at the end of its
    // iteration, before systemd-analyze reads the files.
    for (const auto &[path, text] :
         {std::pair{service, systemdServiceText(program, folder)},
          std::pair{timer, systemdTimerText(scheduleOf(schedule), folder, scheduleFolderId(folder))}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // A user manager of its own for systemd-analyze, in the temporary folder.
    const QString runtime = temporary.filePath("runtime");
    // A private runtime folder, read, write and enter for the owner only, as a runtime directory
    // is expected to be.
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME point into the temporary folder, so verify --user
    // looks for the user's own units there and not in the operator's home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", temporary.path());
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("XDG_CONFIG_HOME", temporary.filePath("config"));
    const Run verify = run(analyze, {"verify", "--user", service, timer}, {}, environment);
    // finished says the process started and ended. The exit code is judged below, after the output
    // is logged.
    QVERIFY2(verify.finished, qPrintable(verify.errors));
    qInfo("systemd-analyze verify: exit status %d%s%s", verify.exitCode, verify.errors.isEmpty() ? "" : "\n",
          qPrintable(verify.errors.trimmed()));

    // Keeps only the lines that name these units or the temporary folder. Warnings about units
    // installed elsewhere on the machine do not fail the test.
    QStringList aboutOurs;
    for (const QString &line : (verify.output + verify.errors).split('\n')) {
        if (line.contains(name) || line.contains(temporary.path()))
            aboutOurs.append(line);
    }
    // Accepted means exit code 0 and not one line about these units: even a warning counts.
    if (refusal.isEmpty()) {
        QVERIFY2(aboutOurs.isEmpty(), qPrintable(aboutOurs.join('\n')));
        QCOMPARE(verify.exitCode, 0);
    } else {
        // A refusal must exit with nonzero status and quote the expected phrase from
        // systemd-analyze.
        QVERIFY(verify.exitCode != 0);
        // The program named as the unit gives it, unquoted.
        QVERIFY2(verify.errors.contains(program), qPrintable(verify.errors));
        QVERIFY2(verify.errors.contains(refusal), qPrintable(verify.errors));
    }
}

void tst_schedule::systemdBackendWithoutAManagerFailsInSystemctlsWordsAndLeavesNoUnit()
{
    // Runs only where systemctl exists but no user manager answers. Where one answers, set() would
    // change real timers, so the test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty())
        QSKIP("systemctl is not installed");
    if (Scheduler::nativeKind() == SchedulerKind::SystemdUser)
        QSKIP("a user systemd manager answers here, and this test must not change its timers");
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    // The backend writes its units under $XDG_CONFIG_HOME/systemd/user, as the units path below
    // expects. Pointing that variable into the temporary folder keeps the real config untouched.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temporary.filePath("config")));
    const QString program = temporary.filePath("bin/zqbackup");
    writeProgram(program, "#!/bin/sh\nexit 0\n");
    const QString folder = temporary.filePath("scripts");
    QVERIFY(QDir().mkpath(folder));
    const QString units = temporary.filePath("config/systemd/user");
    const QString name = systemdUnitName(scheduleFolderId(folder));

    // The backend is chosen by kind, whatever this machine would pick for itself.
    const Scheduler systemd(SchedulerKind::SystemdUser);
    const ScheduleOutcome set = systemd.set(scheduleOf("daily 02:30"), program, folder);
    qInfo("%s", qPrintable(set.problem));
    QVERIFY(set.report.isEmpty());
    QVERIFY(!set.schedule);
    // The failure names the folder and the systemctl command that failed, and then gives
    // systemctl's own words after the colon.
    QVERIFY2(set.problem.startsWith(QStringLiteral("Backups of %1 could not be scheduled: systemctl --user "
                                                   "daemon-reload failed: ")
                                        .arg(folder)),
             qPrintable(set.problem));
    QVERIFY2(set.problem.endsWith(". Nothing was changed."), qPrintable(set.problem));
    // No unit files are left behind. entryList() of a folder that does not exist is also empty, so
    // this holds whether the units folder was never made or was emptied again.
    QCOMPARE(QDir(units).entryList(QDir::Files), QStringList());

    // A timer left from a session with a manager: its schedule is read from the file, and the report
    // says that the manager cannot be asked whether it is on.
    QFile timer(units + '/' + name + ".timer");
    QVERIFY(timer.open(QIODevice::WriteOnly));
    timer.write(
        systemdTimerText(scheduleOf("weekly mon,thu 21:05"), folder, scheduleFolderId(folder)).toUtf8());
    timer.close();
    // current() reads the schedule from the timer file without the manager, and the report says
    // that whether the timer is on cannot be asked.
    const ScheduleOutcome shown = systemd.current(folder);
    qInfo("%s", qPrintable(shown.report));
    QCOMPARE(shown.problem, QString());
    QVERIFY(shown.schedule == scheduleOf("weekly mon,thu 21:05"));
    QVERIFY2(shown.report.startsWith(
                 QStringLiteral("Backups of %1 run every Monday and Thursday at 21:05 (systemd "
                                "user timer %2.timer). Whether the timer is on cannot be asked: "
                                "systemctl --user show ")
                     .arg(folder, name)),
             qPrintable(shown.report));

    // Taking it away needs the manager too; until it answers, the timer stays as it is.
    const ScheduleOutcome removed = systemd.remove(folder);
    qInfo("%s", qPrintable(removed.problem));
    QVERIFY(removed.report.isEmpty());
    QVERIFY2(
        removed.problem.startsWith(QStringLiteral("The schedule of the backups of %1 could not be removed: "
                                                  "systemctl --user disable --now %2.timer failed: ")
                                       .arg(folder, name)),
        qPrintable(removed.problem));
    QVERIFY(timer.exists());

    // Cleared again so that later slots do not put their units in this temporary folder.
    qunsetenv("XDG_CONFIG_HOME");
}

// ---- crontab ----

void tst_schedule::crontabEntryHasTheTimeFieldsAndAQuotedCommand_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("entry");

    // A mark comment line with the id, the canonical schedule and the folder, then the line cron
    // runs: minute and hour first ("30 2" for 02:30), then program and folder in single quotes.
    // The fixed options need no quotes.
    QTest::newRow("daily") << "daily 02:30"
                           << "/usr/bin/zqbackup"
                           << "/srv/scripts"
                           << "# zqbackup schedule 828f992b7e2fe1c3: daily 02:30 in /srv/scripts\n"
                              "30 2 * * * '/usr/bin/zqbackup' --backup --scheduled --folder "
                              "'/srv/scripts'\n";
    // Weekly days go in the fifth field as numbers, Monday being 1, so mon,thu gives "1,4". Day of
    // month and month stay "*".
    QTest::newRow("weekly") << "weekly mon,thu 21:05"
                            << "/usr/bin/zqbackup"
                            << "/srv/scripts"
                            << "# zqbackup schedule 828f992b7e2fe1c3: weekly mon,thu 21:05 in /srv/scripts\n"
                               "5 21 * * 1,4 '/usr/bin/zqbackup' --backup --scheduled "
                               "--folder '/srv/scripts'\n";
    // Sunday is written as 0 and comes after Saturday, in week order, so "sat,sun" gives "6,0".
    QTest::newRow("Sunday is 0")
        << "weekly sat,sun 00:00"
        << "/usr/bin/zqbackup"
        << "/srv/scripts"
        << "# zqbackup schedule 828f992b7e2fe1c3: weekly sat,sun 00:00 in /srv/scripts\n"
           "0 0 * * 6,0 '/usr/bin/zqbackup' --backup --scheduled "
           "--folder '/srv/scripts'\n";
    // Inside single quotes a single quote is written as '\'' (close, escaped quote, open again).
    // "%" becomes "\%" because cron cuts the command at a bare "%". $, backticks, double quotes
    // and ";&|" stay literal in the quotes, and the mark comment keeps "%" and "'" raw.
    QTest::newRow("single quotes, % and what the shell reads specially")
        << "daily 23:59"
        << "/opt/100% sure/zq'backup"
        << "/srv/it's 50% $HOME `x` \"y\" ;&|"
        << QStringLiteral("# zqbackup schedule %1: daily 23:59 in /srv/it's 50% $HOME `x` \"y\" ;&|\n"
                          "59 23 * * * '/opt/100\\% sure/zq'\\''backup' "
                          "--backup --scheduled --folder '/srv/it'\\''s 50\\% $HOME `x` \"y\" ;&|'\n")
               .arg(scheduleFolderId("/srv/it's 50% $HOME `x` \"y\" ;&|"));
}

void tst_schedule::crontabEntryHasTheTimeFieldsAndAQuotedCommand()
{
    QFETCH(QString, schedule);
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, entry);

    QCOMPARE(crontabEntry(scheduleOf(schedule), program, folder), entry);
}

void tst_schedule::crontabEditsTouchOnlyTheFoldersEntry_data()
{
    QTest::addColumn<QString>("before");
    // An empty schedule means the folder's entry is taken out instead of set.
    QTest::addColumn<QString>("schedule"); // empty: the entry is taken out
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("after");

    const QString program = "/usr/bin/zqbackup";
    const QString a = "/srv/scripts";
    const QString b = "/srv/scripts 2";
    // Builds entries with the real crontabEntry, so the tables test how edits place entries and
    // not how an entry is written.
    const auto entry = [&](const char *schedule, const QString &folder) {
        return crontabEntry(scheduleOf(schedule), program, folder);
    };
    // The operator's own lines: a comment, a variable setting and a job. Every edit must leave
    // them as they are.
    const QString others =
        "# m h dom mon dow command\nMAILTO=op@example.com\n0 4 * * * /usr/local/bin/tidy\n";

    QTest::newRow("set in an empty crontab") << ""
                                             << "daily 02:30" << a << entry("daily 02:30", a);
    QTest::newRow("set after the other lines")
        << others << "daily 02:30" << a << others + entry("daily 02:30", a);
    // A crontab whose last line has no line end gets one before the new entry is added, so the two
    // lines do not run together.
    QTest::newRow("set after a last line without a line end")
        << "0 4 * * * /usr/local/bin/tidy"
        << "daily 02:30" << a << "0 4 * * * /usr/local/bin/tidy\n" + entry("daily 02:30", a);
    // A replaced entry stays where the old one was, ahead of the next folder's entry and the
    // trailing comment, and is not moved to the end.
    QTest::newRow("replace in its place, the next folder's entry kept")
        << others + entry("daily 02:30", a) + entry("daily 01:00", b) + "# the end\n"
        << "weekly mon,thu 21:05" << a
        << others + entry("weekly mon,thu 21:05", a) + entry("daily 01:00", b) + "# the end\n";
    QTest::newRow("replace the second of two folders side by side")
        << entry("daily 02:30", a) + entry("daily 01:00", b) << "weekly sun 03:00" << b
        << entry("daily 02:30", a) + entry("weekly sun 03:00", b);
    // Two entries of the same folder left by hand become one: the new entry takes the first's
    // place, and the second is dropped.
    QTest::newRow("replace one left twice by hand keeps one")
        << entry("daily 02:30", a) + others + entry("daily 03:30", a) << "daily 04:00" << a
        << entry("daily 04:00", a) + others;
    // The old entry had no final line end, yet the replacement ends with one.
    QTest::newRow("replace a last entry without a line end")
        << others + entry("daily 02:30", a).chopped(1) << "daily 05:00" << a
        << others + entry("daily 05:00", a);
    // Removing keeps every line after the entry as it is, including a last line that has no line
    // end.
    QTest::newRow("remove, the lines around it and a last line without a line end kept")
        << others + entry("daily 02:30", a) + "# tidy up\n5 5 * * * /bin/echo done"
        << "" << a << others + "# tidy up\n5 5 * * * /bin/echo done";
    QTest::newRow("remove the first of two folders side by side")
        << entry("daily 02:30", a) + entry("daily 01:00", b) << "" << a << entry("daily 01:00", b);
    QTest::newRow("remove the only entry") << entry("daily 02:30", a) << "" << a << "";
    QTest::newRow("remove where there is none")
        << others + entry("daily 01:00", b) << "" << a << others + entry("daily 01:00", b);
    // When the line after a mark no longer runs this program, only the mark goes. The changed line
    // is the operator's own now and stays.
    QTest::newRow("remove a mark whose command was changed by hand, the changed line kept")
        << "# zqbackup schedule 828f992b7e2fe1c3: daily 02:30 in /srv/scripts\n30 2 * * * /bin/other\n" +
               others
        << "" << a << "30 2 * * * /bin/other\n" + others;
    // Found by what it runs: one schedule per folder, even once its mark is gone.
    const QString markless = "30 2 * * * '/usr/bin/zqbackup' --backup --scheduled --folder "
                             "'/srv/scripts'\n";
    QTest::newRow("replace an entry whose mark was deleted by hand")
        << others + markless << "daily 04:00" << a << others + entry("daily 04:00", a);
    QTest::newRow("remove an entry whose mark was deleted by hand") << others + markless << "" << a << others;
    // A command line turned into a comment by hand, with its mark above it, is removed together
    // with the mark.
    QTest::newRow("remove an entry commented out by hand, with its mark")
        << others + "# zqbackup schedule 828f992b7e2fe1c3: daily 02:30 in /srv/scripts\n#" + markless << ""
        << a << others;
    // This folder's path ends in "/srv/scripts", yet its entry is kept, so an entry is matched on
    // the whole folder and not on how the path ends.
    QTest::newRow("an entry of another folder that ends alike is kept")
        << entry("daily 01:00", "/srv/x/srv/scripts") << "" << a
        << entry("daily 01:00", "/srv/x/srv/scripts");
    // A carriage return and letters beyond ASCII in the other lines survive the removal unchanged.
    QTest::newRow("carriage returns and bytes of other lines kept")
        << "0 4 * * * /usr/local/bin/tidy\r\n# \xC3\xA9t\xC3\xA9\n" + entry("daily 02:30", a) << "" << a
        << "0 4 * * * /usr/local/bin/tidy\r\n# \xC3\xA9t\xC3\xA9\n";
    const QString odd = "/srv/it's 50%";
    QTest::newRow("set and replace a folder with ' and %")
        << entry("daily 02:30", odd) + others << "daily 06:00" << odd << entry("daily 06:00", odd) + others;
}

void tst_schedule::crontabEditsTouchOnlyTheFoldersEntry()
{
    QFETCH(QString, before);
    QFETCH(QString, schedule);
    QFETCH(QString, folder);
    QFETCH(QString, after);

    // The program is the same for every row, so only the schedule and the folder decide the edit.
    const QString edited = schedule.isEmpty()
                               ? crontabWithoutEntry(before, folder)
                               : crontabWithEntry(before, scheduleOf(schedule), "/usr/bin/zqbackup", folder);
    QCOMPARE(edited, after);
}

void tst_schedule::crontabEntryIsReadFromTheFieldsCronGoesBy_data()
{
    QTest::addColumn<QString>("crontab");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("problem");

    const QString a = "/srv/scripts";
    const auto entry = [&](const char *schedule, const QString &folder) {
        return crontabEntry(scheduleOf(schedule), "/usr/bin/zqbackup", folder);
    };
    // The command part of an entry for /srv/scripts, as crontabEntry writes it. The rows put their
    // own time fields before it.
    const QString tail = " '/usr/bin/zqbackup' --backup --scheduled --folder '/srv/scripts'\n";
    const QString mark = "# zqbackup schedule 828f992b7e2fe1c3: daily 02:30 in /srv/scripts\n";

    // The MAILTO line is skipped over; the entry after it is found and read.
    QTest::newRow("daily") << "MAILTO=\"\"\n" + entry("daily 02:30", a) << true << "daily 02:30"
                           << "";
    QTest::newRow("weekly") << entry("weekly mon,thu,sun 21:05", a) << true << "weekly mon,thu,sun 21:05"
                            << "";
    // Another folder's entry is not this folder's schedule: nothing is found, and there is no
    // problem either.
    QTest::newRow("another folder's only") << entry("daily 02:30", "/srv/scripts 2") << false << ""
                                           << "";
    // The mark says 02:30 but the fields say 3:45. The fields are what cron obeys, so the read
    // gives daily 03:45 with no problem.
    QTest::newRow("time changed by hand: cron's fields count")
        << mark + "45 3 * * *" + tail << true << "daily 03:45"
        << "";
    // cron also takes 7 for Sunday, and tabs between the fields. "7,1" reads as Monday and Sunday
    // and is given back in week order.
    QTest::newRow("7 for Sunday, tabs between the fields")
        << mark + "0\t6\t*\t*\t7,1" + tail << true << "weekly mon,sun 06:00"
        << "";
    // A range is a time cron understands but that is neither daily nor weekly. The entry counts as
    // found, but it has no schedule and the problem quotes its fields.
    QTest::newRow("a range written by hand") << mark + "0 6 * * 1-5" + tail << true << ""
                                             << "the crontab entry was changed by hand: its time fields \"0 "
                                                "6 * * 1-5\" are not a daily or weekly time";
    QTest::newRow("a day of the month written by hand")
        << mark + "0 6 1 * *" + tail << true << ""
        << "the crontab entry was changed by hand: its time fields \"0 6 1 * *\" are not a daily or weekly "
           "time";
    // A mark with no command under it: not found, but the problem says so instead of staying
    // silent.
    QTest::newRow("the mark without its line") << mark << false << ""
                                               << "the crontab notes a schedule of this folder, but the line "
                                                  "that would run it is missing or was changed "
                                                  "by hand";
    // Found by what it runs when its mark was deleted by hand.
    QTest::newRow("the line without its mark") << "MAILTO=\"\"\n30 2 * * *" + tail << true << "daily 02:30"
                                               << "";
    // A commented-out command is not found, and the problem says it is commented out.
    QTest::newRow("the line commented out by hand") << mark + "#30 2 * * *" + tail << false << ""
                                                    << "the crontab's line that runs them is commented out";
}

void tst_schedule::crontabEntryIsReadFromTheFieldsCronGoesBy()
{
    QFETCH(QString, crontab);
    QFETCH(bool, found);
    QFETCH(QString, schedule);
    QFETCH(QString, problem);

    // Every row is read for /srv/scripts, the folder that the mark and the tail name.
    const CrontabRead read = readCrontabEntry(crontab, "/srv/scripts");
    QCOMPARE(read.found, found);
    QCOMPARE(read.schedule ? scheduleText(*read.schedule) : QString(), schedule);
    QCOMPARE(read.problem, problem);
}

void tst_schedule::crontabRefusesABackslash()
{
    // Neither path holds a backslash, so there is no problem. The two messages below differ only
    // in naming the folder or the program.
    QCOMPARE(crontabPathProblem("/usr/bin/zqbackup", "/srv/scripts"), QString());
    QCOMPARE(
        crontabPathProblem("/usr/bin/zqbackup", "/srv/a\\b"),
        "The folder \"/srv/a\\b\" holds a backslash, which versions of cron read differently, so a crontab "
        "entry could run another file; choose a folder whose path has none.");
    QCOMPARE(
        crontabPathProblem("/opt\\zqbackup", "/srv/scripts"),
        "The program \"/opt\\zqbackup\" holds a backslash, which versions of cron read differently, so a "
        "crontab entry could run another file; choose a program whose path has none.");
}

void tst_schedule::oneFolderHasOneScheduleWhicheverPathOrSchedulerKeepsIt()
{
    // Runs only where the machine's own choice is cron, since it goes through the default
    // Scheduler.
    if (Scheduler::nativeKind() != SchedulerKind::Cron)
        QSKIP("the system's own choice is tried where it is the crontab");
    const CrontabKeeper keeper;
    // If the operator's crontab cannot be saved, the test stops here, before changing anything.
    QVERIFY2(keeper.known(), qPrintable(keeper.problem()));
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString program = temporary.filePath("bin/zqbackup");
    writeProgram(program, "#!/bin/sh\nexit 0\n");
    const QString folder = temporary.filePath("scripts");
    QVERIFY(QDir().mkpath(folder));
    // A symbolic link to the folder, to set the schedule through another spelling of its path.
    QVERIFY(QFile::link(folder, temporary.filePath("link")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temporary.filePath("config")));
    // The guard clears XDG_CONFIG_HOME on every way out of the slot, including a failed check that
    // returns early.
    const auto unsetConfig = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });

    // Through a link and through "..", the same folder and the same entry.
    const Scheduler native;
    // Set through the link, then read through "link/../scripts": both name the same folder, so
    // current() finds the entry.
    QCOMPARE(native.set(scheduleOf("daily 02:30"), program, temporary.filePath("link")).problem, QString());
    QCOMPARE(native.current(temporary.filePath("link/../scripts")).schedule, scheduleOf("daily 02:30"));
    QCOMPARE(native.set(scheduleOf("daily 03:00"), program, folder).problem, QString());
    // Setting it again through the real path replaced the entry instead of adding one: the crontab
    // holds "--folder" once.
    QCOMPARE(crontabNow().count("--folder"), 1);

    // A timer left by a session in which the user's systemd manager answered is the folder's schedule
    // too: shown, and taken away with it.
    QCOMPARE(native.remove(folder).problem, QString());
    // Writes a timer where the systemd backend keeps them, under the XDG_CONFIG_HOME of the
    // temporary folder, as a session with a user manager would have left it.
    const QString units = temporary.filePath("config/systemd/user");
    QVERIFY(QDir().mkpath(units));
    QFile timer(units + '/' + systemdUnitName(scheduleFolderId(folder)) + ".timer");
    QVERIFY(timer.open(QIODevice::WriteOnly));
    timer.write(systemdTimerText(scheduleOf("weekly sun 04:00"), folder, scheduleFolderId(folder)).toUtf8());
    timer.close();
    // The cron scheduler shows that timer as the folder's schedule too, and its report names
    // systemd.
    const ScheduleOutcome shown = native.current(folder);
    QCOMPARE(shown.schedule, scheduleOf("weekly sun 04:00"));
    QVERIFY2(shown.report.contains("systemd"), qPrintable(shown.report));
    // Without a manager it cannot be switched off, and the answer says so rather than nothing.
    const ScheduleOutcome removed = native.remove(folder);
    const QString timerName = systemdUnitName(scheduleFolderId(folder)) + ".timer";
    QVERIFY2(removed.problem.contains("could not be removed") && removed.problem.contains(timerName),
             qPrintable(removed.report + removed.problem));
}

void tst_schedule::realCrontabThatIsNotTextIsLeftAsItIs()
{
#ifdef Q_OS_WIN
    QSKIP("no cron on Windows");
#endif
    if (QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty())
        QSKIP("crontab is not installed (Debian package cron)");
    const CrontabKeeper keeper;
    QVERIFY2(keeper.known(), qPrintable(keeper.problem()));
    QTemporaryDir folder;
    // Latin-1 bytes in the operator's own lines: rewritten as text they would become U+FFFD.
    const QByteArray own("# caf\xE9\n0 0 1 1 * /bin/true \xE9t\xE9\n");
    // "crontab -" installs the crontab from standard input, here the raw bytes with no decoding.
    QCOMPARE(run("crontab", {"-"}, own).exitCode, 0);
    const Scheduler cron(SchedulerKind::Cron);
    const QString refusal = "the crontab holds bytes that are not valid UTF-8 text, which rewriting it would "
                            "change; it is left as it is (crontab -e shows them)";
    // The test binary serves as the program, because it surely exists and can be run.
    const ScheduleOutcome set =
        cron.set(scheduleOf("daily 02:30"), QCoreApplication::applicationFilePath(), folder.path());
    // set() and remove() both refuse with the same words, because either would rewrite the whole
    // crontab as text.
    QVERIFY2(set.problem.contains(refusal), qPrintable(set.problem));
    const ScheduleOutcome removed = cron.remove(folder.path());
    QVERIFY2(removed.problem.contains(refusal), qPrintable(removed.problem));
    // Compared as bytes: decoding both sides as text would hide a change to the invalid bytes.
    QCOMPARE(run("crontab", {"-l"}).bytes, own);
}

void tst_schedule::realCrontabRoundTripKeepsTheOperatorsOtherEntries()
{
#ifdef Q_OS_WIN
    QSKIP("no cron on Windows");
#endif
    if (QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty())
        QSKIP("crontab is not installed (Debian package cron)");
    const CrontabKeeper keeper;
    QVERIFY2(keeper.known(),
             qPrintable("the operator's crontab cannot be read, so it could not be put back: " +
                        keeper.problem()));

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    // Blanks, "%" and single quotes in the program's path. The script writes its physical working
    // folder and then each argument, one per line, to the file named by ZQ_SCHEDULED_RUN.
    const QString program = temporary.filePath("bin 100% 'odd'/zqbackup");
    writeProgram(program,
                 "#!/bin/sh\n{ pwd -P; for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; } "
                 ">\"$ZQ_SCHEDULED_RUN\"\n");
    // The folder holds "%", a blank and a single quote, so the entry needs both the '\'' form and
    // "\%".
    const QString folder = temporary.filePath("scripts 50% it's");
    const QString other = temporary.filePath("other scripts");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(other));

    // The operator's own lines, which no step may change. The entry runs once a year and no cron
    // daemon is needed here.
    const QString own = "# the operator's own\nMAILTO=\"\"\n0 0 1 1 * /bin/true yearly\n";
    QCOMPARE(run("crontab", {"-"}, own.toUtf8()).exitCode, 0);
    // Reading the crontab back shows it was installed exactly as given before any step of the
    // scheduler runs.
    QCOMPARE(crontabNow(), own);

    const Scheduler cron(SchedulerKind::Cron);
    const QString id = scheduleFolderId(folder);
    // Said where no cron daemon runs (as on a machine without the daemon started, this one perhaps).
    const QString daemon =
        cronDaemonRuns() ? QString()
                         : " No cron daemon runs on this machine now: the entry runs only once one does.";
    // Nor does it say that the backups now run then.
    const QString setTo = cronDaemonRuns() ? "now run" : "are set to run";
    const QString runs = cronDaemonRuns() ? "run" : "are set to run";
    // Another folder's entry goes in first, so the entry under test must be appended after it and
    // leave it alone.
    ScheduleOutcome outcome = cron.set(scheduleOf("daily 01:00"), program, other);
    QVERIFY2(outcome.problem.isEmpty(), qPrintable(outcome.problem));
    outcome = cron.set(scheduleOf("daily 02:30"), program, folder);
    qInfo("%s", qPrintable(outcome.report));
    QVERIFY2(outcome.problem.isEmpty(), qPrintable(outcome.problem));
    QCOMPARE(outcome.report,
             QStringLiteral("Backups of %1 %2 daily at 02:30 (entry zqbackup %3 of the crontab).")
                     .arg(folder, setTo, id) +
                 daemon);
    const QString otherEntry = crontabEntry(scheduleOf("daily 01:00"), program, other);
    // The new entry is appended at the end: the operator's lines, then the other folder's entry,
    // then this one.
    QCOMPARE(crontabNow(), own + otherEntry + crontabEntry(scheduleOf("daily 02:30"), program, folder));

    outcome = cron.current(folder);
    qInfo("%s", qPrintable(outcome.report));
    QCOMPARE(outcome.problem, QString());
    QVERIFY(outcome.schedule == scheduleOf("daily 02:30"));
    QCOMPARE(outcome.report,
             QStringLiteral("Backups of %1 %2 daily at 02:30 (entry zqbackup %3 of the crontab).")
                     .arg(folder, runs, id) +
                 daemon);

    outcome = cron.set(scheduleOf("weekly mon,thu 21:05"), program, folder);
    QVERIFY2(outcome.problem.isEmpty(), qPrintable(outcome.problem));
    const QString crontab = crontabNow();
    qInfo("crontab -l:\n%s", qPrintable(crontab));
    // The weekly entry replaced the daily one in the same place, after the other folder's entry.
    QCOMPARE(crontab, own + otherEntry + crontabEntry(scheduleOf("weekly mon,thu 21:05"), program, folder));
    outcome = cron.current(folder);
    QVERIFY(outcome.schedule == scheduleOf("weekly mon,thu 21:05"));
    QCOMPARE(outcome.report,
             QStringLiteral(
                 "Backups of %1 %2 every Monday and Thursday at 21:05 (entry zqbackup %3 of the crontab).")
                     .arg(folder, runs, id) +
                 daemon);

    // The entry's command, as cron hands it to /bin/sh, runs the program with the folder given whole,
    // from wherever cron starts it: the program enters the folder itself, so that one that is gone ends
    // no entry before the program can say so.
    const QString line = crontab.split('\n').at(own.count('\n') + 3);
    QVERIFY2(line.startsWith("5 21 * * 1,4 "), qPrintable(line));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString record = temporary.filePath("scheduled run");
    environment.insert("ZQ_SCHEDULED_RUN", record);
    // The command runs in /bin/sh from the temporary folder, not from the scripts folder, with
    // ZQ_SCHEDULED_RUN telling the script where to write.
    const Run ran = run("/bin/sh", {"-c", cronShellCommand(line)}, {}, environment, temporary.path());
    QVERIFY2(ran.finished && ran.exitCode == 0, qPrintable(ran.errors));
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // The first line is the folder the command started in. It is compared with the canonical path
    // because "pwd -P" resolves links. SkipEmptyParts drops the empty piece after the last line
    // end, and the folder must come back as one whole argument.
    QCOMPARE(
        QString::fromUtf8(recorded.readAll()).split('\n', Qt::SkipEmptyParts),
        QStringList({QDir(temporary.path()).canonicalPath(), "--backup", "--scheduled", "--folder", folder}));

    outcome = cron.remove(folder);
    qInfo("%s", qPrintable(outcome.report));
    QVERIFY2(outcome.problem.isEmpty(), qPrintable(outcome.problem));
    QCOMPARE(
        outcome.report,
        QStringLiteral("Backups of %1 are no longer scheduled (entry zqbackup %2 of the crontab removed).")
            .arg(folder, id));
    // Only this folder's entry was taken out. The operator's lines and the other folder's entry
    // are left exactly as before.
    QCOMPARE(crontabNow(), own + otherEntry);
    outcome = cron.current(folder);
    QCOMPARE(outcome.problem, QString());
    QVERIFY(!outcome.schedule);
    QCOMPARE(outcome.report, QStringLiteral("No backups of %1 are scheduled.").arg(folder));
    // Removing a schedule that is not there is not a problem, and the report says that nothing
    // changed.
    outcome = cron.remove(folder);
    QCOMPARE(outcome.problem, QString());
    QCOMPARE(outcome.report,
             QStringLiteral("No backups of %1 were scheduled; nothing was changed.").arg(folder));

    QCOMPARE(cron.remove(other).problem, QString());
    // With the other folder's entry removed too, the crontab is back to the operator's own lines,
    // byte for byte.
    QCOMPARE(crontabNow(), own);
}

// ---- Windows ----

void tst_schedule::windowsArgumentsSplitAsCommandLineToArgvWSplitsThem_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("arguments");

    // The examples of Microsoft's "Parsing C command-line arguments".
    QTest::newRow("quoted blanks") << R"("a b c" d e)" << QStringList{"a b c", "d", "e"};
    // Inside quotes, \" is a literal quote. A lone backslash before the closing quote would escape
    // it, so "\\" gives a single backslash.
    QTest::newRow("escaped quote, lone backslash") << R"("ab\"c" "\\" d)" << QStringList{"ab\"c", "\\", "d"};
    // Backslashes not followed by a quote stay as they are. Quotes in the middle of a word only
    // switch blanks off, so d"e f"g becomes one argument, "de fg".
    QTest::newRow("backslashes without a quote")
        << R"(a\\\b d"e f"g h)" << QStringList{R"(a\\\b)", "de fg", "h"};
    // An odd count before a quote: half the backslashes, rounded down, then a literal quote. Three
    // become one backslash and a quote.
    QTest::newRow("odd backslashes before a quote") << R"(a\\\"b c d)" << QStringList{R"(a\"b)", "c", "d"};
    // An even count before a quote: half the backslashes, and the quote opens quoting. Four become
    // two, and "b c" joins the argument.
    QTest::newRow("even backslashes before a quote")
        << R"(a\\\\"b c" d e)" << QStringList{R"(a\\b c)", "d", "e"};
    QTest::newRow("doubled quote within quotes") << R"("a""b" c)" << QStringList{"a\"b", "c"};
    // "" gives an empty argument. A tab separates arguments like a blank, and blanks at the end
    // add no argument.
    QTest::newRow("empty argument, tabs") << "\"\"\tx  " << QStringList{"", "x"};
}

void tst_schedule::windowsArgumentsSplitAsCommandLineToArgvWSplitsThem()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, arguments);

    QCOMPARE(windowsSplitArguments(commandLine), arguments);
}

void tst_schedule::windowsQuotingGivesEachArgumentBackWhole_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("plain") << R"(C:\Users\op)"
                           << R"("C:\Users\op")";
    // Every argument is quoted. Backslashes right before the closing quote are doubled, so "D:\"
    // becomes "D:\\" in quotes and the quote still ends the argument.
    QTest::newRow("drive root") << R"(D:\)"
                                << R"("D:\\")";
    // The leading "\\" of a share stays single, since no quote follows it. Only the trailing
    // backslash, which is followed by the closing quote, is doubled.
    QTest::newRow("share") << R"(\\fileserver\backups\)"
                           << R"("\\fileserver\backups\\")";
    // Two backslashes before a quote become four, and the quote becomes \", giving "a\\\\\"b"
    // inside the outer quotes.
    QTest::newRow("quote after backslashes") << R"(a\\"b)"
                                             << R"("a\\\\\"b")";
    // cmd's special characters are left alone inside the quotes; this quoting is for the argument
    // splitter only.
    QTest::newRow("blanks and what cmd reads specially") << "R&D (x86) ^,;= %x% !y!"
                                                         << "\"R&D (x86) ^,;= %x% !y!\"";
    QTest::newRow("empty") << ""
                           << "\"\"";
}

void tst_schedule::windowsQuotingGivesEachArgumentBackWhole()
{
    QFETCH(QString, argument);
    QFETCH(QString, quoted);

    QCOMPARE(windowsQuoteArgument(argument), quoted);
    // A second argument follows the quoted one, so a wrongly escaped closing quote would pull "
    // next" into the argument and the comparison would fail.
    QCOMPARE(windowsSplitArguments(quoted + " next"), QStringList({argument, "next"}));
}

void tst_schedule::schtasksCreateCommandLineIsFullyDetermined_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("taskRun");
    // taskRun is the command line the task will run. nativeArguments is schtasks's whole command
    // line, in which that line is quoted again as the /TR value.
    QTest::addColumn<QString>("nativeArguments");

    const QString program = R"(C:\Program Files (x86)\Zelquin\zqbackup.exe)";
    QTest::newRow("daily, blanks in the folder")
        << "daily 02:30" << program << R"(C:\Users\op\Backup Scripts)"
        << R"("C:\Program Files (x86)\Zelquin\zqbackup.exe" --backup --scheduled --folder "C:\Users\op\Backup Scripts")"
        << R"(/Create /F /TN "Zelquin-Backup\0123456789abcdef" /SC DAILY /ST 02:30 /TR "\"C:\Program Files (x86)\Zelquin\zqbackup.exe\" --backup --scheduled --folder \"C:\Users\op\Backup Scripts\"")";
    // "D:\" is "D:\\" in the task's line. As the /TR value it is quoted once more: the two
    // backslashes before the quote become four, then \" follows for the quote itself, then the
    // closing quote. Backslashes in "C:\Program" stay single, since no quote follows them.
    QTest::newRow("weekly, drive root: the backslash before the quote doubled at each level")
        << "weekly thu,mon 21:05" << program << R"(D:\)"
        << R"("C:\Program Files (x86)\Zelquin\zqbackup.exe" --backup --scheduled --folder "D:\\")"
        << R"(/Create /F /TN "Zelquin-Backup\0123456789abcdef" /SC WEEKLY /D MON,THU /ST 21:05 /TR "\"C:\Program Files (x86)\Zelquin\zqbackup.exe\" --backup --scheduled --folder \"D:\\\\\"")";
    QTest::newRow("& ( ) ^ , ; = ! and letters beyond ASCII")
        << "weekly sun 07:00"
        << R"(E:\Tools\zqbackup.exe)" << QString::fromUtf8(R"(E:\R&D (x86) ^,;= !x! Résumé)")
        << QString::fromUtf8(
               R"("E:\Tools\zqbackup.exe" --backup --scheduled --folder "E:\R&D (x86) ^,;= !x! Résumé")")
        << QString::fromUtf8(
               R"(/Create /F /TN "Zelquin-Backup\0123456789abcdef" /SC WEEKLY /D SUN /ST 07:00 /TR "\"E:\Tools\zqbackup.exe\" --backup --scheduled --folder \"E:\R&D (x86) ^,;= !x! Résumé\"")");
    // Forward slashes become backslashes in both the program and the folder, so "//fileserver/..."
    // turns into the share "\\fileserver\...".
    QTest::newRow("share, forward slashes made backslashes")
        << "daily 00:00"
        << "C:/Zelquin/zqbackup.exe"
        << "//fileserver/backups/scripts"
        << R"("C:\Zelquin\zqbackup.exe" --backup --scheduled --folder "\\fileserver\backups\scripts")"
        << R"(/Create /F /TN "Zelquin-Backup\0123456789abcdef" /SC DAILY /ST 00:00 /TR "\"C:\Zelquin\zqbackup.exe\" --backup --scheduled --folder \"\\fileserver\backups\scripts\"")";
    // 19 characters of quoted program, 31 of options, the folder's 209 and its two quotes.
    const QString longest = R"(D:\)" + QString(206, 'x');
    // The longest folder that fits. One more character, as in the first row of the refusal table,
    // makes 262.
    QTest::newRow("261 characters, the most Windows takes")
        << "daily 02:30"
        << R"(C:\Z\zqbackup.exe)" << longest
        << R"("C:\Z\zqbackup.exe" --backup --scheduled --folder ")" + longest + '"'
        << R"(/Create /F /TN "Zelquin-Backup\0123456789abcdef" /SC DAILY /ST 02:30 /TR "\"C:\Z\zqbackup.exe\" --backup --scheduled --folder \")" +
               longest + R"(\"")";
}

void tst_schedule::schtasksCreateCommandLineIsFullyDetermined()
{
    QFETCH(QString, schedule);
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, taskRun);
    QFETCH(QString, nativeArguments);

    const WindowsTaskRun run = windowsTaskRun(program, folder);
    QCOMPARE(run.problem, QString());
    QCOMPARE(run.commandLine, taskRun);
    QVERIFY(run.commandLine.size() <= 261);
    // The schtasks path is built under the given Windows folder, and all of schtasks's arguments
    // travel as one prepared string, with the argument list left empty. The expected text is
    // therefore the complete command line.
    const SystemCommand create = schtasksCreate(schtasksProgram("C:\\Windows"), scheduleOf(schedule),
                                                "Zelquin-Backup\\0123456789abcdef", run.commandLine);
    QCOMPARE(create.program, "C:\\Windows\\System32\\schtasks.exe");
    QCOMPARE(create.arguments, QStringList());
    QCOMPARE(create.nativeArguments, nativeArguments);

    // What schtasks.exe gets as its /TR, and what the program gets from the task's command line.
    const QStringList schtasksArguments = windowsSplitArguments(create.nativeArguments);
    // If /TR were missing, indexOf would give -1 and value(0) would be "/Create", so the
    // comparison fails instead of reading out of range.
    QCOMPARE(schtasksArguments.value(schtasksArguments.indexOf("/TR") + 1), taskRun);
    // Split again, the task's line gives back the program and four arguments, with the folder
    // whole and slashes made backslashes.
    QCOMPARE(windowsSplitArguments(taskRun),
             QStringList({QString(program).replace('/', '\\'), "--backup", "--scheduled", "--folder",
                          QString(folder).replace('/', '\\')}));
}

void tst_schedule::taskCommandLineThatWindowsCannotTakeIsRefused_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("problem");

    QTest::newRow("262 characters")
        << R"(C:\Z\zqbackup.exe)"
        << R"(D:\)" + QString(207, 'x')
        << "The scheduled task's command line would be 262 characters long, and Windows "
           "takes at most 261; move the program or the scripts folder to a shorter path.";
    QTest::newRow("the doubled backslash counts")
        << R"(C:\Z\zqbackup.exe)"
        << R"(D:\)" + QString(205, 'x') + '\\'
        << "The scheduled task's command line would be 262 characters "
           "long, and Windows takes at most 261; move the program or the "
           "scripts folder to a shorter path.";
    // Any "%" in the folder is refused, whether or not it pairs with another.
    QTest::newRow("% in the folder")
        << R"(C:\Z\zqbackup.exe)"
        << R"(D:\100%x%)"
        << R"(The folder "D:\100%x%" holds a "%", which the Task Scheduler would read as the start of a variable's name; choose a folder whose path has none.)";
    QTest::newRow("quote in the program")
        << R"(C:\Z\zq"backup.exe)"
        << R"(D:\)"
        << R"(The program "C:\Z\zq"backup.exe" holds a double quote, which no Windows command line can pass on.)";
}

void tst_schedule::taskCommandLineThatWindowsCannotTakeIsRefused()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, problem);

    const WindowsTaskRun run = windowsTaskRun(program, folder);
    QCOMPARE(run.problem, problem);
    // A refused task gives no command line at all, not a partial one.
    QCOMPARE(run.commandLine, QString());
}

void tst_schedule::schtasksDeleteAndQueryNameTheTask()
{
    // A forward-slash Windows folder still gives a backslash path to schtasks.exe under System32.
    const QString schtasks = schtasksProgram("C:/Windows");
    QCOMPARE(schtasks, "C:\\Windows\\System32\\schtasks.exe");
    // The id becomes a task in a fixed task folder, so each scripts folder has its own task name.
    const QString name = windowsTaskName("0123456789abcdef");
    QCOMPARE(name, "Zelquin-Backup\\0123456789abcdef");
    const SystemCommand remove = schtasksDelete(schtasks, name);
    QCOMPARE(remove.program, schtasks);
    // /F lets the delete go ahead without asking, and /XML asks the query for the task's XML,
    // which readWindowsTaskXml reads.
    QCOMPARE(remove.nativeArguments, R"(/Delete /F /TN "Zelquin-Backup\0123456789abcdef")");
    const SystemCommand query = schtasksQuery(schtasks, name);
    QCOMPARE(query.program, schtasks);
    QCOMPARE(query.nativeArguments, R"(/Query /TN "Zelquin-Backup\0123456789abcdef" /XML)");
}

void tst_schedule::scheduledTaskIsReadFromWhatSchtasksReports_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("problem");

    // The folder argument as the task holds it. "D:\\" reads back as "D:\" under the splitting
    // rules above.
    const QString arguments = R"(--backup --scheduled --folder "D:\\")";
    const QString changed =
        "the task was changed by hand: its trigger is not once a day or once a week at a time";
    QTest::newRow("weekly, drive root")
        << taskXml(weeklyTrigger, "true", windowsProgram, arguments) << "weekly mon,thu 21:05"
        << R"(D:\)" << true << "";
    QTest::newRow("daily, folder with blanks and &")
        << taskXml(dailyTrigger, "true", windowsProgram,
                   R"(--backup --scheduled --folder "E:\R&D (x86)\scripts")")
        << "daily 02:30"
        << R"(E:\R&D (x86)\scripts)" << true << "";
    // The task's Settings Enabled=false: the schedule and folder are still read, and only enabled
    // is false.
    QTest::newRow("switched off") << taskXml(dailyTrigger, "false", windowsProgram, arguments)
                                  << "daily 02:30"
                                  << R"(D:\)" << false << "";
    // A trigger switched off also makes the task count as off, with the schedule still read.
    QTest::newRow("trigger switched off")
        << taskXml(QString(dailyTrigger).replace("<Enabled>true", "<Enabled>false"), "true", windowsProgram,
                   arguments)
        << "daily 02:30"
        << R"(D:\)" << false << "";
    // A daily trigger that fires every other day is not a schedule this program writes: it gets no
    // schedule, while the folder and enabled are still read.
    QTest::newRow("every other day, set by hand")
        << taskXml(QString(dailyTrigger).replace("<DaysInterval>1", "<DaysInterval>2"), "true",
                   windowsProgram, arguments)
        << ""
        << R"(D:\)" << true << changed;
    QTest::newRow("second trigger added by hand")
        << taskXml(dailyTrigger + weeklyTrigger, "true", windowsProgram, arguments) << ""
        << R"(D:\)" << true << changed;
    // A task that runs another program gives no folder, with enabled still true.
    QTest::newRow("another program's task")
        << taskXml(dailyTrigger, "true", R"(C:\Windows\notepad.exe)", "") << ""
        << "" << true << "the task does not run this program's scheduled backup";
    // Text that is not XML gets the XML reader's message after the colon, and enabled is false.
    QTest::newRow("not XML") << "ERROR: Access is denied."
                             << ""
                             << "" << false
                             << "what schtasks reported is not a task's XML: Start tag expected.";
}

void tst_schedule::scheduledTaskIsReadFromWhatSchtasksReports()
{
    QFETCH(QString, xml);
    QFETCH(QString, schedule);
    QFETCH(QString, folder);
    QFETCH(bool, enabled);
    QFETCH(QString, problem);

    const WindowsTaskRead read = readWindowsTaskXml(xml);
    QCOMPARE(read.problem, problem);
    QCOMPARE(read.schedule ? scheduleText(*read.schedule) : QString(), schedule);
    QCOMPARE(read.folder, folder);
    QCOMPARE(read.enabled, enabled);
}

// ---- launchd ----

void tst_schedule::launchdPlistHoldsTheAgentAsLaunchdReadsIt_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("calendar");

    // A daily schedule is one dictionary of Hour and Minute with no Weekday and no array around
    // it.
    const QStringList daily{
        "key=StartCalendarInterval", "dict", "key=Hour", "integer=2", "key=Minute", "integer=30", "/dict"};
    QTest::newRow("daily") << "daily 02:30"
                           << "/Applications/zqbackup.app/Contents/MacOS/zqbackup"
                           << "/Users/op/Backup Scripts" << daily;
    // A weekly schedule is an array with one dictionary for each day, in week order. Sunday is 0
    // and comes last.
    QTest::newRow("weekly, Sunday is 0") << "weekly mon,thu,sun 21:05"
                                         << "/Applications/zqbackup.app/Contents/MacOS/zqbackup"
                                         << "/Users/op/scripts"
                                         << QStringList{"key=StartCalendarInterval",
                                                        "array",
                                                        "dict",
                                                        "key=Weekday",
                                                        "integer=1",
                                                        "key=Hour",
                                                        "integer=21",
                                                        "key=Minute",
                                                        "integer=5",
                                                        "/dict",
                                                        "dict",
                                                        "key=Weekday",
                                                        "integer=4",
                                                        "key=Hour",
                                                        "integer=21",
                                                        "key=Minute",
                                                        "integer=5",
                                                        "/dict",
                                                        "dict",
                                                        "key=Weekday",
                                                        "integer=0",
                                                        "key=Hour",
                                                        "integer=21",
                                                        "key=Minute",
                                                        "integer=5",
                                                        "/dict",
                                                        "/array"};
    // Every character XML treats specially, in the program and the folder. plistTokens resolves
    // entities, so the expected tokens hold the raw strings. A "]]>" left unescaped in text would
    // itself be an XML error.
    QTest::newRow("what XML escapes, in every string") << "daily 02:30"
                                                       << "/Applications/R&D <x>/zq\"backup'"
                                                       << "/Users/op/a&b <c> ]]> \"d\" 'e' %f $g" << daily;
}

void tst_schedule::launchdPlistHoldsTheAgentAsLaunchdReadsIt()
{
    QFETCH(QString, schedule);
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QStringList, calendar);

    const QString label = launchdLabel("0123456789abcdef");
    QCOMPARE(label, "com.zelquin.zqbackup.0123456789abcdef");
    const QString plist = launchdPlist(label, scheduleOf(schedule), program, folder);
    QString error;
    const QStringList tokens = plistTokens(plist, &error);
    QCOMPARE(error, QString());
    // The order launchd gets: Label, then ProgramArguments with the program and its four
    // arguments, then the calendar entries.
    QCOMPARE(tokens, QStringList({"plist", "dict", "key=Label", "string=" + label, "key=ProgramArguments",
                                  "array", "string=" + program, "string=--backup", "string=--scheduled",
                                  "string=--folder", "string=" + folder, "/array"}) +
                         calendar + QStringList({"/dict", "/plist"}));
}

void tst_schedule::launchdPlistIsWrittenInFull()
{
    // The exact text: tabs for indentation, the plist DOCTYPE, and only "&" in the folder escaped.
    // A single weekly day still gets the array with one dictionary, unlike daily.
    QCOMPARE(launchdPlist("com.zelquin.zqbackup.0123456789abcdef", scheduleOf("weekly sat 23:59"),
                          "/Applications/zqbackup.app/Contents/MacOS/zqbackup", "/Users/op/R&D"),
             R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Label</key>
	<string>com.zelquin.zqbackup.0123456789abcdef</string>
	<key>ProgramArguments</key>
	<array>
		<string>/Applications/zqbackup.app/Contents/MacOS/zqbackup</string>
		<string>--backup</string>
		<string>--scheduled</string>
		<string>--folder</string>
		<string>/Users/op/R&amp;D</string>
	</array>
	<key>StartCalendarInterval</key>
	<array>
		<dict>
			<key>Weekday</key>
			<integer>6</integer>
			<key>Hour</key>
			<integer>23</integer>
			<key>Minute</key>
			<integer>59</integer>
		</dict>
	</array>
</dict>
</plist>
)");
}

void tst_schedule::launchdPlistGivesItsScheduleBackUnlessChangedByHand_data()
{
    QTest::addColumn<QString>("plist");
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("problem");

    const QString label = launchdLabel("0123456789abcdef");
    const QString program = "/Applications/zqbackup.app/Contents/MacOS/zqbackup";
    const QString odd = "/Users/op/a&b <c> \"d\"";
    const QString changed =
        "the agent was changed by hand: its StartCalendarInterval is not once a day or once a week at a time";
    // The generated plist is the base, and each row edits it as text the way a hand edit would.
    const QString daily = launchdPlist(label, scheduleOf("daily 02:30"), program, "/Users/op/scripts");
    QTest::newRow("daily") << daily << "daily 02:30"
                           << "/Users/op/scripts"
                           << "";
    QTest::newRow("weekly, folder with what XML escapes")
        << launchdPlist(label, scheduleOf("weekly mon,sun 06:00"), program, odd) << "weekly mon,sun 06:00"
        << odd << "";
    // A Weekday added to a daily's single dictionary makes it weekly, and launchd's 7 is read as
    // Sunday.
    QTest::newRow("7 for Sunday, one dictionary with its Weekday")
        << QString(daily).replace("<key>Hour</key>", "<key>Weekday</key><integer>7</integer><key>Hour</key>")
        << "weekly sun 02:30"
        << "/Users/op/scripts"
        << "";
    QTest::newRow("day of the month added by hand")
        << QString(daily).replace("<key>Hour</key>", "<key>Day</key><integer>1</integer><key>Hour</key>")
        << ""
        << "/Users/op/scripts" << changed;
    // Replaces only the hour, since in this plist 2 is the one integer equal to 2. An hour of 24
    // counts as changed by hand rather than as a time.
    QTest::newRow("hour out of range")
        << QString(daily).replace("<integer>2</integer>", "<integer>24</integer>") << ""
        << "/Users/op/scripts" << changed;
    // Without the "--scheduled" argument the agent is not this program's scheduled backup, and no
    // folder is given back.
    QTest::newRow("another program's agent")
        << QString(daily).replace("<string>--scheduled</string>", "") << ""
        << ""
        << "the agent does not run this program's scheduled backup";
    // Text that does not start with XML: the read reports the reader's own message.
    QTest::newRow("not XML") << "bplist00"
                             << ""
                             << ""
                             << "the agent's file is not a property list: Start tag expected.";
}

void tst_schedule::launchdPlistGivesItsScheduleBackUnlessChangedByHand()
{
    QFETCH(QString, plist);
    QFETCH(QString, schedule);
    QFETCH(QString, folder);
    QFETCH(QString, problem);

    const LaunchdRead read = readLaunchdPlist(plist);
    QCOMPARE(read.problem, problem);
    QCOMPARE(read.schedule ? scheduleText(*read.schedule) : QString(), schedule);
    QCOMPARE(read.folder, folder);
}

// ---- the scheduler ----

void tst_schedule::schedulerRefusesWhatItCannotScheduleAndTouchesNothing_data()
{
    QTest::addColumn<QString>("program"); // relative to a temporary folder, unless absolute
    QTest::addColumn<QString>("folder");
    // A folder starting with "=" is taken as written (see the folderPath line), so a relative path
    // can be tried.
    QTest::addColumn<QString>("problem"); // %1: the temporary folder

    // Path problems quote the path, as above. The "does not exist" and "cannot be run" messages
    // below name the path without quotes.
    QTest::newRow("line break in the folder") << "bin/zqbackup"
                                              << "scripts\nx"
                                              << "The folder \"%1/scripts\\nx\" holds a line break, which a "
                                                 "schedule entry cannot hold; choose a folder "
                                                 "whose path has none.";
    QTest::newRow("relative folder")
        << "bin/zqbackup"
        << "=scripts"
        << "The folder \"scripts\" is not an absolute path; the schedule runs from no "
           "particular folder, so it must name the folder in full.";
    QTest::newRow("no such program") << "bin/missing"
                                     << "scripts"
                                     << "The program %1/bin/missing is not a program file that can be run.";
    // An empty file without the execute bit counts as not runnable.
    QTest::newRow("program that is not executable")
        << "scripts/backup.bat"
        << "scripts"
        << "The program %1/scripts/backup.bat is not a program file "
           "that can be run.";
    QTest::newRow("no such folder") << "bin/zqbackup"
                                    << "gone"
                                    << "The folder %1/gone does not exist.";
    // "scripts " exists, made in the setup, so the only refusal left is systemd's check of a blank
    // at the end.
    QTest::newRow("folder the units would mangle")
        << "bin/zqbackup"
        << "scripts "
        << "The folder \"%1/scripts \" ends with a blank, which a systemd "
           "unit would drop; choose a folder whose path does not.";
}

void tst_schedule::schedulerRefusesWhatItCannotScheduleAndTouchesNothing()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX paths");
#endif
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, problem);

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    writeProgram(temporary.filePath("bin/zqbackup"), "#!/bin/sh\nexit 0\n");
    QVERIFY(QDir().mkpath(temporary.filePath("scripts")));
    // Made so that the folder with a trailing blank exists and only the unit check refuses it.
    QVERIFY(QDir().mkpath(temporary.filePath("scripts ")));
    QFile script(temporary.filePath("scripts/backup.bat"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temporary.filePath("config")));

    // QDir's filePath() returns an absolute path unchanged, so the program column could also hold
    // absolute paths.
    const QString folderPath = folder.startsWith('=') ? folder.mid(1) : temporary.filePath(folder);
    // Built with the systemd kind, so the systemd path checks run whatever the machine would
    // choose.
    const ScheduleOutcome outcome =
        Scheduler(SchedulerKind::SystemdUser)
            .set(scheduleOf("daily 02:30"), temporary.filePath(program), folderPath);
    QVERIFY(outcome.report.isEmpty());
    QVERIFY(!outcome.schedule);
    // arg() is called only where the message has a placeholder, since arg() on a text with none
    // gives a warning.
    QCOMPARE(outcome.problem, problem.contains("%1") ? problem.arg(temporary.path()) : problem);
    // The config folder was never made: each refusal comes before anything is written.
    QVERIFY(!QFileInfo::exists(temporary.filePath("config")));
    qunsetenv("XDG_CONFIG_HOME");
}

void tst_schedule::withoutASchedulerEveryCallFailsSayingSo()
{
    // The same message for all three calls: no systemd user manager that answers and no crontab.
    const QString noScheduler =
        "Backups cannot be scheduled here: this system has neither a systemd user manager "
        "that answers nor crontab.";
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString program = temporary.filePath("bin/zqbackup");
    writeProgram(program, "#!/bin/sh\nexit 0\n");
    const Scheduler none(SchedulerKind::None);
    // All three calls run as the list is built, and the loop then checks each outcome.
    for (const ScheduleOutcome &outcome : {none.set(scheduleOf("daily 02:30"), program, temporary.path()),
                                           none.remove(temporary.path()), none.current(temporary.path())}) {
        QVERIFY(outcome.report.isEmpty());
        QVERIFY(!outcome.schedule);
        QCOMPARE(outcome.problem, noScheduler);
    }
}

// Builds main() with a QCoreApplication and no GUI. The .moc include after it compiles the moc
// output for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(tst_schedule)
#include "tst_schedule.moc"
