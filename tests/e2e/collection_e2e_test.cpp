// Work on many records at once on the real terminal, at 80 x 25 and on a larger terminal where
// the list spreads over all of it: sort by play time, longest first; filter; mark every match;
// give them one Source and find it on the form of each; then delete two marked records.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/session_steps.h"
#include "support/module_writer.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kF4 = "\x1bOS";
constexpr std::string_view kShiftF4 = "\x1b[1;2S";
constexpr std::string_view kF5 = "\x1b[15~";
constexpr std::string_view kF8 = "\x1b[19~";
constexpr std::string_view kInsert = "\x1b[2~";
constexpr std::string_view kCtrlA = "\x01";
constexpr std::string_view kPageDown = "\x1b[6~";
constexpr std::string_view kCtrlHome = "\x1b[1;5H";

struct TerminalSize {
  int rows;
  int columns;
};

class CollectionEndToEnd : public ::testing::TestWithParam<TerminalSize> {
 protected:
  // The screen row showing `text`; -1 for none.
  static int RowOf(const PtySession& session, std::string_view text, int rows) {
    for (int row = 0; row < rows; ++row) {
      if (session.Row(row).find(text) != std::string::npos) return row;
    }
    return -1;
  }
};

TEST_P(CollectionEndToEnd, SortFilterMarkSetASourceAndDeleteMarkedRecords) {
  const TerminalSize size = GetParam();
  TempDir dir;
  const std::filesystem::path modules = dir.File("modules");
  std::filesystem::create_directory(modules);
  // One order plays about eight seconds.
  const struct {
    const char* name;
    const char* title;
    int orders;
  } files[] = {{"alpha.mod", "tune one", 1},
               {"bravo.mod", "noise", 4},
               {"charlie.mod", "tune two", 2},
               {"delta.mod", "tune three", 3}};
  for (const auto& file : files) {
    ModulePlan plan;
    plan.title = file.title;
    plan.orders = file.orders;
    WriteModuleFile((modules / file.name).string(), plan);
  }
  PtySession::Options options;
  options.env["TROVANE_DB"] = dir.File("TROVANE.DBZ");
  options.args = {modules.string()};
  options.rows = size.rows;
  options.columns = size.columns;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("Imported")) << session.Screen();

  // By play time, then turned round: the longest first.
  session.Send(kF2);
  ASSERT_TRUE(session.WaitForText("Filter:")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas(" 1 of 4 ")) << session.Screen();
  session.Send(kF4);
  session.Send(kShiftF4);
  ASSERT_TRUE(session.WaitFor([&] {
    const int bravo = RowOf(session, "bravo.mod", size.rows);
    const int delta = RowOf(session, "delta.mod", size.rows);
    const int charlie = RowOf(session, "charlie.mod", size.rows);
    const int alpha = RowOf(session, "alpha.mod", size.rows);
    return bravo > 0 && bravo < delta && delta < charlie && charlie < alpha;
  })) << session.Screen();
  if (size.columns > 80) {
    EXPECT_TRUE(session.ScreenHas("▼Time")) << session.Screen();
    EXPECT_TRUE(session.ScreenHas("0:31")) << session.Screen();
  }

  // The filter keeps the three tunes; all three marked, then given one Source.
  session.Send("tune");
  ASSERT_TRUE(session.WaitFor([&] { return RowOf(session, "bravo.mod", size.rows) < 0; }))
      << session.Screen();
  session.Send(kCtrlA);
  ASSERT_TRUE(session.WaitForText("3 marked")) << session.Screen();
  session.Send(kF5);
  ASSERT_TRUE(session.WaitForText("Source of 3 records:")) << session.Screen();
  session.Send("Amiga disk 7");
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitForText("Set Source of 3 records to 'Amiga disk 7'?")) << session.Screen();
  session.Send("y");
  ASSERT_TRUE(session.WaitFor([&] {
    return session.Row(size.rows - 1).find("Set Source of 3 records to 'Amiga disk 7'") !=
           std::string::npos;
  })) << session.Screen();
  session.Send(K::kEscape);
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Filter:"); })) << session.Screen();

  // On the form, record by record in file-name order.
  session.Send(kCtrlHome);
  for (const auto& file : files) {
    ASSERT_TRUE(session.WaitForText(file.name)) << session.Screen();
    const bool tagged = std::string_view(file.name) != "bravo.mod";
    EXPECT_EQ(session.ScreenHas("Amiga disk 7"), tagged) << file.name << "\n" << session.Screen();
    session.Send(kPageDown);
  }

  // Two marked records deleted: the first two lines of the filter's three.
  session.Send(kF2);
  ASSERT_TRUE(session.WaitForText("Filter:")) << session.Screen();
  session.Send("tune");
  ASSERT_TRUE(session.WaitFor([&] { return RowOf(session, "bravo.mod", size.rows) < 0; }))
      << session.Screen();
  session.Send(kInsert);
  session.Send(kInsert);
  ASSERT_TRUE(session.WaitForText("2 marked")) << session.Screen();
  session.Send(kF8);
  ASSERT_TRUE(session.WaitForText("Delete the 2 records marked from the catalogue?"))
      << session.Screen();
  session.Send("y");
  ASSERT_TRUE(session.WaitFor([&] {
    return session.Row(size.rows - 1).find("Deleted 2 records") != std::string::npos;
  })) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("1 of 1 match (2)")) << session.Screen();
  session.Send(K::kEscape);
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Filter:"); })) << session.Screen();
  QuitAnsweringYes(session);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CollectionEndToEnd,
                         ::testing::Values(TerminalSize{25, 80}, TerminalSize{50, 160}),
                         [](const ::testing::TestParamInfo<TerminalSize>& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

}  // namespace
}  // namespace trovane
