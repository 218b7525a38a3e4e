/*
 * Runs the form loop with queued keys and checks how each key reaches the form: menu shortcuts,
 * Alt access keys, Enter and space on buttons, tab order, typing into text boxes, the quality
 * list, and what happens when a handler throws or ends the program. The fixture's Run returns the
 * controls whose clicks reached the handler, in order; its first argument sets up the form and its
 * second handles clicks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit_fixture.h"

namespace trovane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The controls that take the focus, in rising tab index, as the form table orders them.
std::vector<ControlId> TabOrderFromTheTable() {
  std::vector<const ControlSpec*> stops;
  for (const ControlSpec& control : kControls) {
    // Labels never take the focus, so every other control is a tab stop.
    if (control.kind != ControlKind::kLabel) stops.push_back(&control);
  }
  std::sort(stops.begin(), stops.end(),
            [](const ControlSpec* a, const ControlSpec* b) { return a->tab_index < b->tab_index; });
  std::vector<ControlId> order;
  for (const ControlSpec* stop : stops)
    order.push_back(stop->id);
  return order;
}

// Tab until `target` has the focus.
void TabTo(FakeBackend& backend, ControlId target) {
  // TabTo presses Tab once for each stop that comes before the target in table order. It therefore
  // counts from the first stop, wherever the focus currently is.
  for (const ControlId id : TabOrderFromTheTable()) {
    if (id == target) return;
    backend.Press(Key::kTab);
  }
}

TEST_F(ToolkitTest, LoadIsRaisedFirstAndTheFocusStartsOnTheFileName) {
  std::vector<std::pair<ControlId, Event>> events;
  try {
    // RunForm ends only by throwing ProgramEnd, which is caught here so that the recorded events
    // can be checked.
    toolkit().RunForm([&](ControlId id, Event event) { events.emplace_back(id, event); });
  } catch (const ProgramEnd&) {
  }
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), std::make_pair(ControlId::Trovane, Event::kLoad));
  EXPECT_EQ(toolkit().focus(), ControlId::txtFileName);
}

TEST_F(ToolkitTest, EveryShortcutOfTheMenuTableClicksItsEntry) {
  std::vector<ControlId> expected;
  for (const MenuSpec& menu : kMenus) {
    if (menu.shortcut == 0) continue;
    const std::string name = ShortcutName(menu.shortcut);
    if (name == "F2") {
      backend().Press(Key::kF2);
    } else if (name == "F3") {
      backend().Press(Key::kF3);
    } else {
      ASSERT_TRUE(IsCtrlShortcut(menu.shortcut)) << name << ": no key of the fake backend";
      // The test treats the low byte of a Ctrl shortcut as a control code: 3, for example, gives
      // 'A' + 3 - 1 = 'C'.
      backend().Ctrl(static_cast<char>('A' + (menu.shortcut & 0xFF) - 1));
    }
    expected.push_back(menu.id);
  }
  ASSERT_THAT(expected, ::testing::Contains(ControlId::mnuDataClear));
  ASSERT_THAT(expected, ::testing::Contains(ControlId::mnuSearchList));
  // Each key must click its own entry, in table order.
  EXPECT_THAT(Run(), ElementsAreArray(expected));
}

TEST_F(ToolkitTest, CtrlCIsAClickOfClearWhereverTheFocusIs) {
  TabTo(backend(), ControlId::cmdNext);
  backend().Ctrl('C');
  EXPECT_THAT(Run(), ElementsAre(ControlId::mnuDataClear));
  // The shortcut clicks Clear and leaves the focus on the button it was on.
  EXPECT_EQ(toolkit().focus(), ControlId::cmdNext);
}

TEST_F(ToolkitTest, OtherCtrlKeysNeitherClickNorType) {
  backend().Ctrl('E');
  backend().Ctrl('Q');
  backend().Ctrl('Z');
  EXPECT_THAT(Run(), IsEmpty());
  // The file name keeps its starting text, which shows that none of these Ctrl keys inserted a
  // character.
  EXPECT_EQ(toolkit().GetText(ControlId::txtFileName), " ");
}

// With a button focused, plain letters, upper or lower case, click nothing.
TEST_F(ToolkitTest, APlainLetterNeverClicksAButton) {
  TabTo(backend(), ControlId::cmdClear);
  backend().Type("cpnCPN");
  TabTo(backend(), ControlId::cmdPrevious);  // from cmdClear, one step on
  backend().Type("p");
  EXPECT_THAT(Run(), IsEmpty());
}

// Access letters match regardless of case. The focus stays in the file name box, so "ab" and the
// final "c" go into the box ahead of its starting blank.
TEST_F(ToolkitTest, AltAccessKeysClickButtonsWithoutMovingTheFocus) {
  backend().Type("ab");
  backend().Alt('p');
  backend().Alt('N');
  backend().Alt('c');
  backend().Type("c");
  EXPECT_THAT(Run(), ElementsAre(ControlId::cmdPrevious, ControlId::cmdNext, ControlId::cmdClear));
  EXPECT_EQ(toolkit().focus(), ControlId::txtFileName);
  EXPECT_EQ(toolkit().GetText(ControlId::txtFileName), "abc ");
}

TEST_F(ToolkitTest, EnterAndSpaceClickTheFocusedButtonButEnterInATextBoxDoesNothing) {
  // Enter in the file name box clicks nothing; it is the only key here that does not reach Clear.
  backend().Press(Key::kEnter);
  TabTo(backend(), ControlId::cmdClear);
  backend().Press(Key::kEnter);
  backend().Type(" ");
  EXPECT_THAT(Run(), ElementsAre(ControlId::cmdClear, ControlId::cmdClear));
}

TEST_F(ToolkitTest, TabAndShiftTabFollowTheTabOrderOfTheTable) {
  const std::vector<ControlId> order = TabOrderFromTheTable();
  std::vector<ControlId> seen;
  for (std::size_t i = 0; i < order.size(); ++i) {
    backend().Then([&] { seen.push_back(toolkit().focus()); });
    backend().Press(Key::kTab);
  }
  // After one Tab per stop the focus has wrapped back to the first stop, and one BackTab from
  // there reaches the last stop.
  backend().Then([&] { seen.push_back(toolkit().focus()); });  // round again
  backend().Press(Key::kBackTab);
  backend().Then([&] { seen.push_back(toolkit().focus()); });
  Run();
  std::vector<ControlId> expected = order;
  expected.push_back(order.front());
  expected.push_back(order.back());
  EXPECT_THAT(seen, ElementsAreArray(expected));
}

TEST_F(ToolkitTest, TypingGoesToTheFocusedBoxAndATabbedIntoBoxIsReplaced) {
  backend().Press(Key::kEnd);
  backend().Type("x");
  // Tabbing into a box selects its text, so "9" replaces "1,234".
  backend().Press(Key::kTab);  // txtFileSize, its text selected
  backend().Type("9");
  // The setup's two blanks plus the typed "x" are all selected again and are replaced by the next
  // typed text.
  backend().Press(Key::kBackTab);  // back again: all of "  x" selected
  backend().Type("NEW.MOD");
  Run([](ScreenToolkit& t) {
    t.SetText(ControlId::txtFileName, "  ");
    t.SetText(ControlId::txtFileSize, "1,234");
  });
  EXPECT_EQ(toolkit().GetText(ControlId::txtFileName), "NEW.MOD");
  EXPECT_EQ(toolkit().GetText(ControlId::txtFileSize), "9");
}

// With the list holding 1 to 10, Down from an empty field gives "1", two more give "3", and Up
// gives "2". After "9" is typed, Down moves on to "10". Further Downs stay at the end of the list,
// and the last Up goes back to "9".
TEST_F(ToolkitTest, UpAndDownWalkTheQualityListIntoItsField) {
  TabTo(backend(), ControlId::cmbQuality);
  std::vector<std::string> seen;
  const auto look = [&] { seen.push_back(toolkit().GetText(ControlId::cmbQuality)); };
  backend().Press(Key::kDown);
  backend().Then(look);
  backend().Press(Key::kDown);
  backend().Press(Key::kDown);
  backend().Then(look);
  backend().Press(Key::kUp);
  backend().Then(look);
  // Typing replaces the line walked to, and the walk goes on from a matching line.
  backend().Type("9");
  backend().Press(Key::kDown);
  backend().Then(look);
  backend().Press(Key::kDown);
  backend().Press(Key::kDown);
  backend().Then(look);
  backend().Press(Key::kUp);
  EXPECT_THAT(Run([](ScreenToolkit& t) {
                for (int i = 1; i <= 10; ++i)
                  t.AddListItem(ControlId::cmbQuality, std::to_string(i));
              }),
              IsEmpty());
  EXPECT_THAT(seen, ElementsAre("1", "3", "2", "10", "10"));
  EXPECT_EQ(toolkit().GetText(ControlId::cmbQuality), "9");
}

TEST_F(ToolkitTest, AnExceptionFromAHandlerLeavesRunForm) {
  backend().Ctrl('T');
  // The click from Ctrl+T throws inside the handler, and the exception leaves RunForm unchanged.
  EXPECT_THROW(toolkit().RunForm([](ControlId, Event event) {
    if (event == Event::kClick) throw std::runtime_error("boom");
  }),
               std::runtime_error);
}

// Alt+q clicks Quit. EndProgram then throws ProgramEnd with status 0 instead of letting RunForm
// return.
TEST_F(ToolkitTest, EndProgramEndsTheRunWithStatusZero) {
  backend().Alt('q');
  try {
    toolkit().RunForm([this](ControlId id, Event) {
      if (id == ControlId::mnuQuit) toolkit().EndProgram();
    });
    FAIL() << "RunForm returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
}

TEST_F(ToolkitTest, TheHandlerCanChangeTheFormAndTheScreenFollows) {
  backend().Ctrl('R');
  // The click handler changes the text box, and the screen read back afterwards shows the new
  // text, so the form is redrawn after the handler returns.
  Run({}, [this](ControlId) { toolkit().SetText(ControlId::txtFileName, "AFTER.MOD"); });
  const Rect r = RectOf(ControlId::txtFileName);
  EXPECT_EQ(TextAt({r.top + 1, r.left + 1}, 10), "AFTER.MOD ");
}

}  // namespace
}  // namespace trovane
