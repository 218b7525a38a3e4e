/*
 * Starts the program on a pseudo-terminal with a catalogue path in a fresh temporary directory,
 * then checks what it draws, how keys move it, where it puts the catalogue and how it exits. Each
 * test waits for text on screen before sending keys. The error cases expect the report screen, a
 * key press and exit status 255.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

// Each test gets its own TempDir, so no test sees another's catalogue.
class StartUpEndToEnd : public ::testing::Test {
 protected:
  // Tests that need other environment values take this copy and change it.
  PtySession::Options Options() const {
    PtySession::Options options;
    options.env["TROVANE_DB"] = catalogue;
    return options;
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
};

TEST_F(StartUpEndToEnd, FirstStartDrawsTheFormAndQuitEndsWithStatusZero) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("Trovane"));
  EXPECT_TRUE(session.ScreenHas("Data"));
  EXPECT_TRUE(session.ScreenHas("File Name"));  // lblIndex
  // The catalogue file exists once the form is shown, before any record is saved.
  EXPECT_TRUE(std::filesystem::exists(catalogue));
  // The program draws on the alternate screen and leaves it on exit.
  EXPECT_TRUE(session.AlternateScreen());

  session.Send(PtySession::Alt('Q'));
  ASSERT_TRUE(session.WaitForText("Quit?")) << session.Screen();
  session.Send("y");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_FALSE(session.AlternateScreen());
}

TEST_F(StartUpEndToEnd, AboutOpensAndClosesAndCtrlCDoesNotInterrupt) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  session.Send(PtySession::Alt('A'));
  ASSERT_TRUE(session.WaitForText("Trovane v1.0")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("A catalogue for music module files"));
  session.Send(PtySession::kEnter);
  // WaitForText only waits for text to appear; a predicate is needed to wait for the box to go.
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Trovane v1.0"); }));

  // Raw keys, never an interrupt or a quit signal: Ctrl+C clears the form, Ctrl+\ does nothing.
  session.Send(PtySession::Ctrl('C'));
  session.Send(PtySession::Ctrl('\\'));
  // The About box opening after the two control keys shows the program is still reading keys.
  session.Send(PtySession::Alt('A'));
  ASSERT_TRUE(session.WaitForText("Trovane v1.0")) << "Ctrl+C or Ctrl+\\ ended the program";
  // An empty result from a 100 ms wait means the process has not ended.
  EXPECT_FALSE(session.WaitForExit(std::chrono::milliseconds(100)).has_value());
}

TEST_F(StartUpEndToEnd, TheMenusAreWalkedWithF10AndTheArrows) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  session.Send(PtySession::kF10);
  session.Send(PtySession::kDown);
  ASSERT_TRUE(session.WaitForText("Ctrl+A")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("Read Directory"));
  // Right moves to the next menu, whose items replace the first menu's, so Ctrl+A must be gone.
  session.Send(PtySession::kRight);
  ASSERT_TRUE(session.WaitForText("File Size")) << session.Screen();
  EXPECT_FALSE(session.ScreenHas("Ctrl+A"));
  session.Send(PtySession::kRight);
  ASSERT_TRUE(session.WaitForText("Print Collection")) << session.Screen();
  session.Send(PtySession::kEscape);
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Print Collection"); }));
}

TEST_F(StartUpEndToEnd, ACatalogueInAMissingDirectoryGivesTheErrorReport) {
  auto options = Options();
  // The directory "missing" is never created, so the file cannot be made.
  options.env["TROVANE_DB"] = dir.File("missing/TROVANE.DBZ");
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("Press any key to return to system")) << session.Screen();
  // The report's first line names the file, and may wrap on the 80-column screen.
  std::string flat = session.Screen();
  // Removing the newlines joins the rows, so a message wrapped across rows matches as one string.
  std::erase(flat, '\n');
  EXPECT_NE(flat.find("Path not found: " + options.env["TROVANE_DB"] +
                      " (from TROVANE_DB) in module TROVANE  at address"),
            std::string::npos)
      << session.Screen();
  session.Send("x");
  EXPECT_EQ(session.WaitForExit(), 255);
  EXPECT_FALSE(session.AlternateScreen());
}

// Beside the executable, the catalogue lived in the build tree (gone with it) or in a directory
// that only root may write to.
TEST_F(StartUpEndToEnd, WithoutTroveneDbTheCatalogueLivesInTheUsersDataDirectory) {
  // A catalogue beside the executable would be used instead of the data directory, so the test
  // cannot run when one exists.
  const auto beside = std::filesystem::path(TROVANE_EXE).parent_path() / "TROVANE.DBZ";
  if (std::filesystem::exists(beside)) {
    GTEST_SKIP() << beside << " exists, and a catalogue beside the program comes first";
  }
  const auto home = dir.path() / "home";
  std::filesystem::create_directory(home);
  auto options = Options();
  // Empty values of TROVANE_DB and XDG_DATA_HOME send the program to HOME/.local/share.
  options.env["TROVANE_DB"] = "";
  options.env["XDG_DATA_HOME"] = "";
  options.env["HOME"] = home.string();
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  session.Send(PtySession::Alt('Q'));
  ASSERT_TRUE(session.WaitForText("Quit?")) << session.Screen();
  session.Send("y");
  EXPECT_EQ(session.WaitForExit(), 0);

  EXPECT_TRUE(std::filesystem::is_regular_file(home / ".local/share/trovane/TROVANE.DBZ"));
  // The data directory is made readable and writable by its owner only.
  EXPECT_EQ(std::filesystem::status(home / ".local/share/trovane").permissions(),
            std::filesystem::perms::owner_all);
  EXPECT_FALSE(std::filesystem::exists(beside));
}

TEST_F(StartUpEndToEnd, ADataDirectoryThatCannotBeMadeGivesTheErrorReportNamingIt) {
  // A regular file where XDG_DATA_HOME points, so the trovane directory under it cannot be made.
  std::ofstream(dir.File("file")) << "in the way";
  auto options = Options();
  options.env["TROVANE_DB"] = "";
  options.env["XDG_DATA_HOME"] = dir.File("file");
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("Press any key to return to system")) << session.Screen();
  std::string flat = session.Screen();
  std::erase(flat, '\n');
  EXPECT_NE(flat.find("Path not found: " + dir.File("file") + "/trovane in module TROVANE"),
            std::string::npos)
      << session.Screen();
  session.Send("x");
  EXPECT_EQ(session.WaitForExit(), 255);
}

// A terminal the program cannot draw on is refused before anything is drawn or created: one
// ncurses does not know, none at all, and one without cursor addressing, which would get the
// form as a stream of text.
TEST_F(StartUpEndToEnd, ATerminalThatCannotShowTheFormGivesTheErrorReport) {
  for (const char* term : {"no-such-terminal", "", "dumb"}) {
    SCOPED_TRACE(std::string("TERM=") + term);
    auto options = Options();
    options.env["TERM"] = term;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("Press any key to return to system")) << session.Screen();
    EXPECT_TRUE(session.ScreenHas("Device unavailable in module TROVANE")) << session.Screen();
    // Output is the whole byte stream, so this shows the form was never drawn, not even briefly.
    EXPECT_EQ(session.Output().find("Track Title"), std::string::npos) << session.Screen();
    session.Send("x");
    EXPECT_EQ(session.WaitForExit(), 255);
    // Refusal comes before the catalogue is created.
    EXPECT_FALSE(std::filesystem::exists(catalogue));
  }
}

TEST_F(StartUpEndToEnd, ASmallTerminalShowsANoticeUntilItGrows) {
  auto options = Options();
  options.rows = 20;
  options.columns = 60;
  PtySession session(options);
  // The notice names the 80 columns the form needs.
  ASSERT_TRUE(session.WaitForText("80")) << session.Screen();
  EXPECT_FALSE(session.ScreenHas("Track Title:"));
  // Growing to 80 x 25 is enough for the form to appear without a restart.
  session.Resize(25, 80);
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
}

}  // namespace
}  // namespace trovane
