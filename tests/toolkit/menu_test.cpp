/*
 * Checks the menu bar and its drop-downs through the toolkit fixture. Alt letters, F10 and arrows
 * are queued on the fake backend; Run takes them and returns the controls clicked. The drop-down's
 * rectangle and cells are compared with the kMenus table. EntriesOf reads that table the way the
 * drop-down should: titles at level 0, and their entries after them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "toolkit_fixture.h"

namespace trovane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The entries of a title of the menu table, as the drop-down should list them.
std::vector<const MenuSpec*> EntriesOf(ControlId title) {
  std::vector<const MenuSpec*> entries;
  // Rows at level 0 are titles, and each deeper row that follows belongs to the last title seen,
  // so inside is reset on every title row.
  bool inside = false;
  for (const MenuSpec& menu : kMenus) {
    if (menu.level == 0) {
      inside = menu.id == title;
    } else if (inside) {
      entries.push_back(&menu);
    }
  }
  return entries;
}

struct DropDownCase {
  char letter;
  ControlId title;
};

// gtest prints the case as its Alt key in failure reports.
void PrintTo(const DropDownCase& c, std::ostream* os) {
  *os << "Alt+" << c.letter;
}

class DropDown : public ToolkitTest, public ::testing::WithParamInterface<DropDownCase> {};

TEST_P(DropDown, ListsItsEntriesWithShortcutNamesRightAligned) {
  // Alt plus the title's letter opens its drop-down with the first entry current.
  backend().Alt(GetParam().letter);
  Run();
  const Rect box = toolkit().menu().DropDownRect();
  ASSERT_GT(box.height, 0) << "no drop-down open";
  const std::vector<const MenuSpec*> entries = EntriesOf(GetParam().title);
  // One row per entry, plus the top and bottom frame rows.
  ASSERT_EQ(box.height, static_cast<int>(entries.size()) + 2);
  EXPECT_EQ(box.top, kForm.top + 2);  // just below the bar
  EXPECT_EQ(TextAt({box.top, box.left}, 1), "┌");
  EXPECT_EQ(TextAt({box.bottom() - 1, box.right() - 1}, 1), "┘");
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    const std::string text(entries[i]->caption);
    const std::string shortcut = ShortcutName(entries[i]->shortcut);
    const int row = box.top + 1 + i;
    EXPECT_EQ(TextAt({row, box.left + 2}, static_cast<int>(text.size())), text);
    // The name ends one blank before the frame, whatever the entry's length.
    const int name_width = static_cast<int>(shortcut.size());
    // The shortcut name ends two cells before the box's right edge, followed by one blank and then
    // the frame.
    EXPECT_EQ(TextAt({row, box.right() - 2 - name_width}, name_width + 2), shortcut + " │");
    EXPECT_EQ(screen().at(row, box.left + 1).style, i == 0 ? Style::kHighlight : Style::kNormal);
  }
  EXPECT_EQ(toolkit().menu().current_entry(), 0);
}

// Upper and lower case letters both open titles, as Alt R here and Alt r further down show.
INSTANTIATE_TEST_SUITE_P(EveryTitle, DropDown,
                         ::testing::Values(DropDownCase{'d', ControlId::mnuData},
                                           DropDownCase{'i', ControlId::mnuIndex},
                                           DropDownCase{'R', ControlId::mnuReports},
                                           DropDownCase{'s', ControlId::mnuSearch}));

TEST_F(ToolkitTest, DataDropDownReadsAsTheMenuTableSays) {
  backend().Alt('d');
  Run();
  const Rect box = toolkit().menu().DropDownRect();
  // The box is 37 cells wide: 2 cells, then 25 for the longest entry, Remove Missing Records...,
  // then 9 blanks and the frame. Add's row adds up the same: 5 cells, 24 blanks, and Ctrl+A with
  // its blank and frame.
  EXPECT_EQ(TextAt({box.top + 1, box.left}, box.width),
            "│ Add" + std::string(24, ' ') + "Ctrl+A │");
  EXPECT_EQ(TextAt({box.top + 5, box.left}, box.width),
            "│ Read Directory" + std::string(20, ' ') + "│");
  EXPECT_EQ(TextAt({box.top + 9, box.left}, box.width),
            "│ Read Directory Tree" + std::string(15, ' ') + "│");
  // The longest entry sets the width, with room for the widest shortcut name beside it.
  EXPECT_EQ(TextAt({box.top + 12, box.left}, box.width),
            "│ Remove Missing Records..." + std::string(9, ' ') + "│");
}

TEST_F(ToolkitTest, SearchDropDownNamesF2BesideList) {
  backend().Alt('s');
  Run();
  const Rect box = toolkit().menu().DropDownRect();
  // 19 cells: List... after the frame and a blank, then 6 blanks, and F2 with its blank and frame.
  EXPECT_EQ(TextAt({box.top + 3, box.left}, box.width), "│ List..." + std::string(6, ' ') + "F2 │");
}

TEST_F(ToolkitTest, AboutAndQuitAreChosenAtOnceWithAlt) {
  // About and Quit have no drop-down: their Alt keys click them outright and leave the menu
  // inactive.
  backend().Alt('a');
  backend().Alt('Q');
  EXPECT_THAT(Run(), ElementsAre(ControlId::mnuAbout, ControlId::mnuQuit));
  EXPECT_FALSE(toolkit().menu().active());
}

TEST_F(ToolkitTest, ArrowsWalkTheBarAndTheDropDowns) {
  // Right moves to Index, Enter opens it, and two Downs and Enter choose its third entry. Alt r
  // opens Reports, and Up from its first entry wraps to the last. Alt s opens Search, Left moves
  // the open drop-down to Reports, and its second entry is chosen.
  backend().Press(Key::kF10);  // Data lit
  backend().Press(Key::kRight);
  backend().Press(Key::kEnter);  // Index opens
  backend().Press(Key::kDown);
  backend().Press(Key::kDown);
  backend().Press(Key::kEnter);  // its third entry
  backend().Alt('r');
  backend().Press(Key::kUp);  // wraps to the last entry
  backend().Press(Key::kEnter);
  backend().Alt('s');
  backend().Press(Key::kLeft);  // the open drop-down follows: Reports
  backend().Press(Key::kDown);
  backend().Press(Key::kEnter);
  EXPECT_THAT(Run(), ElementsAre(ControlId::mnuIndexQuality, ControlId::mnuReportsDuplicates,
                                 ControlId::mnuReportsPrintCollection));
}

TEST_F(ToolkitTest, EnterOnAboutInTheBarChoosesIt) {
  // F10 lights Data and four Rights reach About, the fifth title; Down on a title without entries
  // chooses it.
  backend().Press(Key::kF10);
  for (int i = 0; i < 4; ++i)
    backend().Press(Key::kRight);
  backend().Press(Key::kDown);
  EXPECT_THAT(Run(), ElementsAre(ControlId::mnuAbout));
}

TEST_F(ToolkitTest, EscapeClosesTheDropDownThenLeavesTheBar) {
  backend().Alt('d');
  backend().Press(Key::kEscape);
  backend().Then([this] {
    EXPECT_TRUE(toolkit().menu().active());
    EXPECT_FALSE(toolkit().menu().dropdown_open());
  });
  backend().Press(Key::kEscape);
  backend().Then([this] { EXPECT_FALSE(toolkit().menu().active()); });
  EXPECT_THAT(Run(), IsEmpty());
}

TEST_F(ToolkitTest, ShortcutsAndTypingDoNothingWhileADropDownIsOpen) {
  // While Data's drop-down is open, Ctrl+A, a typed x and a form's access key are all swallowed.
  // Only after both Escapes does Ctrl+A click Add, once, and the file name field is left as it
  // was.
  backend().Alt('d');
  backend().Ctrl('A');
  backend().Type("x");
  backend().Alt('p');  // a button's access key
  backend().Then([this] { EXPECT_TRUE(toolkit().menu().dropdown_open()); });
  backend().Press(Key::kEscape);
  backend().Press(Key::kEscape);
  backend().Ctrl('A');
  EXPECT_THAT(Run(), ElementsAre(ControlId::mnuDataAdd));
  EXPECT_EQ(toolkit().GetText(ControlId::txtFileName), " ");
}

TEST_F(ToolkitTest, TheCursorHidesWhileTheMenuIsActive) {
  // The form shows a cursor, and F10 hides it while the bar is active.
  backend().Then([this] { EXPECT_TRUE(backend().cursor.has_value()); });
  backend().Press(Key::kF10);
  backend().Then([this] { EXPECT_FALSE(backend().cursor.has_value()); });
  Run();
}

}  // namespace
}  // namespace trovane
