#pragma once

#include <QString>

#include <chrono>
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

// The entries, in their group, spelled as they have always been stored.
inline constexpr char group[] = "Setting";
inline constexpr char driveLetterKey[] = "outlineedit";
inline constexpr char hostNameKey[] = "netnamelineEdit";
inline constexpr char driveNameKey[] = "drnamelineEdit";
inline constexpr char networkModeKey[] = "netcheckBox";

// The full path of an entry: its group and key.
QString path(const char *key);

std::unique_ptr<QSettings> open();

// How long storing waits for the store's lock file before it gives up.
void setLockWait(std::chrono::milliseconds wait);
} // namespace settingsstore

// What the store holds; an absent entry gives an empty field or local mode.
Inputs loadInputs();

struct LoadResult
{
    Inputs inputs;
    QString location; // where the inputs are kept: a file, or the registry key
    QString problem;  // why they could not be read from there (the fields start empty); empty when they were
};

// The same, saying why the store could not be read: a file the operator may not read, a folder in its
// place.
LoadResult loadStoredInputs();

struct StoreResult
{
    QString location; // where the inputs are kept: a file, or the registry key
    QString problem;  // why they could not be stored there; empty when they were
};

// Stores the inputs. It never waits long: a lock that cannot be taken within seconds (another program
// holds it, or it is stale where it cannot be removed) is given up, and nothing is written then.
StoreResult storeInputs(const Inputs &inputs);
