#include "editing/scriptops.h"

#include "editing/scripttext.h"
#include "editing/scriptwriter.h"
#include "settings/scriptfolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

ScriptEdit driveFieldEdit(const DriveField &field, const QString &replacement)
{
    return [=](const QByteArray &script) { return replaceDriveField(script, field, replacement); };
}

// The three entries, and what each may hold. A script takes them into its commands, so nothing in them
// may end a name or begin a command of its own: no quotes, blanks, ; & | < > % ! ^ or slashes.
enum class Entry
{
    DriveLetter,
    HostName,
    DriveName
};

// A share name on Windows runs to 80 characters; the restore script's field grows to hold it.
constexpr qsizetype longestDriveName = networkDriveField.longestName;

// A drive letter is one of A to Z, in either case, as Windows takes it.
bool driveLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// A refused character, named so that the operator sees it: a blank shows nothing between quotes.
QString named(QChar c)
{
    if (c == QLatin1Char(' '))
        return QStringLiteral("a blank");
    if (c.isSpace())
        return QStringLiteral("a blank (U+%1)")
            .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    return QStringLiteral("\"%1\"").arg(c);
}

bool allowedIn(Entry entry, QChar c)
{
    if (c.isLetterOrNumber())
        return entry != Entry::DriveLetter || c.isLetter();
    const QString signs = entry == Entry::DriveName ? QStringLiteral(".-_$") : QStringLiteral(".-_");
    return entry != Entry::DriveLetter && signs.contains(c);
}

// Why a script cannot take what was entered, or an empty string when it can.
QString entryProblem(Entry entry, const QString &text)
{
    const QString field = entry == Entry::DriveLetter ? QStringLiteral("drive letter")
                          : entry == Entry::HostName  ? QStringLiteral("host name")
                                                      : QStringLiteral("drive name");
    const QString hint = entry == Entry::DriveLetter
                             ? QStringLiteral("type the letter of the backup drive, for example E")
                         : entry == Entry::HostName
                             ? QStringLiteral("type the name of the computer that holds the backup drive")
                             : QStringLiteral("type the name of the backup drive on that computer");
    if (text.isEmpty())
        return QStringLiteral("The %1 is empty: %2, then click Save.").arg(field, hint);
    // A line break written into a batch file would be run as a command of its own.
    if (holdsControlCharacter(text))
        return QStringLiteral("The %1 holds a line break or another control character, which a script "
                              "cannot hold: type it again.")
            .arg(field);
    if (text.trimmed().isEmpty())
        return QStringLiteral("The %1 holds only blanks: %2, then click Save.").arg(field, hint);
    if (entry == Entry::DriveLetter && text.size() != 1)
        return QStringLiteral("The drive letter must be a single letter, such as E: \"%1\" is not one.")
            .arg(text);
    for (const QChar c : text) {
        if (allowedIn(entry, c))
            continue;
        if (entry == Entry::DriveLetter)
            return QStringLiteral("The drive letter must be a single letter, such as E: \"%1\" is not one.")
                .arg(text);
        return QStringLiteral("The %1 \"%2\" holds %3, which a script could take for part of a command: "
                              "a %1 may hold only letters, digits and %4.")
            .arg(field, text, named(c),
                 entry == Entry::DriveName ? QStringLiteral(". - _ $") : QStringLiteral(". - _"));
    }
    // Windows names drives A to Z only; a letter such as É or ß would name no drive.
    if (entry == Entry::DriveLetter && !driveLetter(text[0]))
        return QStringLiteral("%1 is not a drive letter: a drive letter is one of A to Z.").arg(text);
    if (entry == Entry::DriveName && text.size() > longestDriveName)
        return QStringLiteral("The drive name \"%1\" is longer than %2 characters, the longest name Windows "
                              "gives a share.")
            .arg(text)
            .arg(longestDriveName);
    return {};
}

// Typed with its colon, a drive still gets only one.
QString withoutColons(QString text)
{
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

// What Reset copies over networkbackup.bat, and what a network Save compares it with.
QString templateName()
{
    return QStringLiteral("reportfiles/networkbackup.bat");
}

ScriptOpOutcome refused(const QString &headline, const QString &problem)
{
    return {{headline, problem, QStringLiteral("No script was changed.")}};
}

// Nothing is read or written in a folder that has gone: a name in it could only mean another file.
QString folderRefusal(const QString &folder)
{
    QString problem = folderProblem(folder);
    if (problem.isEmpty())
        return {};
    problem[0] = problem[0].toUpper();
    return problem + QStringLiteral(". Start the program again in the folder that holds the scripts.");
}

ScriptOpOutcome fromRewrite(const RewriteOutcome &rewrite, const QString &headline,
                            const QStringList &successLines)
{
    if (rewrite.problem.isEmpty())
        return {successLines};
    return {QStringList{headline} + rewrite.problem};
}

} // namespace

ScriptOpOutcome saveDriveLetter(const QString &folder, const QString &backupName, const QString &restoreName,
                                const QString &letter)
{
    const QString headline = QStringLiteral("The drive name was not saved.");
    if (const QString problem = folderRefusal(folder); !problem.isEmpty())
        return refused(headline, problem);
    QString drive = withoutColons(letter);
    if (const QString problem = entryProblem(Entry::DriveLetter, drive); !problem.isEmpty())
        return refused(headline, problem);
    drive += QLatin1Char(':');

    const QDir dir(folder);
    return fromRewrite(rewriteScripts({{dir.filePath(backupName), driveFieldEdit(localDriveField, drive)},
                                       {dir.filePath(restoreName), driveFieldEdit(localDriveField, drive)}}),
                       headline,
                       {QStringLiteral("Your drive name has been saved"),
                        QStringLiteral("You are now read to use the backup utility.")});
}

ScriptOpOutcome saveNetworkDetails(const QString &folder, const QString &backupName,
                                   const QString &restoreName, const QString &host, const QString &driveName)
{
    const QString headline = QStringLiteral("The network details were not saved.");
    if (const QString problem = folderRefusal(folder); !problem.isEmpty())
        return refused(headline, problem);
    const QString drive = withoutColons(driveName);
    for (const QString &problem :
         {entryProblem(Entry::HostName, host), entryProblem(Entry::DriveName, drive)}) {
        if (!problem.isEmpty())
            return refused(headline, problem);
    }

    const QDir dir(folder);
    // Only the template tells its placeholders from the names an earlier Save wrote.
    const ScriptRead templateText = readScriptText(dir.filePath(templateName()));
    if (!templateText.problem.isEmpty())
        return refused(
            headline,
            QStringLiteral("The template %1 cannot be read: %2. Without it, a placeholder cannot be "
                           "told from a name that an earlier Save wrote.")
                .arg(QDir::toNativeSeparators(templateName()), templateText.problem));
    const QString shownTemplateName = QDir::toNativeSeparators(templateName());
    // The two texts of this report have always ended in a line break, and the second one started a
    // paragraph of its own: hence the blank lines.
    return fromRewrite(
        rewriteScripts(
            {{dir.filePath(backupName),
              [=](const QByteArray &script) {
                  return fillNetworkBackup(script, templateText.text, shownTemplateName, host, drive);
              }},
             {dir.filePath(restoreName), driveFieldEdit(networkDriveField, drive + QLatin1Char(':'))}}),
        headline,
        {QStringLiteral("Your new Information has been Saved"), QString(),
         QStringLiteral("You are now read to use the backup utility."), QString()});
}

ScriptOpOutcome resetNetworkBackup(const QString &folder)
{
    const QDir dir(folder);
    const QString headline = QStringLiteral("networkbackup.bat was not reset.");
    if (const QString problem = folderRefusal(folder); !problem.isEmpty())
        return refused(headline, problem);

    const ScriptRead templateText = readScriptText(dir.filePath(templateName()));
    if (!templateText.problem.isEmpty())
        return refused(headline, QStringLiteral("The template %1 cannot be read: %2.")
                                     .arg(QDir::toNativeSeparators(templateName()), templateText.problem));
    return fromRewrite(
        writeScriptText(dir.filePath(QStringLiteral("networkbackup.bat")), templateText.text), headline,
        {QStringLiteral("The backup utility has been Reset"), QString(),
         QStringLiteral("Now enter your host name and drive name then click Save"), QString()});
}
