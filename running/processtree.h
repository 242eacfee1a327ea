#pragma once

#include <QtGlobal>

#include <chrono>

class QProcess;

// A script and every program it starts are one tree that is stopped as a whole: on Linux and macOS a
// process group of its own, on Windows the job object the program shares with its scripts.

// How long a tree is given to end when asked, before it is made to.
inline constexpr std::chrono::milliseconds defaultStopGrace{2000};

// Starts the script as the leader of a process group of its own, so that the programs it starts can be
// stopped with it, and ties it to the program: however the program ends (Quit, a signal, a lost
// display, a crash), the script does not go on without it.
void tieScriptToProgram(QProcess &process);

// Stops a running script and every program it started: asks, waits up to grace, makes them, and waits
// briefly until the script is gone.
void stopProcessTree(QProcess &process, std::chrono::milliseconds grace);

// The same in two steps that never wait, for the script whose process number is pid: first asks it and
// what it started to end, then makes them.
void askTreeToStop(qint64 pid);
void forceTreeToStop(qint64 pid);
