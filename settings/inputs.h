#pragma once

#include <QString>

#include <memory>

class QSettings;

// The four inputs the window remembers between runs, as they are stored: verbatim.
struct Inputs
{
    QString driveLetter;      // the local drive letter field
    QString hostName;         // the network host name field
    QString driveName;        // the network drive name field
    bool networkMode = false; // the check box "THIS COMPUTER IS A CLIENT ON A NETWORK"
};

// Where the inputs are remembered. The user scope is used because an ordinary operator cannot write
// the system-wide one; Qt still reads system-wide values as a fallback.
namespace settingsstore {
inline constexpr char organisation[] = "zelquin.com";
inline constexpr char product[] = "ZQbackup";

std::unique_ptr<QSettings> open();
} // namespace settingsstore

// What the store holds; an absent entry gives an empty field or local mode.
Inputs loadInputs();
void storeInputs(const Inputs &inputs);
