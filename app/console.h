#pragma once

// The command line writes to the terminal, the journal or a pipe that started it: set up what that
// needs on each platform before anything is written.
void prepareConsole();
