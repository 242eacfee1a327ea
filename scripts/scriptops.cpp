/*
 * Checks what the operator typed and rewrites the backup and restore batch scripts in a folder,
 * and reports which of a mode's scripts are missing. Every save or reset first refuses a folder
 * that has gone, then checks the entries, and only then calls rewriteScripts or writeScriptText. A
 * refusal therefore always says that no script was changed. Each returns a ScriptOpOutcome: a
 * success flag, what was written, and the lines to show.
 */
#include "scripts/scriptops.h"

#include "scripts/platform.h"
#include "scripts/scripttext.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The replacement is captured by value, so the returned edit can be run after this call has
// returned. Each script in a rewrite gets its own copy.
ScriptEdit driveFieldEdit(qsizetype start, qsizetype length, const QString &replacement)
{
    return [=](const QByteArray &script) { return replaceDriveField(script, start, length, replacement); };
}

// Why a script cannot take what was entered in the field, or an empty string when it can. The hint
// tells what belongs there.
QString entryProblem(const QString &field, const QString &text, const QString &hint)
{
    // Checks run in this order: empty, control character, only blanks. The text is not trimmed, so
    // " E" passes and is written with its leading blank.
    if (text.isEmpty())
        return QStringLiteral("The %1 is empty: %2, then click Save.").arg(field, hint);
    // A line break written into a batch file would be run as a command of its own.
    if (holdsControlCharacter(text))
        return QStringLiteral("The %1 holds a line break or another control character, which a script "
                              "cannot hold: type it again.")
            .arg(field);
    if (text.trimmed().isEmpty())
        return QStringLiteral("The %1 holds only blanks: %2, then click Save.").arg(field, hint);
    return {};
}

ScriptOpOutcome refused(const QString &headline, const QString &problem)
{
    // A refusal writes nothing, so its written list is empty.
    return {false, {}, {headline, problem, QStringLiteral("No script was changed.")}};
}

// Nothing is read or written in a folder that has gone: a name in it could only mean another file.
QString folderRefusal(const QString &folder)
{
    // folderProblem returns a fragment that greeting puts after "but". It is capitalized here to
    // stand as a sentence of its own.
    QString problem = folderProblem(folder);
    if (problem.isEmpty())
        return {};
    // This is reached only when the text is non-empty, so the first character exists.
    problem[0] = problem[0].toUpper();
    return problem + QStringLiteral(". Start the program again in the folder that holds the scripts.");
}

ScriptOpOutcome fromRewrite(const RewriteOutcome &rewrite, const QString &headline,
                            const QStringList &successLines)
{
    // An empty failure list means every script was written. The written list is passed on in both
    // cases, and on failure the rewrite's own lines follow the headline.
    if (rewrite.failure.isEmpty())
        return {true, rewrite.written, successLines};
    return {false, rewrite.written, QStringList{headline} + rewrite.failure};
}

} // namespace

ScriptOpOutcome saveDriveLetter(const QString &folder, const QString &backupName, const QString &restoreName,
                                const QString &letter)
{
    const QString headline = QStringLiteral("The drive name was not saved.");
    // The folder is checked first, so a vanished folder is reported before any complaint about the
    // entry.
    if (const QString problem = folderRefusal(folder); !problem.isEmpty())
        return refused(headline, problem);
    // Typed with its colon, the letter still gets only one.
    QString drive = letter;
    // Every trailing colon is removed and exactly one is added back below: "E::" becomes "E", then
    // "E:". A lone ":" becomes empty and is refused as empty.
    while (drive.endsWith(QLatin1Char(':')))
        drive.chop(1);
    const QString problem = entryProblem(QStringLiteral("drive letter"), drive,
                                         QStringLiteral("type the letter of the backup drive, "
                                                        "for example E"));
    if (!problem.isEmpty())
        return refused(headline, problem);
    drive += QLatin1Char(':');

    const QDir dir(folder);
    // Both scripts get the same edit at the same field position, with the same drive text.
    return fromRewrite(rewriteScripts({{dir.filePath(backupName), driveFieldEdit(3, 3, drive)},
                                       {dir.filePath(restoreName), driveFieldEdit(3, 3, drive)}}),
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
    // Both checks are built before the loop, but only the first non-empty one is reported. A bad
    // host name hides a bad drive name until the host is fixed.
    for (const QString &problem :
         {entryProblem(QStringLiteral("host name"), host,
                       QStringLiteral("type the name of the computer that holds the backup drive")),
          entryProblem(QStringLiteral("drive name"), driveName,
                       QStringLiteral("type the name of the backup drive on that computer"))}) {
        if (!problem.isEmpty())
            return refused(headline, problem);
    }

    // The two scripts are edited differently. The backup script has its placeholders filled with
    // host and drive name, while the restore script has the field at 2, length 9 replaced by the
    // drive name and a colon.
    const QDir dir(folder);
    // The two texts of this report have always ended in a line break, and the second one started a
    // paragraph of its own: hence the blank lines.
    return fromRewrite(
        rewriteScripts({{dir.filePath(backupName),
                         [=](const QByteArray &script) { return fillPlaceholders(script, host, driveName); }},
                        {dir.filePath(restoreName), driveFieldEdit(2, 9, driveName + QLatin1Char(':'))}}),
        headline,
        {QStringLiteral("Your new Information has been Saved"), QString(),
         QStringLiteral("You are now read to use the backup utility."), QString()});
}

ScriptOpOutcome resetNetworkBackup(const QString &folder)
{
    const QDir dir(folder);
    // The template is found relative to the given folder, not the working directory.
    const QString templateName = QStringLiteral("reportfiles/networkbackup.bat");
    const QString headline = QStringLiteral("networkbackup.bat was not reset.");
    if (const QString problem = folderRefusal(folder); !problem.isEmpty())
        return refused(headline, problem);

    // An unreadable template is refused before anything is written, so networkbackup.bat stays as
    // it was.
    const ScriptRead templateText = readScriptText(dir.filePath(templateName));
    if (!templateText.ok)
        return refused(headline, QStringLiteral("The template %1 cannot be read: %2.")
                                     .arg(QDir::toNativeSeparators(templateName), templateText.error));
    // The template text is written over networkbackup.bat whole, with no edits.
    return fromRewrite(
        writeScriptText(dir.filePath(QStringLiteral("networkbackup.bat")), templateText.text), headline,
        {QStringLiteral("The backup utility has been Reset"), QString(),
         QStringLiteral("Now enter your host name and drive name then click Save"), QString()});
}

// Returns the lines the panel shows at start. A vanished folder gives one line, otherwise two:
// where the scripts are looked for and what is missing.
QStringList greeting(const QString &folder, bool networkMode)
{
    const QString mode = networkMode ? QStringLiteral("network mode") : QStringLiteral("local mode");
    if (const QString problem = folderProblem(folder); !problem.isEmpty())
        return {QStringLiteral("The scripts are looked for in the folder the program runs in, but %1.")
                    .arg(problem)};
    const QDir dir(folder);
    // Network mode also needs the template that resetNetworkBackup reads.
    const QStringList scripts =
        networkMode ? QStringList{QStringLiteral("networkbackup.bat"), QStringLiteral("networkrestore.bat"),
                                  QStringLiteral("reportfiles/networkbackup.bat")}
                    : QStringList{QStringLiteral("backup.bat"), QStringLiteral("restore.bat")};
    QStringList missing;
    for (const QString &script : scripts) {
        // isFile means a folder carrying a script's name is listed as missing.
        if (!QFileInfo(dir.filePath(script)).isFile())
            missing << QDir::toNativeSeparators(script);
    }
    const QString where =
        QStringLiteral("The scripts are looked for in %1.").arg(QDir::toNativeSeparators(dir.absolutePath()));
    if (missing.isEmpty())
        return {where, QStringLiteral("The scripts of %1 are all there.").arg(mode)};
    return {where, QStringLiteral("Missing there for %1: %2.").arg(mode, missing.join(QStringLiteral(", ")))};
}
