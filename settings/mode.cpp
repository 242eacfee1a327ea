#include "settings/mode.h"

// Constant-initialised (QString's default constructor is constexpr): both exist, empty, before any
// dynamically initialised object of the process, the picture source included.
QString backupScript;
QString restoreScript;

ActiveScripts activeScripts(bool networkMode)
{
    if (networkMode)
        return {QStringLiteral("networkbackup.bat"), QStringLiteral("networkrestore.bat")};
    return {QStringLiteral("backup.bat"), QStringLiteral("restore.bat")};
}
