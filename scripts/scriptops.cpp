#include "scripts/scriptops.h"

#include "scripts/scripttext.h"

#include <QDir>

namespace {

ScriptEdit driveFieldEdit(qsizetype start, qsizetype length, const QString &replacement)
{
    return [=](const QByteArray &script) { return replaceDriveField(script, start, length, replacement); };
}

ScriptOpOutcome fromRewrite(const RewriteOutcome &rewrite, const QString &headline,
                            const QStringList &successLines)
{
    if (rewrite.failure.isEmpty())
        return {true, rewrite.written, successLines};
    return {false, rewrite.written, QStringList{headline} + rewrite.failure};
}

} // namespace

ScriptOpOutcome saveDriveLetter(const QString &folder, const QString &backupName, const QString &restoreName,
                                const QString &letter)
{
    const QDir dir(folder);
    const QString drive = letter + QLatin1Char(':');
    return fromRewrite(rewriteScripts({{dir.filePath(backupName), driveFieldEdit(3, 3, drive)},
                                       {dir.filePath(restoreName), driveFieldEdit(3, 3, drive)}}),
                       QStringLiteral("The drive name was not saved."),
                       {QStringLiteral("Your drive name has been saved"),
                        QStringLiteral("You are now read to use the backup utility.")});
}

ScriptOpOutcome saveNetworkDetails(const QString &folder, const QString &backupName,
                                   const QString &restoreName, const QString &host, const QString &driveName)
{
    const QDir dir(folder);
    // The two texts of this report have always ended in a line break, and the second one started a
    // paragraph of its own: hence the blank lines.
    return fromRewrite(
        rewriteScripts({{dir.filePath(backupName),
                         [=](const QByteArray &script) { return fillPlaceholders(script, host, driveName); }},
                        {dir.filePath(restoreName), driveFieldEdit(2, 9, driveName + QLatin1Char(':'))}}),
        QStringLiteral("The network details were not saved."),
        {QStringLiteral("Your new Information has been Saved"), QString(),
         QStringLiteral("You are now read to use the backup utility."), QString()});
}

ScriptOpOutcome resetNetworkBackup(const QString &folder)
{
    const QDir dir(folder);
    const QString templatePath = dir.filePath(QStringLiteral("reportfiles/networkbackup.bat"));
    const QString headline = QStringLiteral("networkbackup.bat was not reset.");
    const QString unchanged = QStringLiteral("No script was changed.");

    const ScriptRead templateText = readScriptText(templatePath);
    if (!templateText.ok)
        return {false,
                {},
                {headline,
                 QStringLiteral("The template %1 cannot be read: %2.")
                     .arg(QDir::toNativeSeparators(templatePath), templateText.error),
                 unchanged}};
    const QString error =
        writeScriptText(dir.filePath(QStringLiteral("networkbackup.bat")), templateText.text);
    if (!error.isEmpty())
        return {false,
                {},
                {headline, QStringLiteral("networkbackup.bat cannot be written: %1.").arg(error), unchanged}};
    return {true,
            {QStringLiteral("networkbackup.bat")},
            {QStringLiteral("The backup utility has been Reset"), QString(),
             QStringLiteral("Now enter your host name and drive name then click Save"), QString()}};
}
