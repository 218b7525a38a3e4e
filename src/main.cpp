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
#include "commands.h"
#include "catalogue/catalogue_path.h"
#include "command_line.h"
#include "errors.h"
#include "export_command.h"
#include "toolkit/open_terminal.h"
#include "error_report.h"

namespace {

using namespace trovane;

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

// The report's first line: the error's text and the path it concerns, so the user knows which
// file to look at, and, for the catalogue, that the path came from TROVANE_DB when it did: a
// forgotten setting is easy to overlook.
std::string StartUpErrorText(const Error& error, const CatalogueLocation& catalogue) {
  std::string text = error.what();
  if (!error.path().empty()) text += ": " + error.path();
  if (error.kind() == ErrorKind::kCatalogue &&
      catalogue.source == CatalogueLocation::Source::kEnvironment) {
    text += error.path() == catalogue.path ? " (from TROVANE_DB)"
                                           : " (TROVANE_DB names " + catalogue.path + ")";
  }
  return text;
}

// Writes text for --help or --version; a failed write (a closed or full standard output) is
// an error, as for every command-line tool.
int Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::perror("trovane: standard output");
    return 1;
  }
  return 0;
}

// Clears the idle hook before the state it reaches is destroyed.
struct IdleHookGuard {
  Toolkit& toolkit;
  ~IdleHookGuard() { toolkit.SetIdleHook(nullptr); }
};

}  // namespace

int main(int argc, char** argv) {
  // Nothing is touched, neither the screen nor the catalogue, before the command line is known
  // to ask for a run.
  const CommandLine command = ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.action) {
    case CommandLine::Action::kHelp:
      return Print(HelpText(LocateCatalogue()));
    case CommandLine::Action::kVersion:
      return Print(VersionText());
    case CommandLine::Action::kExport:
      return ExportToStandardOutput(command, LocateCatalogue());
    case CommandLine::Action::kUsageError:
      std::fputs(UsageErrorText(command).c_str(), stderr);
      return 2;
    case CommandLine::Action::kRun:
      break;
  }

  // The locale decides only how characters reach the terminal and how file names are read;
  // numbers are always written the same way.
  std::setlocale(LC_CTYPE, "");
  const CatalogueLocation catalogue = LocateCatalogue();
  std::unique_ptr<Toolkit> toolkit;
  std::string error;
  try {
    MakeCatalogueDirectory(catalogue);
    toolkit = OpenTerminal("with catalogue " + catalogue.path);
    App app(*toolkit, command.paths, catalogue.path);
    app.start_trees = command.trees;
    toolkit->SetIdleHook([&app] {
      if (app.table) app.table->Idle();
    });
    IdleHookGuard guard{*toolkit};
    toolkit->RunForm([&app](ControlId control, Event event) { Dispatch(app, control, event); });
    return 0;
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const Error& e) {
    error = StartUpErrorText(e, catalogue);
  } catch (const std::bad_alloc&) {
    error = ErrorText(ErrorCode::kOutOfMemory);
  } catch (const std::exception& e) {
    error = e.what();
  }
  toolkit.reset();  // the screen is given back before the report is written
  return ReportFatalError(error);
}
