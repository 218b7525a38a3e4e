/*
 * Tests how mouse presses on a scripted terminal reach the form. Clicks are queued on the fake
 * backend, and `Then` callbacks check state between events. `Run` drives the form and returns the
 * controls clicked, in order. The tests cover buttons, menu titles and drop-downs, text boxes,
 * combo list lines, inert areas, and a form centred in a larger terminal.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit_fixture.h"

namespace trovane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Points are {row, column}. For example, a rect with top 4 and height 3 gives row 5.
Point Middle(const Rect& r) {
  return {r.top + r.height / 2, r.left + r.width / 2};
}

TEST_F(ToolkitTest, APressOnAButtonFocusesAndClicksIt) {
  backend().Click(Middle(RectOf(ControlId::cmdNext)));
  // A press on the button's corner cell still counts as on the button, and the focus ends on the
  // last button pressed.
  backend().Click({RectOf(ControlId::cmdClear).top, RectOf(ControlId::cmdClear).left});  // frame
  EXPECT_THAT(Run(), ElementsAre(ControlId::cmdNext, ControlId::cmdClear));
  EXPECT_EQ(toolkit().focus(), ControlId::cmdClear);
}

TEST_F(ToolkitTest, APressOnATitleOpensItsDropDownAndOnAnEntryClicksIt) {
  const Rect reports = toolkit().menu().TitleRect(2);
  // Pressing a title with a drop-down opens it instead of producing a click, so only the entry's
  // command reaches `Run`.
  backend().Click({reports.top, reports.left + 1});
  backend().Then([this] {
    ASSERT_TRUE(toolkit().menu().dropdown_open());
    const Rect box = toolkit().menu().DropDownRect();
    backend().Click({box.top + 2, box.left + 3});  // its second entry
  });
  EXPECT_THAT(Run(), ElementsAre(ControlId::mnuReportsPrintCollection));
  EXPECT_FALSE(toolkit().menu().active());
}

TEST_F(ToolkitTest, AboutAndQuitOnTheBarActAtOnce) {
  // Titles 4 and 5 act at once, and a press at either end of their rect counts.
  backend().Click({toolkit().menu().TitleRect(4).top, toolkit().menu().TitleRect(4).left});
  backend().Click({toolkit().menu().TitleRect(5).top, toolkit().menu().TitleRect(5).right() - 1});
  EXPECT_THAT(Run(), ElementsAre(ControlId::mnuAbout, ControlId::mnuQuit));
}

TEST_F(ToolkitTest, APressOutsideAnOpenDropDownOnlyClosesIt) {
  backend().Alt('d');
  // With a drop-down open, this press only closes it. After F10 the press on the notes box only
  // leaves the bar, so the focus stays on the file name box.
  backend().Click(Middle(RectOf(ControlId::cmdNext)));
  backend().Then([this] { EXPECT_FALSE(toolkit().menu().active()); });
  backend().Press(Key::kF10);
  backend().Click(Middle(RectOf(ControlId::txtNotes)));
  EXPECT_THAT(Run(), IsEmpty());
  EXPECT_EQ(toolkit().focus(), ControlId::txtFileName);
}

TEST_F(ToolkitTest, APressOnTheOpenTitleClosesItsDropDown) {
  backend().Alt('s');
  backend().Click({toolkit().menu().TitleRect(3).top, toolkit().menu().TitleRect(3).left});
  EXPECT_THAT(Run(), IsEmpty());
  EXPECT_FALSE(toolkit().menu().active());
}

TEST_F(ToolkitTest, APressInATextBoxPlacesTheCaretWithoutSelecting) {
  const Rect r = RectOf(ControlId::txtTrackTitle);
  // The caret lands after "abc", so "-" gives "abc-def". The next press past the text moves the
  // caret to the end, and "!" makes 8 characters, which puts the cursor at left + 1 + 8.
  backend().Click({r.top + 1, r.left + 1 + 3});  // after "abc"
  backend().Type("-");
  backend().Click({r.top + 1, r.right() - 2});  // beyond the text: at its end
  backend().Type("!");
  Run([](ScreenToolkit& t) { t.SetText(ControlId::txtTrackTitle, "abcdef"); });
  EXPECT_EQ(toolkit().focus(), ControlId::txtTrackTitle);
  EXPECT_EQ(toolkit().GetText(ControlId::txtTrackTitle), "abc-def!");
  ASSERT_TRUE(backend().cursor.has_value());
  EXPECT_EQ(*backend().cursor, (Point{r.top + 1, r.left + 1 + 8}));
}

TEST_F(ToolkitTest, APressOnAListLinePutsItIntoTheField) {
  const auto* combo = static_cast<const ComboBox*>(toolkit().widget(ControlId::cmbQuality));
  const Rect r = combo->rect();
  // The second list line holds item "2" of the items 1 to 10 added below.
  backend().Click({combo->FirstListRow() + 1, r.left + 1});
  backend().Then([&] { EXPECT_EQ(toolkit().GetText(ControlId::cmbQuality), "2"); });
  // The mark at the list's foot scrolls it one line on.
  backend().Click({combo->FirstListRow() + combo->VisibleLines() - 1, r.right() - 1});
  backend().Then([&] { EXPECT_EQ(combo->list_top(), 1); });
  // With `list_top` at 1, the third visible line is index 3, so the field shows "4". None of these
  // presses count as clicks.
  backend().Click({combo->FirstListRow() + 2, r.left + 2});
  EXPECT_THAT(Run([](ScreenToolkit& t) {
                for (int i = 1; i <= 10; ++i)
                  t.AddListItem(ControlId::cmbQuality, std::to_string(i));
              }),
              IsEmpty());
  EXPECT_EQ(toolkit().GetText(ControlId::cmbQuality), "4");
  EXPECT_EQ(toolkit().focus(), ControlId::cmbQuality);
}

TEST_F(ToolkitTest, TheTitleRowMarksAndTheLabelsDoNothing) {
  for (int column = kForm.left; column < kForm.left + kForm.width; ++column) {
    backend().Click({kForm.top, column});
  }
  backend().Click(Middle(RectOf(ControlId::lblNotes)));
  // The terminal's corners lie outside the form.
  backend().Click({0, 0});
  backend().Click({24, 79});
  EXPECT_THAT(Run(), IsEmpty());
  EXPECT_EQ(toolkit().focus(), ControlId::txtFileName);
}

TEST_F(ToolkitTest, InALargerTerminalPressesAreTakenRelativeToTheCentredScreen) {
  // For a 31 × 100 terminal, the origin is ((31 − 25) / 2, (100 − 80) / 2) = (3, 10).
  backend().size = {31, 100};
  backend().Click(Middle(RectOf(ControlId::cmdPrevious)));
  EXPECT_THAT(Run(), ElementsAre(ControlId::cmdPrevious));
  EXPECT_EQ(backend().origin, (Point{3, 10}));
}

}  // namespace
}  // namespace trovane
