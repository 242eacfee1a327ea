#pragma once

// The program's own name, as the window's title, the command line and the desktop's notices give it.
namespace program {
inline constexpr char title[] = "Zelquin-Backup Utility";
} // namespace program
