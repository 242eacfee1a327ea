#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

struct RunEnd;

// The program's command line. Without options of its own it opens the window; --backup and --restore
// run the active script of the stored mode without a window, and --schedule keeps a schedule in the
// system's own scheduler. Qt's own options (-style, -platform, ...) still go to the window.

struct CommandLine
{
    enum class Action
    {
        Window,
        Backup,
        Restore,
        Schedule,
        Help,
        Version
    };
    Action action = Action::Window;
    QString folder;             // the scripts folder; empty: the current one
    QString schedule;           // for Schedule: a schedule, "off" or "show"
    bool scheduled = false;     // the run was started by the schedule
    bool windowOptions = false; // --help-all: Qt's options for the window too
    QString problem;            // why the command line cannot be carried out; empty when it can
};

// Exit statuses of the command line besides the script's own.
namespace exitstatus {
inline constexpr int failure = 1;      // what was asked could not be done (no scheduler, say)
inline constexpr int usage = 2;        // the command line cannot be carried out as given
inline constexpr int folderBusy = 75;  // another run, Save or Reset holds the folder (EX_TEMPFAIL)
inline constexpr int notStarted = 127; // the script could not be started
inline constexpr int bySignal = 128;   // plus the signal's number
} // namespace exitstatus

// Whether the arguments (the program's name first) are for the window: none of the program's own
// options but --folder, and otherwise only Qt's own window options. Decided before any application
// object exists, so that a run without a window never touches a display.
bool opensWindow(const QStringList &arguments);

// Enters the scripts folder given on the command line, for the window and without one alike. Gives why
// it cannot, or an empty string; an empty folder is the current one.
QString enterFolder(const QString &folder);

// The arguments as the window's application object is to see them: "--folder X" as "--folder=X", so
// that a folder named like one of Qt's options ("-title") is not taken for it. Bytes as they came.
QByteArrayList joinFolderValues(const QByteArrayList &arguments);

// What the arguments ask for. Needs the application object (for --help's text); for the window, the
// arguments that remain once Qt has taken its own.
CommandLine parseCommandLine(const QStringList &arguments);

// The text --help prints.
QString helpText();

// The status the program ends with after the run: the script's own, 128 + the signal that ended it.
int exitStatusOf(const RunEnd &end);

// Runs what the command line asks for without a window, in the application object's event loop, and
// gives the program's exit status. Output and error output pass through as the script writes them.
int runWithoutWindow(const CommandLine &commandLine);
