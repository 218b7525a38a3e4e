// What the real terminal shows as it changes size under the program.
#include <string>

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

class ScreenEndToEnd : public ::testing::Test {
 protected:
  PtySession::Options Options() const {
    PtySession::Options options;
    options.env["TROVANE_DB"] = catalogue;
    return options;
  }

  // The rows of the screen that hold anything but blanks.
  static int RowsInUse(const PtySession& session, int rows) {
    int used = 0;
    for (int row = 0; row < rows; ++row) {
      if (session.Row(row).find_first_not_of(' ') != std::string::npos) ++used;
    }
    return used;
  }

  static bool ClearedSince(const PtySession& session, std::size_t from) {
    return session.Output().find("\x1b[H\x1b[2J", from) != std::string::npos;
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
};

// A terminal that shrinks keeps what it showed, but not always where the program believes: an
// emulator may drop rows from the top to keep the cursor's row in view. A notice drawn only as
// changes from the old picture then left the old form around it, so every picture after a
// resize or Ctrl+L starts by clearing the terminal (xterm's "clear", ESC [ H ESC [ 2 J).
TEST_F(ScreenEndToEnd, TheNoticeOfATooSmallTerminalStandsAloneAndTheFormComesBackWhole) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  session.Send(K::Ctrl('D'));
  ASSERT_TRUE(session.WaitForText("Delete This Record?")) << session.Screen();
  session.Resize(60, 200);
  // Centred: the form's title row, screen row 1, is terminal row 17 + 1.
  ASSERT_TRUE(session.WaitFor([&] { return session.Row(18).find("Trovane") != std::string::npos; }))
      << session.Screen();
  std::size_t from = session.Output().size();
  session.Resize(25, 79);
  ASSERT_TRUE(session.WaitForText("80 x 25")) << session.Screen();
  EXPECT_EQ(RowsInUse(session, 25), 1) << session.Screen();
  EXPECT_TRUE(ClearedSince(session, from));
  from = session.Output().size();
  session.Send(K::Ctrl('L'));
  ASSERT_TRUE(session.WaitFor([&] { return ClearedSince(session, from); })) << "Ctrl+L";
  EXPECT_EQ(RowsInUse(session, 25), 1) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("80 x 25")) << session.Screen();

  // Large enough again: the form and the question that waits on it, and nothing else.
  from = session.Output().size();
  session.Resize(30, 100);
  ASSERT_TRUE(session.WaitForText("Delete This Record?")) << session.Screen();
  EXPECT_TRUE(ClearedSince(session, from));
  EXPECT_FALSE(session.ScreenHas("80 x 25")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("Track Title:")) << session.Screen();
  for (const int row : {0, 1, 27, 28, 29}) {
    EXPECT_EQ(session.Row(row).find_first_not_of(' '), std::string::npos) << session.Screen();
  }
  session.Send("n");
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Delete This Record?"); }));
}

}  // namespace
}  // namespace trovane
