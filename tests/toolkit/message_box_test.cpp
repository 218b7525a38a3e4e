/*
 * Checks MessageBoxDialog's layout and how each BoxStyle is answered. A dialog built directly
 * gives the lines, rectangle and button rectangles to expect. toolkit().MessageBox then shows the
 * box modally, takes the events and Then checks queued on the fake backend beforehand, and returns
 * the Answer. Clicking by the probe's rectangles rests on the toolkit's box having the same layout
 * as one built from the same message, style and title.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/message_box.h"
#include "toolkit_fixture.h"

namespace trovane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One layout expectation: the text lines after splitting and wrapping, and the box width; the
// height and position follow from them.
struct LayoutCase {
  const char* name;
  std::string message;
  BoxStyle style;
  std::string title;
  std::vector<std::string> lines;
  int width;  // the box's, frame included
};

// Parameters print as their names in failure reports.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Repeat(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

std::vector<LayoutCase> LayoutCases() {
  // 70 a's and 20 b's with one blank between: too long for one line, so the wrap falls at the
  // blank.
  const std::string words = Repeat('a', 70) + " " + Repeat('b', 20);
  // A box is the text width plus a frame and one blank on each side, as in hard_wrap_at_76, where
  // 76 x's give 80, and wraps_at_a_blank, where 70 give 74, unless the buttons or the title need
  // more. A line end of any kind, CR LF, LF or CR, splits lines, and a trailing one leaves an
  // empty last line.
  return {
      {"one_line", "Overflow", BoxStyle::kOk, "Error", {"Overflow"}, 17},
      {"crlf_lf_cr", "one\r\ntwo\nthree\rfour", BoxStyle::kOk, "", {"one", "two", "three", "four"}, 10},
      {"ends_with_a_line_end",
       "       Trovane v1.0\r\n\r\nA catalogue for music module files\r\n",
       BoxStyle::kOk,
       "About",
       {"       Trovane v1.0", "", "A catalogue for music module files", ""},
       38},
      {"hard_wrap_at_76", Repeat('x', 100), BoxStyle::kOk, "", {Repeat('x', 76), Repeat('x', 24)}, 80},
      {"wraps_at_a_blank", words, BoxStyle::kOk, "", {Repeat('a', 70), Repeat('b', 20)}, 74},
      {"buttons_set_the_width", "Add it?", BoxStyle::kYesNoCancel, "", {"Add it?"}, 31},
      {"title_sets_the_width", "x", BoxStyle::kYesNo, "A rather long title", {"x"}, 31},
      // A path too long for the screen: its start and its end stay, the middle gives way.
      {"too_long_keeps_start_and_end", Repeat('s', 76) + Repeat('m', 76 * 30) + "THE-END",
       BoxStyle::kOk, "Error",
       [] {
         // The first 76 s's, 8 rows of m's, a row of dots for the dropped middle, 9 more rows of
         // m's, and the end. 20 lines make a 25-row box, the whole screen.
         std::vector<std::string> lines(1, Repeat('s', 76));
         for (int i = 0; i < 8; ++i) lines.push_back(Repeat('m', 76));
         lines.push_back("...");
         for (int i = 0; i < 9; ++i) lines.push_back(Repeat('m', 76));
         lines.push_back("THE-END");
         return lines;
       }(),
       80},
      // Five buttons: 58 cells of them, well inside 80 columns.
      {"answers_for_all_fit", "Replace it?", BoxStyle::kYesNoCancelAll, "IMPORT",
       {"Replace it?"}, 62},
  };
}

class MessageBoxLayout : public ToolkitTest, public ::testing::WithParamInterface<LayoutCase> {};

// Height is the lines plus 5: two frame rows, a blank above the text, a blank above the buttons,
// and the button row. The box is centred on 80 x 25, rounding down.
TEST_P(MessageBoxLayout, SizedToItsTextAndCentred) {
  const LayoutCase& c = GetParam();
  const MessageBoxDialog box(c.message, c.style, c.title);
  EXPECT_THAT(box.lines(), ElementsAreArray(c.lines));
  const Rect r = box.rect();
  EXPECT_EQ(r.width, c.width);
  EXPECT_EQ(r.height, static_cast<int>(c.lines.size()) + 5);
  EXPECT_EQ(r.left, (80 - r.width) / 2);
  EXPECT_EQ(r.top, (25 - r.height) / 2);

  // The same box through the toolkit, as the screen shows it.
  backend().Then([&] {
    // The top frame begins with the close mark in its second to fourth cells.
    EXPECT_EQ(TextAt({r.top, r.left}, 5), "╔[■]═");
    EXPECT_EQ(TextAt({r.bottom() - 1, r.right() - 1}, 1), "╝");
    if (!c.title.empty()) {
      EXPECT_NE(TextAt({r.top, r.left}, r.width).find(" " + c.title + " "), std::string::npos);
    }
    for (int i = 0; i < static_cast<int>(c.lines.size()); ++i) {
      const std::string& line = c.lines[i];
      // Each line is followed by a blank, so nothing is drawn past the text.
      EXPECT_EQ(TextAt({r.top + 2 + i, r.left + 2}, static_cast<int>(line.size()) + 1), line + " ")
          << "line " << i;
    }
    // A blank row above the text, and another above the buttons.
    EXPECT_EQ(TextAt({r.top + 1, r.left + 1}, r.width - 2), Repeat(' ', r.width - 2));
    EXPECT_EQ(TextAt({r.bottom() - 3, r.left + 1}, r.width - 2), Repeat(' ', r.width - 2));
  });
  // The Then check runs once the box is shown; Enter then closes it so that MessageBox returns.
  backend().Press(Key::kEnter);
  toolkit().MessageBox(c.message, c.style, c.title);
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageBoxLayout, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageBoxButtons, EachStyleShowsItsButtonsCentredWithoutAmpersands) {
  struct Case {
    BoxStyle style;
    std::vector<std::string> captions;
  };
  for (const Case& c : std::vector<Case>{{BoxStyle::kOk, {"OK"}},
                                         {BoxStyle::kYesNoCancel, {"Yes", "No", "Cancel"}},
                                         {BoxStyle::kYesNo, {"Yes", "No"}},
                                         {BoxStyle::kYesNoCancelAll,
                                          {"Yes", "No", "Cancel", "Yes to All", "No to All"}},
                                         {BoxStyle::kOkSkipErrors, {"OK", "Skip Errors"}}}) {
    // The message is long enough that the box is wider than any style's button row, so the margins
    // show centring rather than a snug fit.
    const MessageBoxDialog box("Message text long enough to centre the buttons", c.style, "T");
    std::vector<std::string> captions;
    for (const BoxButton& button : box.buttons())
      captions.push_back(button.caption.text);
    EXPECT_THAT(captions, ElementsAreArray(c.captions)) << "style " << static_cast<int>(c.style);
    const Rect first = box.buttons().front().rect;
    const Rect last = box.buttons().back().rect;
    // Buttons sit on the second-last row, just above the bottom frame.
    EXPECT_EQ(first.top, box.rect().bottom() - 2);
    // As many cells on each side of the row, give or take one.
    const int left_margin = first.left - box.rect().left;
    const int right_margin = box.rect().right() - last.right();
    EXPECT_LE(std::abs(left_margin - right_margin), 1) << "style " << static_cast<int>(c.style);
    // The first button has the focus on opening.
    EXPECT_EQ(box.focused_button(), 0);
  }
}

TEST_F(ToolkitTest, TheFocusedButtonIsLitAndItsAccessLetterMarked) {
  // Built only to read where the buttons will be.
  const MessageBoxDialog probe("Add it?", BoxStyle::kYesNoCancel, "IMPORT");
  const std::vector<BoxButton>& buttons = probe.buttons();
  backend().Then([&] {
    // Buttons are two blanks apart. The focused one is lit, with its access letter in the key
    // highlight; the next button's letter is marked, while Cancel's first letter is drawn plain.
    EXPECT_EQ(TextAt({buttons[0].rect.top, buttons[0].rect.left}, 27),
              "< Yes >  < No >  < Cancel >");
    EXPECT_EQ(screen().at(buttons[0].rect.top, buttons[0].rect.left + 2).style,
              Style::kHighlightKey);
    EXPECT_EQ(screen().at(buttons[0].rect.top, buttons[0].rect.left + 3).style, Style::kHighlight);
    EXPECT_EQ(screen().at(buttons[1].rect.top, buttons[1].rect.left + 2).style, Style::kAccessKey);
    EXPECT_EQ(screen().at(buttons[2].rect.top, buttons[2].rect.left + 2).style, Style::kNormal);
    // No text cursor shows while the box waits.
    EXPECT_FALSE(backend().cursor.has_value());
  });
  backend().Press(Key::kEnter);
  toolkit().MessageBox("Add it?", BoxStyle::kYesNoCancel, "IMPORT");
}

// How the user answers a box: given the box's own layout, push the events.
using Answering = std::function<void(FakeBackend&, const MessageBoxDialog&)>;

// Presses each key in turn.
Answering Keys(std::vector<Key> keys) {
  return [keys](FakeBackend& b, const MessageBoxDialog&) {
    for (const Key key : keys)
      b.Press(key);
  };
}
Answering Typed(std::string text) {
  return [text](FakeBackend& b, const MessageBoxDialog&) { b.Type(text); };
}
// Clicks the button's last cell.
Answering ClickButton(int index) {
  return [index](FakeBackend& b, const MessageBoxDialog& box) {
    const Rect r = box.buttons()[index].rect;
    b.Click({r.top, r.left + r.width - 1});
  };
}
// Clicks the ■ of the close mark, two cells in from the top-left corner.
Answering ClickCloseMark() {
  return [](FakeBackend& b, const MessageBoxDialog& box) {
    b.Click({box.rect().top, box.rect().left + 2});
  };
}

struct AnswerCase {
  const char* name;
  BoxStyle style;
  Answering answering;
  Answer answer;
};

// Parameters print as their names in failure reports.
void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class MessageBoxAnswers : public ToolkitTest, public ::testing::WithParamInterface<AnswerCase> {};

// The probe gives the button rectangles; the events are queued before MessageBox runs and takes
// them.
TEST_P(MessageBoxAnswers, AnswerAsTheStyleSays) {
  const AnswerCase& c = GetParam();
  const MessageBoxDialog probe("Question", c.style, "Title");
  c.answering(backend(), probe);
  EXPECT_EQ(toolkit().MessageBox("Question", c.style, "Title"), c.answer);
}

// Left from Yes wraps round to Cancel. Of x, c and n, only n answers. Escape and the close mark
// answer Cancel where there is a Cancel, and OK for the OK and OK Skip Errors boxes. A Yes/No box
// ignores Escape yet answers No to the close mark. With the answers for all, A gives Yes to All
// and L gives No to All.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageBoxAnswers,
    ::testing::Values(
        AnswerCase{"ok_enter", BoxStyle::kOk, Keys({Key::kEnter}), Answer::kOk},
        AnswerCase{"ok_space", BoxStyle::kOk, Typed(" "), Answer::kOk},
        AnswerCase{"ok_escape", BoxStyle::kOk, Keys({Key::kEscape}), Answer::kOk},
        AnswerCase{"ok_close", BoxStyle::kOk, ClickCloseMark(), Answer::kOk},
        AnswerCase{"ok_click", BoxStyle::kOk, ClickButton(0), Answer::kOk},
        AnswerCase{"ync_enter_is_yes", BoxStyle::kYesNoCancel, Keys({Key::kEnter}), Answer::kYes},
        AnswerCase{"ync_right", BoxStyle::kYesNoCancel, Keys({Key::kRight, Key::kEnter}), Answer::kNo},
        AnswerCase{"ync_tab_tab", BoxStyle::kYesNoCancel, Keys({Key::kTab, Key::kTab, Key::kEnter}),
                   Answer::kCancel},
        AnswerCase{"ync_left_wraps", BoxStyle::kYesNoCancel, Keys({Key::kLeft, Key::kEnter}),
                   Answer::kCancel},
        AnswerCase{"ync_backtab", BoxStyle::kYesNoCancel, Keys({Key::kBackTab, Key::kEnter}),
                   Answer::kCancel},
        AnswerCase{"ync_y", BoxStyle::kYesNoCancel, Typed("y"), Answer::kYes},
        AnswerCase{"ync_capital_n", BoxStyle::kYesNoCancel, Typed("N"), Answer::kNo},
        AnswerCase{"ync_other_letters_do_nothing", BoxStyle::kYesNoCancel, Typed("xcn"), Answer::kNo},
        AnswerCase{"ync_escape", BoxStyle::kYesNoCancel, Keys({Key::kEscape}), Answer::kCancel},
        AnswerCase{"ync_close", BoxStyle::kYesNoCancel, ClickCloseMark(), Answer::kCancel},
        AnswerCase{"ync_click_cancel", BoxStyle::kYesNoCancel, ClickButton(2), Answer::kCancel},
        AnswerCase{"yn_escape_does_nothing", BoxStyle::kYesNo, Keys({Key::kEscape, Key::kEnter}),
                   Answer::kYes},
        AnswerCase{"yn_close_is_no", BoxStyle::kYesNo, ClickCloseMark(), Answer::kNo},
        AnswerCase{"yn_y", BoxStyle::kYesNo, Typed("Y"), Answer::kYes},
        AnswerCase{"yn_alt_n", BoxStyle::kYesNo,
                   [](FakeBackend& b, const MessageBoxDialog&) { b.Alt('n'); }, Answer::kNo},
        AnswerCase{"yn_click_no", BoxStyle::kYesNo, ClickButton(1), Answer::kNo},
        // The answers for the rest of a command keep Y and N for Yes and No.
        AnswerCase{"all_enter_is_yes", BoxStyle::kYesNoCancelAll, Keys({Key::kEnter}),
                   Answer::kYes},
        AnswerCase{"all_y", BoxStyle::kYesNoCancelAll, Typed("y"), Answer::kYes},
        AnswerCase{"all_n", BoxStyle::kYesNoCancelAll, Typed("N"), Answer::kNo},
        AnswerCase{"all_a", BoxStyle::kYesNoCancelAll, Typed("a"), Answer::kYesToAll},
        AnswerCase{"all_l", BoxStyle::kYesNoCancelAll, Typed("L"), Answer::kNoToAll},
        // The question's own three buttons keep their places; the answers for all come after.
        AnswerCase{"all_right_is_no", BoxStyle::kYesNoCancelAll, Keys({Key::kRight, Key::kEnter}),
                   Answer::kNo},
        AnswerCase{"all_right_three_is_yes_to_all", BoxStyle::kYesNoCancelAll,
                   Keys({Key::kRight, Key::kRight, Key::kRight, Key::kEnter}), Answer::kYesToAll},
        AnswerCase{"all_click_cancel", BoxStyle::kYesNoCancelAll, ClickButton(2),
                   Answer::kCancel},
        AnswerCase{"all_click_no_to_all", BoxStyle::kYesNoCancelAll, ClickButton(4),
                   Answer::kNoToAll},
        AnswerCase{"all_escape", BoxStyle::kYesNoCancelAll, Keys({Key::kEscape}), Answer::kCancel},
        AnswerCase{"all_close", BoxStyle::kYesNoCancelAll, ClickCloseMark(), Answer::kCancel},
        AnswerCase{"errors_enter_is_ok", BoxStyle::kOkSkipErrors, Keys({Key::kEnter}),
                   Answer::kOk},
        AnswerCase{"errors_s", BoxStyle::kOkSkipErrors, Typed("s"), Answer::kSkipErrors},
        AnswerCase{"errors_tab", BoxStyle::kOkSkipErrors, Keys({Key::kTab, Key::kEnter}),
                   Answer::kSkipErrors},
        AnswerCase{"errors_escape", BoxStyle::kOkSkipErrors, Keys({Key::kEscape}), Answer::kOk},
        AnswerCase{"errors_close", BoxStyle::kOkSkipErrors, ClickCloseMark(), Answer::kOk},
        AnswerCase{"errors_click_skip", BoxStyle::kOkSkipErrors, ClickButton(1),
                   Answer::kSkipErrors},
        AnswerCase{"the_wheel_answers_nothing", BoxStyle::kYesNo,
                   [](FakeBackend& b, const MessageBoxDialog& box) {
                     // A wheel notch over No answers nothing and leaves the focus on Yes, so the
                     // following Enter answers Yes.
                     const Rect r = box.buttons()[1].rect;
                     b.Wheel({r.top, r.left + 1}, 1);
                     b.Press(Key::kEnter);
                   },
                   Answer::kYes}),
    [](const auto& info) { return std::string(info.param.name); });

// A press on the blank row inside the box and one at the screen origin outside it neither answer
// nor beep; n then answers No.
TEST_F(ToolkitTest, AClickBesideTheButtonsDoesNothing) {
  const MessageBoxDialog probe("Question", BoxStyle::kYesNo, "Title");
  backend().Click({probe.rect().top + 2, probe.rect().left + 1});
  backend().Click({0, 0});
  backend().Then([this] { EXPECT_EQ(backend().beeps, 0); });
  backend().Type("n");
  EXPECT_EQ(toolkit().MessageBox("Question", BoxStyle::kYesNo, "Title"), Answer::kNo);
}

// Ctrl+D clicks Delete, whose handler opens the box. Ctrl+C and Alt+p are then swallowed by the
// box, Tab moves to No, and Enter answers it. The form is back cell for cell, and the next Ctrl+C
// reaches the form and clicks Clear.
TEST_F(ToolkitTest, ABoxFromAClickIsModalAndTheFormReturnsAfterIt) {
  std::vector<Answer> answers;
  CellBuffer before;
  backend().Then([&] { before = screen(); });
  backend().Ctrl('D');
  backend().Ctrl('C');  // inside the box: no shortcut
  backend().Alt('p');   // nor an access key of the form
  backend().Press(Key::kTab);
  backend().Press(Key::kEnter);
  backend().Then([&] { EXPECT_EQ(screen(), before); });
  backend().Ctrl('C');
  const auto clicks = Run({}, [&](ControlId id) {
    if (id == ControlId::mnuDataDelete) {
      answers.push_back(toolkit().MessageBox("Delete it?", BoxStyle::kYesNo, "Delete"));
    }
  });
  EXPECT_THAT(clicks, ElementsAre(ControlId::mnuDataDelete, ControlId::mnuDataClear));
  EXPECT_THAT(answers, ElementsAre(Answer::kNo));
}

// Whether any of the screen's rows contains the text.
bool Shows(const CellBuffer& screen, const std::string& text) {
  for (int row = 0; row < CellBuffer::kRows; ++row) {
    if (screen.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// By the time the box's first Then check runs, the idle hook has run exactly once and the screen
// has been presented, so the box is drawn before it waits for a key.
TEST_F(ToolkitTest, ABoxShowsAtOnceAndRunsTheIdleHookBeforeItWaits) {
  int hooks = 0;
  toolkit().SetIdleHook([&] { ++hooks; });
  backend().Then([&] {
    EXPECT_EQ(hooks, 1);
    EXPECT_GE(backend().presents, 1);
    EXPECT_TRUE(Shows(screen(), "Hello"));
  });
  backend().Press(Key::kEnter);
  toolkit().MessageBox("Hello", BoxStyle::kOk, "Hi");
  // After the box, the screen no longer shows it.
  EXPECT_FALSE(Shows(screen(), "Hello"));
}

}  // namespace
}  // namespace trovane
