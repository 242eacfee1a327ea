#pragma once

#include <QString>

// The scripts that Backup and Restore run, as names relative to the current directory. Empty until the
// form's start-up fixes the mode; unchanged for the rest of the run.
extern QString backupScript;
extern QString restoreScript;
