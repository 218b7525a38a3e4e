#include "toolkit/open_terminal.h"

#include "terminal/curses_backend.h"
#include "toolkit/screen_toolkit.h"

namespace trovane {

std::unique_ptr<Toolkit> OpenTerminal() {
  return std::make_unique<ScreenToolkit>(OpenCursesBackend());
}

}  // namespace trovane
