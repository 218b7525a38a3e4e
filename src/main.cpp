// Trovane: a terminal catalogue of music module files.
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app.h"
#include "bindings.h"
#include "catalogue/catalogue.h"
#include "errors.h"
#include "terminal/terminal.h"
#include "window/error_report.h"

namespace {

using namespace trovane;

std::vector<std::string> StartPaths(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// Waits for one key without echo, when someone is there to press it.
void AwaitKey() {
  if (!isatty(STDIN_FILENO)) return;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char key;
  [[maybe_unused]] const auto n = read(STDIN_FILENO, &key, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

int ReportFatalError(const std::string& text) {
  const auto address = reinterpret_cast<std::uintptr_t>(&ReportFatalError);
  std::fputs(FormatErrorReport(text, address).c_str(), stderr);
  std::fflush(stderr);
  AwaitKey();
  return 255;
}

// Clears the idle hook before the state it reaches is destroyed.
struct IdleHookGuard {
  Toolkit& toolkit;
  ~IdleHookGuard() { toolkit.SetIdleHook(nullptr); }
};

}  // namespace

int main(int argc, char** argv) {
  // The locale decides only how characters reach the terminal and how file names are read;
  // numbers are always written the same way.
  std::setlocale(LC_CTYPE, "");
  std::unique_ptr<Toolkit> toolkit;
  std::string error;
  try {
    toolkit = OpenTerminal();
    App app(*toolkit, StartPaths(argc, argv), CataloguePath());
    toolkit->SetIdleHook([&app] {
      if (app.table) app.table->Idle();
    });
    IdleHookGuard guard{*toolkit};
    toolkit->RunForm([&app](ControlId control, Event event) { Dispatch(app, control, event); });
    return 0;
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const Error& e) {
    // The path goes in the report's first line, so the user knows which file to look at.
    error = e.what();
    if (!e.path().empty()) error += ": " + e.path();
  } catch (const std::bad_alloc&) {
    error = error_text::kOutOfMemory;
  } catch (const std::exception& e) {
    error = e.what();
  }
  toolkit.reset();  // the screen is given back before the report is written
  return ReportFatalError(error);
}
