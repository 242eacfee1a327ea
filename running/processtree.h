#pragma once

#include <QtGlobal>

#include <chrono>

class QProcess;

// A script and every program it starts are one tree that is stopped as a whole: on Windows the job
// object the program shares with its scripts; on Linux and macOS the script's process group, and on
// Linux also every program it started that left that group or session (a daemon, `setsid`): while a
// script runs, the program is a child subreaper, so that such programs stay its descendants however
// often they fork, and the program tells them apart by the run they came from.
//
// What a script leaves running when it ends on its own is its own business: nothing here stops it
// later. The program only reaps those of them that it adopted, once they end.

// How long a tree is given to end when asked, before it is made to.
inline constexpr std::chrono::milliseconds defaultStopGrace{2000};

// Starts the script (its program and arguments set) as the leader of a process group of its own, so
// that the programs it starts can be stopped with it, and ties it to the program: however the program
// ends (Quit, a signal, a lost display, a crash), the script does not go on without it.
void startTiedToProgram(QProcess &process);

// Stops a running script and every program it started: asks, waits up to grace (until they are gone),
// makes them, and waits briefly until the script is gone.
void stopProcessTree(QProcess &process, std::chrono::milliseconds grace);

// The same in two steps that never wait, for the script whose process number is pid: first asks it and
// what it started to end, then makes them.
void askTreeToStop(qint64 pid);
void forceTreeToStop(qint64 pid);

// The script whose process number is pid has ended: from now on, what it left running is no longer
// stopped with it, not even when the program ends.
void releaseTree(qint64 pid);
