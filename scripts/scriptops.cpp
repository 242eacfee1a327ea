#include "app/processwide.h"
#include "form/backup.h"
#include "form/outputfeed.h"
#include "scripts/scripttext.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTextEdit>

namespace {

// A report as the panel has always shown it: a first text, then a second one as a new paragraph.
QString twoParagraphs(const QString &first, const QString &second)
{
    return first + QLatin1Char('\n') + second;
}

ScriptEdit driveFieldEdit(qsizetype start, qsizetype length, const QString &replacement)
{
    return [=](const QByteArray &script) { return replaceDriveField(script, start, length, replacement); };
}

} // namespace

bool backup::refusedWhileScriptRuns(const QString &action)
{
    if (!scriptProcess)
        return false;
    // The Windows command interpreter reads a batch file as it runs it.
    const QString running = QFileInfo(scriptProcess->arguments().constLast()).fileName();
    outputFeed->addLine(
        QStringLiteral("%1 is not possible while %2 is running: the script could read its own file "
                       "while it changes. Wait until it has ended, then try again. No script was changed.")
            .arg(action, running));
    return true;
}

void backup::outbrowse()
{
    if (refusedWhileScriptRuns(QStringLiteral("Save")))
        return;
    const QString drive = outLineEdit->text() + QLatin1Char(':');
    const QString failure = rewriteScripts(
        {{backupScript, driveFieldEdit(3, 3, drive)}, {restoreScript, driveFieldEdit(3, 3, drive)}});
    textEdit1->setPlainText(failure.isEmpty()
                                ? twoParagraphs(QStringLiteral("Your drive name has been saved"),
                                                QStringLiteral("You are now read to use the backup utility."))
                                : twoParagraphs(QStringLiteral("The drive name was not saved."), failure));
}

void backup::savenet()
{
    if (refusedWhileScriptRuns(QStringLiteral("Save")))
        return;
    const QString host = netnamelineEdit->text();
    const QString drive = drnamelineEdit->text();
    const QString failure = rewriteScripts(
        {{backupScript, [=](const QByteArray &script) { return fillPlaceholders(script, host, drive); }},
         {restoreScript, driveFieldEdit(2, 9, drive + QLatin1Char(':'))}});
    textEdit1->setPlainText(
        failure.isEmpty() ? twoParagraphs(QStringLiteral("Your new Information has been Saved\n"),
                                          QStringLiteral("You are now read to use the backup utility.\n"))
                          : twoParagraphs(QStringLiteral("The network details were not saved."), failure));
}

void backup::reset()
{
    if (refusedWhileScriptRuns(QStringLiteral("Reset")))
        return;
    const QString directory = QDir::currentPath();
    const QString templatePath = directory + QStringLiteral("/reportfiles/networkbackup.bat");
    const QString target = directory + QStringLiteral("/networkbackup.bat");

    QString failure;
    const ScriptRead templateText = readScriptText(templatePath);
    if (!templateText.ok) {
        failure = QStringLiteral("The template %1 cannot be read: %2.")
                      .arg(QDir::toNativeSeparators(templatePath), templateText.error);
    } else if (const QString error = writeScriptText(target, templateText.text); !error.isEmpty()) {
        failure = QStringLiteral("networkbackup.bat cannot be written: %1.").arg(error);
    }
    textEdit1->setPlainText(
        failure.isEmpty()
            ? twoParagraphs(QStringLiteral("The backup utility has been Reset\n"),
                            QStringLiteral("Now enter your host name and drive name then click Save\n"))
            : twoParagraphs(QStringLiteral("networkbackup.bat was not reset."),
                            failure + QStringLiteral("\nNo script was changed.")));
}
