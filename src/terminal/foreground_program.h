#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "terminal/backend.h"

namespace trovane {

// Runs `argv` (argv[0] a path, or a name looked up on PATH) and waits for it to end, the way a
// shell runs a command in the foreground: in this process's group, so that the keys that send
// signals at the terminal (Ctrl+C, Ctrl+\) reach it; with standard input, output and error
// shared; with every signal at its default disposition and none blocked, whatever this program
// blocks for its signalfd or ignores. The wait sleeps until the program ends or one of this
// program's signals arrives on `signal_fd` (a non-blocking signalfd), answered as
// TakeProgramSignals says. A signal that ends this program ends the program first, with
// every process it started: SIGTERM, then SIGKILL if it is still there after `grace`. Throws Error when it cannot be started.
ProgramOutcome RunForegroundProgram(const std::vector<std::string>& argv, int signal_fd,
                                    std::chrono::milliseconds grace = std::chrono::seconds(2));

// Reads every signal pending on `signal_fd` into `outcome`: SIGWINCH notes a resize; SIGINT
// and SIGQUIT sent by the terminal (the keys typed while a program had it; the whole process
// group gets them) are dropped; SIGTERM, SIGHUP, and SIGINT or SIGQUIT sent by another
// process become the end signal, the first one kept. True when an end signal came.
bool TakeProgramSignals(int signal_fd, ProgramOutcome& outcome);

}  // namespace trovane
