#include <gtest/gtest.h>

#include <string>

#include "support/fake_backend.h"
#include "toolkit/edit_field.h"
#include "toolkit/input_box.h"
#include "toolkit_fixture.h"

namespace trovane {
namespace {

InputEvent Press(Key key, bool shift = false) {
  InputEvent event = FakeBackend::KeyEvent(key);
  event.shift = shift;
  return event;
}

InputEvent Char(char32_t ch) {
  InputEvent event = FakeBackend::KeyEvent(Key::kChar);
  event.ch = ch;
  return event;
}

void Type(EditField& field, std::string_view text) {
  for (const char c : text)
    field.HandleKey(Char(static_cast<unsigned char>(c)));
}

// What a field of `width` cells shows, read off a screen.
std::string Shown(const EditField& field, int width, bool focused = true) {
  CellBuffer screen;
  field.Draw(screen, {0, 0}, focused);
  return screen.TextAt({0, 0}, width);
}

TEST(EditField, ScrollsSidewaysToKeepTheCaretInView) {
  EditField field(5);
  Type(field, "abcdefgh");
  // The caret stands after the last byte, in the window's last cell.
  EXPECT_EQ(field.caret(), 8);
  EXPECT_EQ(field.scroll(), 4);
  EXPECT_EQ(Shown(field, 5), "efgh ");
  EXPECT_EQ(field.Cursor({0, 0}), (Point{0, 4}));
  field.HandleKey(Press(Key::kHome));
  EXPECT_EQ(Shown(field, 5), "abcde");
  EXPECT_EQ(field.Cursor({0, 0}), (Point{0, 0}));
  for (int i = 0; i < 6; ++i)
    field.HandleKey(Press(Key::kRight));
  EXPECT_EQ(Shown(field, 5), "cdefg");
  EXPECT_EQ(field.Cursor({0, 0}), (Point{0, 4}));
  field.HandleKey(Press(Key::kEnd));
  // Deleting from the end scrolls back so no cell is wasted on the left.
  for (int i = 0; i < 3; ++i)
    field.HandleKey(Press(Key::kBackspace));
  EXPECT_EQ(field.text(), "abcde");
  EXPECT_EQ(Shown(field, 5), "bcde ");
  field.HandleKey(Press(Key::kBackspace));
  EXPECT_EQ(Shown(field, 5), "abcd ");
  EXPECT_EQ(field.scroll(), 0);
}

TEST(EditField, EditingKeys) {
  EditField field(20);
  field.SetText("hello");
  field.HandleKey(Press(Key::kDelete));  // caret at the start after SetText
  EXPECT_EQ(field.text(), "ello");
  field.HandleKey(Press(Key::kEnd));
  field.HandleKey(Press(Key::kLeft));
  field.HandleKey(Press(Key::kBackspace));
  EXPECT_EQ(field.text(), "elo");
  field.HandleKey(Press(Key::kHome));
  field.HandleKey(Press(Key::kBackspace));  // nothing before the caret
  field.HandleKey(Press(Key::kLeft));
  EXPECT_EQ(field.caret(), 0);
  field.HandleKey(Press(Key::kEnd));
  field.HandleKey(Press(Key::kDelete));  // nothing after it
  field.HandleKey(Press(Key::kRight));
  EXPECT_EQ(field.text(), "elo");
  EXPECT_EQ(field.caret(), 3);
}

TEST(EditField, KeyboardSelection) {
  EditField field(20);
  field.SetText("abcdef");
  field.SelectAll();
  EXPECT_EQ(Shown(field, 7), "abcdef ");
  EXPECT_EQ(field.selection_start(), 0);
  EXPECT_EQ(field.selection_end(), 6);
  Type(field, "x");
  EXPECT_EQ(field.text(), "x");

  field.SetText("abcdef");
  field.HandleKey(Press(Key::kRight));
  field.HandleKey(Press(Key::kRight, true));
  field.HandleKey(Press(Key::kRight, true));
  EXPECT_EQ(field.selection_start(), 1);
  EXPECT_EQ(field.selection_end(), 3);
  // The selection shows only while the field has the focus.
  CellBuffer screen;
  field.Draw(screen, {0, 0}, true);
  EXPECT_EQ(screen.at(0, 0).style, Style::kNormal);
  EXPECT_EQ(screen.at(0, 1).style, Style::kSelection);
  EXPECT_EQ(screen.at(0, 2).style, Style::kSelection);
  EXPECT_EQ(screen.at(0, 3).style, Style::kNormal);
  field.Draw(screen, {0, 0}, false);
  EXPECT_EQ(screen.at(0, 1).style, Style::kNormal);

  field.HandleKey(Press(Key::kDelete));
  EXPECT_EQ(field.text(), "adef");
  field.HandleKey(Press(Key::kEnd, true));
  field.HandleKey(Press(Key::kBackspace));
  EXPECT_EQ(field.text(), "a");

  // Left and Right without Shift collapse a selection to its ends.
  field.SetText("abcdef");
  field.SelectAll();
  field.HandleKey(Press(Key::kLeft));
  EXPECT_EQ(field.caret(), 0);
  EXPECT_EQ(field.selection_end(), 0);
  field.HandleKey(Press(Key::kEnd));
  field.HandleKey(Press(Key::kHome, true));
  field.HandleKey(Press(Key::kRight));
  EXPECT_EQ(field.caret(), 6);
}

TEST(EditField, TypedCharactersBecomeCodePage437Bytes) {
  EditField field(20);
  EXPECT_EQ(field.HandleKey(Char(U'\u00E9')), Reply::kHandled);  // é
  EXPECT_EQ(field.HandleKey(Char(U'\u2502')), Reply::kHandled);  // │
  EXPECT_EQ(field.HandleKey(Char(U'\u20AC')), Reply::kRefused);  // the euro sign has none
  EXPECT_EQ(field.text(), "\x82\xB3");
}

TEST(EditField, NeverHoldsMoreThanItsLimit) {
  EditField field(5, 8);
  for (const char c : std::string("abcdefgh"))
    EXPECT_EQ(field.HandleKey(Char(static_cast<unsigned char>(c))), Reply::kHandled);
  EXPECT_EQ(field.HandleKey(Char('i')), Reply::kRefused);
  EXPECT_EQ(field.text(), "abcdefgh");
  // Typing over a selection replaces it, so the text does not grow.
  field.HandleKey(Press(Key::kLeft, true));
  EXPECT_EQ(field.HandleKey(Char('X')), Reply::kHandled);
  EXPECT_EQ(field.text(), "abcdefgX");
  // The program is not held to it: it sets only what fits.
  field.SetText("0123456789");
  EXPECT_EQ(field.text(), "0123456789");

  // The default leaves room for any path.
  EditField path(44);
  path.SetText(std::string(EditField::kMaxLength + 10, 'p'));
  EXPECT_EQ(static_cast<int>(path.text().size()), EditField::kMaxLength);
  path.HandleKey(Press(Key::kEnd));
  EXPECT_EQ(path.HandleKey(Char('/')), Reply::kRefused);
}

// A record's text comes back padded with blanks to its field's width; typing fills the padding
// before the limit refuses a character.
TEST(EditField, TypingFillsThePaddingBeforeTheLimitRefuses) {
  EditField field(33, 20);
  field.SetText("my tune" + std::string(13, ' '));
  field.PlaceCaret(7);
  Type(field, " and more");
  EXPECT_EQ(field.text(), "my tune and more    ");
  Type(field, "abcd");
  EXPECT_EQ(field.text(), "my tune and moreabcd");
  EXPECT_EQ(field.HandleKey(Char('e')), Reply::kRefused);
  // A blank before the caret (the arrows go there) is text, not padding.
  field.SetText("abc" + std::string(17, ' '));
  for (int i = 0; i < 20; ++i)
    field.HandleKey(Press(Key::kRight));
  EXPECT_EQ(field.HandleKey(Char('x')), Reply::kRefused);
  EXPECT_EQ(field.text(), "abc" + std::string(17, ' '));
}

// Trailing blanks are a record's padding: a press past the text, or End, puts the caret right
// after the last character, so what is typed next is stored with no blanks before it.
TEST_F(ToolkitTest, APressPastTheTextAndEndPutTheCaretAfterItsLastCharacter) {
  const Rect source = RectOf(ControlId::txtSource);
  const Rect title = RectOf(ControlId::txtTrackTitle);
  const Rect notes = RectOf(ControlId::txtNotes);
  backend().Click({source.top + 1, source.left + 13});
  backend().Type("clicked");
  backend().Click({title.top + 1, title.right() - 2});
  backend().Type("!");
  backend().Click({notes.top + 1, notes.left + 1});
  backend().Press(Key::kEnd);
  backend().Type("?");
  backend().Press(Key::kHome);
  backend().Press(Key::kEnd, /*shift=*/true);
  backend().Then([&] {
    EXPECT_EQ(toolkit().GetText(ControlId::txtNotes), "a note?" + std::string(53, ' '));
  });
  backend().Type("x");
  Run([](ScreenToolkit& t) {
    t.SetText(ControlId::txtSource, std::string(30, ' '));
    t.SetText(ControlId::txtTrackTitle, "my tune" + std::string(13, ' '));
    t.SetText(ControlId::txtNotes, "a note" + std::string(54, ' '));
  });
  EXPECT_EQ(toolkit().GetText(ControlId::txtSource), "clicked" + std::string(23, ' '));
  EXPECT_EQ(toolkit().GetText(ControlId::txtTrackTitle), "my tune!" + std::string(12, ' '));
  EXPECT_EQ(toolkit().GetText(ControlId::txtNotes), "x" + std::string(53, ' '))
      << "Shift+End selects up to the last character";
}

TEST(EditField, SettingTheSameTextAgainChangesNothing) {
  EditField field(20);
  field.SetText("abc");
  field.HandleKey(Press(Key::kEnd));
  EXPECT_FALSE(field.SetText("abc"));
  EXPECT_EQ(field.caret(), 3);
  EXPECT_TRUE(field.SetText("abd"));
  EXPECT_EQ(field.caret(), 0);
}

TEST_F(ToolkitTest, ATextWiderThanItsBoxScrollsOnTheScreen) {
  const Rect r = RectOf(ControlId::txtNotes);
  const int inner = r.width - 2;
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop";
  ASSERT_GT(static_cast<int>(text.size()), inner);
  backend().Click({r.top + 1, r.left + 1});
  backend().Type(text);
  Run([](ScreenToolkit& t) { t.SetText(ControlId::txtNotes, ""); });
  const std::string tail = text.substr(text.size() - (inner - 1)) + " ";
  EXPECT_EQ(TextAt({r.top + 1, r.left + 1}, inner), tail);
  EXPECT_EQ(TextAt({r.top + 1, r.right() - 1}, 1), "│");
  ASSERT_TRUE(backend().cursor.has_value());
  EXPECT_EQ(*backend().cursor, (Point{r.top + 1, r.right() - 2}));
  EXPECT_EQ(toolkit().GetText(ControlId::txtNotes), text);
}

// Each text box takes as many characters as its record field keeps, and beeps at the rest;
// the program itself may set any text.
TEST_F(ToolkitTest, TypingStopsAtWhatTheRecordKeeps) {
  struct Case {
    ControlId id;
    int keeps;
  };
  const Case cases[] = {{ControlId::txtFileName, 15}, {ControlId::txtTrackTitle, 20},
                        {ControlId::txtFileDate, 10}, {ControlId::txtFileTime, 10},
                        {ControlId::txtPatterns, 3},  {ControlId::txtInstruments, 5},
                        {ControlId::txtPlayTime, 10}, {ControlId::txtSource, 30},
                        {ControlId::txtNotes, 60}};
  constexpr int kBeyond = 3;
  for (const Case& c : cases) {
    const Rect r = RectOf(c.id);
    backend().Click({r.top + 1, r.left + 1});
    backend().Type(std::string(static_cast<std::size_t>(c.keeps + kBeyond), 'x'));
  }
  Run([](ScreenToolkit& t) {
    t.SetText(ControlId::txtFileSize, std::string(31, '1'));
    EXPECT_EQ(t.GetText(ControlId::txtFileSize), std::string(31, '1'));
    t.SetText(ControlId::txtTrackTitle, std::string(31, 't'));
    EXPECT_EQ(t.GetText(ControlId::txtTrackTitle), std::string(31, 't'));
    t.SetText(ControlId::txtTrackTitle, "");
  });
  for (const Case& c : cases) {
    EXPECT_EQ(toolkit().GetText(c.id), std::string(static_cast<std::size_t>(c.keeps), 'x'))
        << ControlName(c.id);
  }
  EXPECT_EQ(backend().beeps, kBeyond * static_cast<int>(std::size(cases)));
}

// A field that loses the focus shows its text from the first character again, whichever way
// the focus left it. A text that exactly fills its box needs the window moved by one cell
// while the caret stands after it; leaving it there showed the time 18:23:08 as "8:23:08 ".
TEST_F(ToolkitTest, AFieldThatLosesTheFocusShowsItsTextFromTheStart) {
  const std::string time = "18:23:08  ";  // FileTime is ten characters, as the box is wide
  const std::string notes(59, 'n');  // room for one more
  const Rect time_box = RectOf(ControlId::txtFileTime);
  const Rect notes_box = RectOf(ControlId::txtNotes);
  ASSERT_EQ(static_cast<int>(time.size()), time_box.width - 2);
  const auto time_shown = [&] { return TextAt({time_box.top + 1, time_box.left + 1}, 10); };
  const auto notes_shown = [&] {
    return TextAt({notes_box.top + 1, notes_box.left + 1}, notes_box.width - 2);
  };
  const std::string notes_head = "N" + notes.substr(1, notes_box.width - 3);

  for (int i = 0; i < 3; ++i)
    backend().Press(Key::kTab);  // through the size and the date to the time
  backend().Then([&] {
    ASSERT_EQ(toolkit().focus(), ControlId::txtFileTime);
    EXPECT_EQ(time_shown(), "8:23:08   ") << "the caret stands after the text";
  });
  backend().Press(Key::kTab);
  backend().Then([&] { EXPECT_EQ(time_shown(), time); });
  backend().Press(Key::kBackTab);  // back in, and out the other way
  backend().Press(Key::kBackTab);
  backend().Then([&] { EXPECT_EQ(time_shown(), time); });
  backend().Ctrl('L');
  backend().Then([&] { EXPECT_EQ(time_shown(), time); });

  // A text wider than its box, left for another field by a mouse press.
  backend().Click({notes_box.top + 1, notes_box.left + 1});
  backend().Press(Key::kEnd);
  backend().Click({time_box.top + 1, time_box.left + 1});
  backend().Then([&] {
    EXPECT_EQ(toolkit().focus(), ControlId::txtFileTime);
    EXPECT_EQ(notes_shown(), notes_head);
  });
  // A press on the field it left places the caret where the press lands on what it shows.
  backend().Click({notes_box.top + 1, notes_box.left + 4});
  backend().TypeChar(U'X');
  Run([&](ScreenToolkit& t) {
    t.SetText(ControlId::txtFileTime, time);
    t.SetText(ControlId::txtNotes, "N" + notes.substr(1));
  });
  EXPECT_EQ(toolkit().GetText(ControlId::txtNotes), "NnnX" + notes.substr(3));
}

TEST_F(ToolkitTest, TheInputBoxFieldShowsItsTextFromTheStartWhenAButtonHasTheFocus) {
  const std::string path(InputBoxDialog::kFieldWidth, 'p');
  const InputBoxDialog probe("Directory:", "IMPORT", "");
  const Rect field = probe.field().rect();
  const auto shown = [&] { return TextAt({field.top + 1, field.left + 1}, 3); };
  backend().Then([&] { EXPECT_EQ(shown(), "ppp"); });
  backend().Press(Key::kHome);
  backend().TypeChar(U'/');
  backend().Press(Key::kEnd);
  backend().Then([&] { EXPECT_EQ(shown(), "ppp"); });
  backend().Press(Key::kTab);  // to OK
  backend().Then([&] { EXPECT_EQ(shown(), "/pp"); });
  backend().Press(Key::kEnter);
  EXPECT_EQ(toolkit().InputBox("Directory:", "IMPORT", path), "/" + path);
}

}  // namespace
}  // namespace trovane
