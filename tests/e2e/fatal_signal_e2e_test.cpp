// A fatal signal ends the program where no destructor runs; the terminal must still be given
// back as the user had it, and the user told what happened and to which catalogue.
#include <signal.h>
#include <termios.h>

#include <filesystem>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/module_set.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

// Whether the last word the program sent on xterm's mouse reports (mode 1000, however many modes
// share the sequence) turned them on.
bool LeftMouseTracking(const std::string& output) {
  const auto on = output.rfind("1000h");
  const auto off = output.rfind("1000l");
  return on != std::string::npos && (off == std::string::npos || off < on);
}

struct FatalCase {
  const char* name;
  int signal;
  const char* line;  // what standard error says, before the catalogue's path
  // Brings the signal about in the program on the catalogue at `catalogue`.
  std::function<void(PtySession&, const std::string& catalogue)> provoke;
};

const FatalCase kCases[] = {
    // SQLite maps the -shm file; once another process has cut it to nothing, the next read of
    // the catalogue (the next record, here) touches memory no file is behind.
    {"a truncated -shm file", SIGBUS, "trovane: fatal signal SIGBUS (Bus error) with catalogue ",
     [](PtySession& session, const std::string& catalogue) {
       ASSERT_TRUE(std::filesystem::exists(catalogue + "-shm"));
       std::filesystem::resize_file(catalogue + "-shm", 0);
       session.Send("\x1b[6~");  // PgDn
     }},
    {"an abort", SIGABRT, "trovane: fatal signal SIGABRT (Aborted) with catalogue ",
     [](PtySession& session, const std::string&) { session.Signal(SIGABRT); }},
};

TEST(FatalSignal, GivesTheTerminalBackNamesTheSignalAndTheCatalogueAndEndsWith128PlusN) {
  for (const FatalCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string catalogue = dir.File("TROVANE.DBZ");
    WriteModuleSet(dir.path() / "mods", "M", 3);
    PtySession::Options options;
    options.env["TROVANE_DB"] = catalogue;
    // Under the address sanitizer, its own handler would take the fault the program hands back
    // to the system and end it by abort instead: the test is of the program's handler.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(sanitizer != nullptr ? sanitizer : "") +
                                  ":handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigill=0"
                                  ":handle_sigfpe=0";
    options.args = {(dir.path() / "mods").string()};
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("M00000.MOD")) << session.Screen();
    ASSERT_TRUE(session.WaitForText("3 added")) << session.Screen();
    ASSERT_TRUE(session.AlternateScreen());
    const std::size_t before = session.bytes();
    c.provoke(session, catalogue);

    EXPECT_EQ(session.WaitForExit(), 128 + c.signal);
    const std::string& output = session.Output();
    const std::string line = c.line + catalogue;
    const auto said = output.find(line, before);
    ASSERT_NE(said, std::string::npos) << output.substr(before);
    // Said on the normal screen, after everything that gives the terminal back.
    const std::string end = output.substr(0, said);
    EXPECT_FALSE(LeftInAlternateScreen(end)) << end.substr(before);
    EXPECT_FALSE(LeftMouseTracking(end)) << end.substr(before);
    EXPECT_FALSE(LeftCursorHidden(end)) << end.substr(before);
    EXPECT_FALSE(session.AlternateScreen());
    const termios modes = session.Modes();
    EXPECT_NE(modes.c_lflag & ICANON, 0U);
    EXPECT_NE(modes.c_lflag & ECHO, 0U);
    EXPECT_NE(modes.c_lflag & ISIG, 0U);
    EXPECT_NE(modes.c_iflag & ICRNL, 0U);
  }
}

}  // namespace
}  // namespace trovane
