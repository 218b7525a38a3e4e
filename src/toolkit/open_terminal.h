#pragma once

#include <memory>
#include <string_view>

#include "form/toolkit.h"

namespace trovane {

// Takes over the terminal on standard input and output ($TERM; raw keys, keypad, mouse,
// colours; SIGWINCH, SIGTERM, SIGHUP, SIGINT and SIGQUIT blocked and read by the event loop,
// which answers them wherever it waits) and returns the forms toolkit drawn on it. No
// terminal, a $TERM ncurses does not know, or one that cannot place its cursor (TERM=dumb):
// throws Error "Device unavailable". Destroying the toolkit gives the terminal back in its
// normal mode and restores the signal mask, also when an exception unwinds through RunForm.
// A fault or SIGABRT gives the terminal back as well, and the line it leaves on standard error
// ends with `fatal_note`.
std::unique_ptr<Toolkit> OpenTerminal(std::string_view fatal_note);

}  // namespace trovane
