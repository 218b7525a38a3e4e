#include "terminal/fatal_signal.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace trovane {
namespace {

// The line is prepared long before the signal, from a path the environment may give: it names
// the signal in words a user can search for and never carries a control character to the
// terminal.
TEST(FatalSignalLine, NamesTheSignalAndWritesControlCharactersOfTheNoteEscaped) {
  const struct {
    int signal;
    const char* note;
    const char* line;
  } cases[] = {
      {SIGBUS, "with catalogue /a/TROVANE.DBZ",
       "trovane: fatal signal SIGBUS (Bus error) with catalogue /a/TROVANE.DBZ\n"},
      {SIGSEGV, "", "trovane: fatal signal SIGSEGV (Segmentation fault)\n"},
      {SIGABRT, "at /x\x1b]0;t\x07y\x7f",
       "trovane: fatal signal SIGABRT (Aborted) at /x\\x1B]0;t\\x07y\\x7F\n"},
      // U+009B, the one-character control sequence introducer, and a plain é beside it.
      {SIGFPE,
       "\xc2\x9b"
       "2J \xc3\xa9",
       "trovane: fatal signal SIGFPE (Floating point exception) \\x9B2J \xc3\xa9\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FatalSignalLine(c.signal, c.note), c.line);
  }
}

}  // namespace
}  // namespace trovane
