#pragma once

#include <QString>

// The scripts that Backup and Restore run, as names relative to the scripts' folder. Empty until the
// form's start-up fixes the mode; unchanged for the rest of the run.
extern QString backupScript;
extern QString restoreScript;

struct ActiveScripts
{
    QString backup;
    QString restore;
};

// Local mode runs backup.bat and restore.bat, network mode networkbackup.bat and networkrestore.bat.
ActiveScripts activeScripts(bool networkMode);
