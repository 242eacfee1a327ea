#pragma once

#include <QByteArray>
#include <QString>

// The command line writes to the terminal, the journal or a pipe that started it: set up what that
// needs on each platform before anything is written.
void prepareConsole();

// Called first of all: where the program was started with its standard input, output or error closed,
// they are opened on the null device, so that no file of the program's own (a lock, a log, the settings)
// takes their place and receives what is meant for them.
void keepStandardStreamsOpen();

// Writes the bytes to the stream (stdout or stderr) whole, unbuffered. Gives up, returning false, when
// the program is asked to end while the write is held up, when the reader has gone, or when the system
// refuses the write; for the last, problem gets the system's reason.
bool writeToConsole(int stream, const QByteArray &bytes, QString *problem);
