// Finding one's way on the real terminal: the key hints below the form, the help box, the page
// keys and the mouse wheel.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/session_steps.h"
#include "support/module_files.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

// As xterm sends them once the program has asked for SGR mouse reports (1-based cells).
std::string Wheel(bool down, int row, int column) {
  return "\x1b[<" + std::string(down ? "65;" : "64;") + std::to_string(column + 1) + ";" +
         std::to_string(row + 1) + "M";
}
constexpr std::string_view kF1 = "\x1bOP";
constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kPageUp = "\x1b[5~";
constexpr std::string_view kPageDown = "\x1b[6~";
constexpr std::string_view kCtrlHome = "\x1b[1;5H";
constexpr std::string_view kCtrlEnd = "\x1b[1;5F";
constexpr std::string_view kEnd = "\x1bOF";

class FindingYourWay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(modules);
    for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"}) {
      WriteModule((modules / (std::string(name) + ".MOD")).string(),
                  std::string("tune ") + name + '\0');
    }
  }
  PtySession::Options Options() const {
    PtySession::Options options;
    options.env["TROVANE_DB"] = catalogue;
    options.env["TZ"] = "UTC";
    options.args = {modules.string()};
    return options;
  }
  // Waits until the form shows the record of `name`, and only that one.
  static bool Shows(PtySession& session, const std::string& name) {
    return session.WaitFor([&] { return session.ScreenHas("tune " + name + " "); });
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
  std::filesystem::path modules = std::filesystem::path(dir.File("modules"));
};

TEST_F(FindingYourWay, TheKeysAreHintedOnTheLastRowAndPageKeysAndTheWheelWalkTheRecords) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  // Below the form: row 24 the start-up import's result until the next key, then the hints.
  ASSERT_TRUE(session.WaitFor([&] {
    return session.Row(24).find("Imported 4 files: 4 added") != std::string::npos;
  })) << session.Screen();
  EXPECT_NE(session.Row(22).find("╚"), std::string::npos) << "the form ends on row 22";

  session.Send(kCtrlHome);
  ASSERT_TRUE(Shows(session, "ALPHA")) << session.Screen();
  ASSERT_TRUE(session.WaitFor([&] { return session.Row(24).find("F1 Help") != std::string::npos; }))
      << session.Screen();
  // Row 23: the path of the record on show.
  EXPECT_NE(session.Row(23).find(modules.string() + "/"), std::string::npos) << session.Screen();
  EXPECT_NE(session.Row(24).find("F10 Menu"), std::string::npos);
  EXPECT_NE(session.Row(24).find("Alt+Q Quit"), std::string::npos);
  session.Send(kPageDown);
  ASSERT_TRUE(Shows(session, "BRAVO")) << session.Screen();
  session.Send(kPageDown);
  ASSERT_TRUE(Shows(session, "CHARLIE")) << session.Screen();
  session.Send(kPageUp);
  ASSERT_TRUE(Shows(session, "BRAVO")) << session.Screen();
  session.Send(kCtrlEnd);
  ASSERT_TRUE(Shows(session, "DELTA")) << session.Screen();
  // The wheel over the form: up is the previous record, down the next.
  session.Send(Wheel(false, 10, 40));
  ASSERT_TRUE(Shows(session, "CHARLIE")) << session.Screen();
  session.Send(Wheel(false, 10, 40));
  ASSERT_TRUE(Shows(session, "BRAVO")) << session.Screen();
  session.Send(Wheel(true, 10, 40));
  ASSERT_TRUE(Shows(session, "CHARLIE")) << session.Screen();
  // On the status line, below the form, it does nothing; neither do End and Home without
  // Ctrl, which stay the field's.
  session.Send(Wheel(true, 24, 40));
  session.Send(kEnd);
  session.Send(K::Alt('N'));
  ASSERT_TRUE(Shows(session, "DELTA")) << session.Screen();
  QuitAnsweringYes(session);
}

TEST_F(FindingYourWay, F1ShowsEveryKeyScrollsAndClosesWithEscapeOrF1) {
  PtySession session(Options());
  // The start-up import's result stands where the hints will be.
  ASSERT_TRUE(session.WaitFor([&] { return session.Row(24).find("Imported") != std::string::npos; }))
      << session.Screen();
  session.Send(kF1);
  ASSERT_TRUE(session.WaitForText("Escape or F1 closes")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas(" Keys ")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("PgDn")) << session.Screen();
  EXPECT_FALSE(session.ScreenHas("Data: Add")) << "the shortcuts are further down";
  // The End key scrolls to the end of the list, where the shortcuts and the box keys are.
  session.Send(kEnd);
  ASSERT_TRUE(session.WaitForText("Y, N")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("Data: Add")) << session.Screen();
  EXPECT_FALSE(session.ScreenHas("This list of keys")) << session.Screen();
  // The list is more than two boxes long: two pages up reach its top.
  session.Send(kPageUp);
  session.Send(kPageUp);
  ASSERT_TRUE(session.WaitForText("This list of keys")) << session.Screen();
  session.Send(K::kEscape);
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Escape or F1 closes"); }))
      << session.Screen();
  EXPECT_TRUE(session.ScreenHas("Track Title:"));

  // Opened again it starts at the top; the wheel scrolls it and F1 closes it.
  session.Send(kF1);
  ASSERT_TRUE(session.WaitForText("This list of keys")) << session.Screen();
  for (int i = 0; i < 8; ++i)
    session.Send(Wheel(true, 12, 40));
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("This list of keys"); }))
      << session.Screen();
  session.Send(kF1);
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Escape or F1 closes"); }))
      << session.Screen();
  QuitAnsweringYes(session);
}

TEST_F(FindingYourWay, F2ListsTheRecordsATypedFilterNarrowsThemAndEnterShowsTheChosenOne) {
  PtySession session(Options());
  // The list covers rows 1-22; row 23 still shows the path of the form's record.
  const auto list_has = [&](const std::string& text) {
    for (int row = 1; row <= 22; ++row) {
      if (session.Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  };
  // The start-up import's result stands until the first key; the hints, F2 among them, then.
  ASSERT_TRUE(session.WaitFor([&] { return session.Row(24).find("Imported") != std::string::npos; }))
      << session.Screen();
  session.Send(kCtrlHome);
  ASSERT_TRUE(session.WaitFor([&] { return session.Row(24).find("F2 List") != std::string::npos; }))
      << session.Screen();
  ASSERT_TRUE(Shows(session, "ALPHA")) << session.Screen();
  session.Send(kF2);
  ASSERT_TRUE(session.WaitForText("Filter:")) << session.Screen();
  // One line per record, the record on show selected.
  ASSERT_TRUE(session.WaitForText("DELTA.MOD")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("ALPHA.MOD")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("tune ALPHA")) << session.Screen();
  session.Send("char");
  ASSERT_TRUE(session.WaitFor([&] { return !list_has("DELTA.MOD"); })) << session.Screen();
  EXPECT_TRUE(list_has("CHARLIE.MOD")) << session.Screen();
  EXPECT_FALSE(list_has("ALPHA.MOD")) << session.Screen();
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Filter:"); })) << session.Screen();
  ASSERT_TRUE(Shows(session, "CHARLIE")) << session.Screen();
  EXPECT_NE(session.Row(23).find("/CHARLIE.MOD"), std::string::npos) << session.Screen();
  // The chosen record is the current one: PgDn goes on from it.
  session.Send(kPageDown);
  ASSERT_TRUE(Shows(session, "DELTA")) << session.Screen();
  QuitAnsweringYes(session);
}

}  // namespace
}  // namespace trovane
