#pragma once

#include <QString>

// The program's own name, as the window's title, the command line and the desktop's notices give it.
namespace program {
inline constexpr char title[] = "Zelquin-Backup Utility";

// The program file a schedule runs: as it was started (a link to a versioned installation stays the
// link, so that a schedule survives the next version), by its full path.
QString file();
// Taken from how the program was started (its first argument), before it changes folder.
void setFileFromStart(const QString &firstArgument);
} // namespace program
