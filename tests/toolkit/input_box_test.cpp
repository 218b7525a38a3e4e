/*
 * Tests InputBoxDialog on its own for prompt wrapping, centring and the preselected default, then
 * tests it through toolkit().InputBox. In the toolkit tests, events are first queued on the fake
 * backend, and then InputBox runs its modal loop over them and returns the field's text, or an
 * empty string on cancel. A probe dialog built with the same arguments gives the geometry that
 * clicks and screen checks need.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "toolkit/input_box.h"
#include "toolkit_fixture.h"

namespace trovane {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// Sixty five-letter words with spaces make 360 characters. Five words take 29 columns and a sixth
// would need 35, so each line holds five words and the prompt stops at nine lines.
TEST(InputBoxLayout, PromptWrapsIntoAtMostNineLinesOfThirtyColumns) {
  std::string prompt;
  for (int i = 0; i < 60; ++i)
    prompt += "word" + std::to_string(i % 10) + " ";
  const InputBoxDialog box(prompt, "SEARCH", "");
  ASSERT_THAT(box.lines(), SizeIs(9));
  for (const std::string& line : box.lines()) {
    EXPECT_LE(line.size(), 30u) << line;
    // No line ends in a blank, so every break falls between words and none splits a word.
    EXPECT_NE(line.back(), ' ') << "broken inside a word: " << line;
  }
  EXPECT_EQ(box.lines()[0], "word0 word1 word2 word3 word4");
}

TEST(InputBoxLayout, ShortPromptIsOneLineAndTheBoxIsCentred) {
  const InputBoxDialog box("Directory:", "IMPORT", "/music");
  EXPECT_THAT(box.lines(), ElementsAre("Directory:"));
  const Rect r = box.rect();
  // The box is centred on the 80 by 25 screen; the division rounds toward the top left.
  EXPECT_EQ(r.left, (80 - r.width) / 2);
  EXPECT_EQ(r.top, (25 - r.height) / 2);
  // The field lies below the prompt, inside the box, and the buttons below it.
  EXPECT_GT(box.field().rect().top, r.top + 2);
  EXPECT_LT(box.field().rect().bottom(), box.buttons()[0].rect.top);
  EXPECT_LT(box.buttons()[0].rect.top, r.bottom() - 1);
  // The whole default is selected, from 0 to 6, the length of "/music", so typing replaces it.
  EXPECT_EQ(box.field().field().selection_start(), 0);
  EXPECT_EQ(box.field().field().selection_end(), 6);
}

TEST_F(ToolkitTest, InputBoxScreenShowsTitlePromptSelectedDefaultAndButtons) {
  const InputBoxDialog probe("Directory to import:", "IMPORT", "/music");
  const Rect r = probe.rect();
  const Rect field = probe.field().rect();
  // This check runs while the dialog is open, before the queued Enter closes it.
  backend().Then([&] {
    EXPECT_NE(TextAt({r.top, r.left}, r.width).find(" IMPORT "), std::string::npos);
    EXPECT_EQ(TextAt({r.top + 2, r.left + 2}, 20), "Directory to import:");
    EXPECT_EQ(TextAt({field.top + 1, field.left}, 8), "│/music ");
    EXPECT_EQ(screen().at(field.top + 1, field.left + 1).style, Style::kSelection);
    const Rect ok = probe.buttons()[0].rect;
    EXPECT_EQ(TextAt({ok.top, ok.left}, 18), "< OK >  < Cancel >");
    ASSERT_TRUE(backend().cursor.has_value());
    // The caret stands after the selected text, one column for the left bar plus six for "/music".
    EXPECT_EQ(*backend().cursor, (Point{field.top + 1, field.left + 7}));
  });
  backend().Press(Key::kEnter);
  EXPECT_EQ(toolkit().InputBox("Directory to import:", "IMPORT", "/music"), "/music");
}

// A named scenario: `answering` queues events, using the probe for click positions, and `answer`
// is what InputBox must return.
struct InputCase {
  const char* name;
  std::function<void(FakeBackend&, const InputBoxDialog&)> answering;
  std::string answer;
};

// Parameters print as their names in failure reports.
void PrintTo(const InputCase& c, std::ostream* os) {
  *os << c.name;
}

class InputBoxAnswers : public ToolkitTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputBoxAnswers, GiveTheFieldOrNothing) {
  const InputBoxDialog probe("Name:", "SEARCH", "old");
  GetParam().answering(backend(), probe);
  EXPECT_EQ(toolkit().InputBox("Name:", "SEARCH", "old"), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputBoxAnswers,
    ::testing::Values(
        InputCase{"enter_keeps_the_default",
                  [](FakeBackend& b, const InputBoxDialog&) { b.Press(Key::kEnter); }, "old"},
        InputCase{"typing_replaces_the_selected_default",
                  [](FakeBackend& b, const InputBoxDialog&) {
                    // The default is selected when the box opens, so the typed text replaces it
                    // completely.
                    b.Type("new");
                    b.Press(Key::kEnter);
                  },
                  "new"},
        InputCase{"end_then_typing_appends",
                  [](FakeBackend& b, const InputBoxDialog&) {
                    // End clears the selection and puts the caret after "old", so the typed text
                    // is appended.
                    b.Press(Key::kEnd);
                    b.Type("er");
                    b.Press(Key::kEnter);
                  },
                  "older"},
        InputCase{"escape_is_cancel",
                  [](FakeBackend& b, const InputBoxDialog&) {
                    // Escape returns an empty string even after the field has been edited.
                    b.Type("new");
                    b.Press(Key::kEscape);
                  },
                  ""},
        InputCase{"close_mark_is_ok",
                  [](FakeBackend& b, const InputBoxDialog& box) {
                    b.Type("typed");
                    // Clicking the close mark, one column right of the top-left corner, returns
                    // the typed text as OK would.
                    b.Click({box.rect().top, box.rect().left + 1});
                  },
                  "typed"},
        InputCase{"cancel_button",
                  [](FakeBackend& b, const InputBoxDialog& box) {
                    b.Click({box.buttons()[1].rect.top, box.buttons()[1].rect.left});
                  },
                  ""},
        InputCase{"ok_button",
                  [](FakeBackend& b, const InputBoxDialog& box) {
                    // Backspace deletes the whole selected default, so OK returns an empty field;
                    // the empty answer here is not a cancel.
                    b.Press(Key::kBackspace);
                    b.Click({box.buttons()[0].rect.top, box.buttons()[0].rect.left + 2});
                  },
                  ""},
        InputCase{"enter_on_cancel_cancels",
                  [](FakeBackend& b, const InputBoxDialog&) {
                    // Two Tabs move the focus from the field to OK and then to Cancel, where Enter
                    // clicks Cancel.
                    b.Press(Key::kTab);
                    b.Press(Key::kTab);
                    b.Press(Key::kEnter);
                  },
                  ""},
        InputCase{"space_on_ok_is_ok_and_space_in_the_field_types",
                  [](FakeBackend& b, const InputBoxDialog&) {
                    // The space typed in the field becomes text, while the space after Tab lands
                    // on OK and clicks it.
                    b.Press(Key::kEnd);
                    b.Type(" x");
                    b.Press(Key::kTab);
                    b.Type(" ");
                  },
                  "old x"},
        InputCase{"tab_back_to_the_field_selects_it_again",
                  [](FakeBackend& b, const InputBoxDialog&) {
                    // Returning to the field with BackTab selects all of it again, so "z" replaces
                    // "old" instead of being added at the end.
                    b.Press(Key::kEnd);
                    b.Press(Key::kTab);
                    b.Press(Key::kBackTab);
                    b.Type("z");
                    b.Press(Key::kEnter);
                  },
                  "z"},
        InputCase{"a_click_in_the_field_places_the_caret",
                  [](FakeBackend& b, const InputBoxDialog& box) {
                    // Column left + 1 is the first text cell, so a click at left + 2 puts the
                    // caret after "o".
                    b.Click({box.field().rect().top + 1, box.field().rect().left + 2});
                    b.Type("-");
                    b.Press(Key::kEnter);
                  },
                  "o-ld"}),
    [](const auto& info) { return std::string(info.param.name); });

// U+4E2D has no code page 437 form, so it is refused with one beep. The é is stored as its code
// page 437 byte, which shows that InputBox returns code page 437 bytes.
TEST_F(ToolkitTest, ACharacterWithoutCodePage437FormIsRefusedWithABeep) {
  backend().Press(Key::kEnd);
  backend().TypeChar(U'\u4E2D');
  backend().TypeChar(U'\u00E9');  // é is byte 0x82
  backend().Press(Key::kEnter);
  EXPECT_EQ(toolkit().InputBox("Name:", "SEARCH", "caf"), "caf\x82");
  EXPECT_EQ(backend().beeps, 1);
}

}  // namespace
}  // namespace trovane
