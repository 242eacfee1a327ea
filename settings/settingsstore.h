#pragma once

#include <memory>

class QSettings;

// Where the four inputs are remembered. The user scope is used because an ordinary operator cannot
// write the system-wide one; Qt still reads system-wide values as a fallback.
namespace settingsstore {
inline constexpr char organisation[] = "zelquin.com";
inline constexpr char product[] = "ZQbackup";

std::unique_ptr<QSettings> open();
} // namespace settingsstore
