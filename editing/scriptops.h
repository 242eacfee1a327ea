#pragma once

#include <QString>
#include <QStringList>

// Save, network Save and Reset: each works on the scripts in one folder and says what it did.

struct ScriptOpOutcome
{
    QStringList lines; // the report for the operator

    QString report() const { return lines.join(QLatin1Char('\n')); }
};

// Writes the drive letter (A to Z) and a colon over every occurrence of each script's own drive field,
// the 4th to 6th characters of its first line without the blanks around it.
ScriptOpOutcome saveDriveLetter(const QString &folder, const QString &backupName, const QString &restoreName,
                                const QString &letter);

// Fills the network backup script's placeholders with the host and drive names while it is still the
// template reportfiles/networkbackup.bat, and writes the drive name and a colon over every occurrence of
// the restore script's drive field, the 3rd to 11th characters of its first line without the blanks
// around it, or the longer name an earlier Save wrote there, up to its colon.
ScriptOpOutcome saveNetworkDetails(const QString &folder, const QString &backupName,
                                   const QString &restoreName, const QString &host, const QString &driveName);

// Copies reportfiles/networkbackup.bat over networkbackup.bat, byte for byte.
ScriptOpOutcome resetNetworkBackup(const QString &folder);
