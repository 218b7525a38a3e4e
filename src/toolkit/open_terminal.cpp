/*
 * Opens the curses backend with the fatal note and hands it to a new screen-drawn forms toolkit,
 * which owns it.
 */
#include "toolkit/open_terminal.h"

#include "terminal/curses_backend.h"
#include "toolkit/screen_toolkit.h"

namespace trovane {

std::unique_ptr<Toolkit> OpenTerminal(std::string_view fatal_note) {
  return std::make_unique<ScreenToolkit>(OpenCursesBackend(fatal_note));
}

}  // namespace trovane
