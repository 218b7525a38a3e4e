#pragma once

#include <memory>
#include <string_view>

#include "terminal/backend.h"

namespace trovane {

// The terminal on standard input and output through ncursesw: keys decoded by ncurses (Alt is
// ESC and a letter), mouse presses, and the terminal's signals (SIGWINCH; SIGTERM, SIGHUP,
// SIGINT and SIGQUIT, which end the program) read through a signalfd. Throws Error "Device
// unavailable" when there is no terminal, $TERM names none ncurses knows, or the terminal
// cannot place its cursor (TERM=dumb). Destroying it gives the terminal back in its normal
// mode and restores the signal mask. A fault or SIGABRT while it lives gives the terminal back
// too and names the signal and `fatal_note` on standard error (see FatalSignalGuard).
std::unique_ptr<Backend> OpenCursesBackend(std::string_view fatal_note = {});

}  // namespace trovane
