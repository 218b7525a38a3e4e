/*
 * Opens the terminal as a screen toolkit built over the curses backend, owned by the caller.
 */
#include "terminal/terminal.h"

#include "terminal/curses_backend.h"
#include "terminal/screen_toolkit.h"

namespace trovane {

std::unique_ptr<Toolkit> OpenTerminal() {
  return std::make_unique<ScreenToolkit>(OpenCursesBackend());
}

}  // namespace trovane
