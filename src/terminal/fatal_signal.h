#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <string_view>

namespace trovane {

struct FatalSignalBlock;

// Gives the terminal back when the program dies of a fault (SIGBUS, SIGSEGV, SIGILL, SIGFPE) or
// of SIGABRT, which no destructor gets to answer: a SIGBUS comes, for one, from a file that
// SQLite maps and another process truncates. While the guard lives, such a signal writes
// `restore` (the terminal's own sequences that leave full-screen mode) to standard output, puts
// back `modes` (the terminal's modes before the program took it), writes one line to standard
// error naming the signal and `note` (what the user needs to find the cause, e.g. the catalogue's
// path), and then ends the program as the signal would have: the shell sees 128 + its number.
// Everything is prepared here, so the handler only writes bytes and sets modes.
class FatalSignalGuard {
 public:
  FatalSignalGuard(std::string_view restore, const termios& modes, std::string_view note);
  ~FatalSignalGuard();
  FatalSignalGuard(const FatalSignalGuard&) = delete;
  FatalSignalGuard& operator=(const FatalSignalGuard&) = delete;

 private:
  std::unique_ptr<FatalSignalBlock> block_;
};

// The line a fatal signal writes to standard error: "trovane: fatal signal SIGBUS (Bus error)",
// then " " and `note` when there is one, and a newline. Control characters in `note` are
// written \xHH, so a path cannot send the terminal a command.
std::string FatalSignalLine(int signal, std::string_view note);

}  // namespace trovane
