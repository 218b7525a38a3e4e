// The help box, and that what it lists is what the keys do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "toolkit/help_box.h"
#include "toolkit/menu_bar.h"
#include "toolkit_fixture.h"
#include "form/key_help.h"
#include "form/keys.h"

namespace trovane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The line of the help that names `key`, empty when none does.
std::string LineFor(const std::string& key) {
  for (const std::string& line : HelpLines()) {
    if (line.rfind("  " + key + "  ", 0) == 0) return line;
  }
  return {};
}

TEST(KeyHelp, EveryMenuShortcutIsListedUnderTheNameItsEntryShows) {
  int shortcuts = 0;
  int function_keys = 0;
  for (const MenuSpec& menu : kMenus) {
    if (menu.shortcut == 0) continue;
    const std::string name = ShortcutName(menu.shortcut);
    ASSERT_FALSE(name.empty()) << menu.name;
    if (IsCtrlShortcut(menu.shortcut)) {
      ++shortcuts;
      EXPECT_NE(LineFor(name).find(menu.caption), std::string::npos) << name;
      // And that key clicks that entry.
      EXPECT_EQ(FindShortcut(menu.shortcut), menu.id) << name;
      continue;
    }
    // A function key beside an entry is the form key of that name, and it clicks the entry.
    ++function_keys;
    const auto key = std::find_if(kFormKeys.begin(), kFormKeys.end(),
                                  [&](const KeySpec& k) { return k.name == name; });
    ASSERT_NE(key, kFormKeys.end()) << name;
    EXPECT_EQ(key->action, KeyAction::kClick) << name;
    EXPECT_EQ(key->control, menu.id) << name;
  }
  EXPECT_GE(shortcuts, 7);
  EXPECT_EQ(ShortcutName(FindMenu(ControlId::mnuSearchList)->shortcut), "F2");
  EXPECT_EQ(ShortcutName(FindMenu(ControlId::mnuDataDetails)->shortcut), "F3");
  EXPECT_EQ(function_keys, 2);
}

TEST(KeyHelp, EveryFormKeyMenuTitleAndButtonKeyIsListed) {
  for (int k = 0; k <= static_cast<int>(FormKey::kLast); ++k) {
    EXPECT_EQ(FindFormKey(static_cast<FormKey>(k)).key, static_cast<FormKey>(k))
        << "form key " << k << " has no row";
  }
  for (const KeySpec& key : kFormKeys) {
    EXPECT_EQ(FindFormKey(key.key).name, key.name) << "a form key has two rows: " << key.name;
    EXPECT_NE(LineFor(std::string(key.name)).find(key.help), std::string::npos) << key.name;
  }
  const MenuBar bar;
  int title = 0;
  for (const MenuSpec& menu : kMenus) {
    if (menu.level != 0) continue;
    const char letter = TitleLetter(menu.caption);
    // The letter listed is the one that opens this title.
    EXPECT_EQ(bar.TitleForLetter(static_cast<char32_t>(letter)), title) << menu.name;
    EXPECT_NE(LineFor(std::string("Alt+") + letter).find(menu.caption), std::string::npos)
        << menu.name;
    ++title;
  }
  for (const ControlSpec& control : kControls) {
    if (control.kind != ControlKind::kCommandButton) continue;
    const char letter = ParseCaption(control.caption).AccessKey();
    ASSERT_NE(letter, 0) << control.name;
    EXPECT_NE(LineFor(std::string("Alt+") + letter).find(ParseCaption(control.caption).text),
              std::string::npos)
        << control.name;
  }
  for (const KeyNote& note : kWidgetKeys)
    EXPECT_FALSE(LineFor(std::string(note.name)).empty());
  for (const std::string& line : HelpLines())
    EXPECT_LE(line.size(), static_cast<std::size_t>(kHelpWidth)) << line;
}

TEST(KeyHelp, TheHintsNameOnlyBoundKeysAndFitTheLine) {
  const std::vector<KeyHint> hints = Hints();
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints.front().key, "F1");
  EXPECT_EQ(hints.back().key, "Alt+Q");
  for (const KeyHint& hint : hints)
    EXPECT_FALSE(LineFor(hint.key).empty()) << hint.key;
  EXPECT_LE(KeyHints().size(), static_cast<std::size_t>(CellBuffer::kColumns - 2));
}

class HelpBox : public ToolkitTest {
 protected:
  // The help box as the toolkit opens it, for its geometry.
  const HelpDialog probe{HelpLines()};
  const Rect& box() const { return probe.rect(); }
  // The text of the box's first line on the screen.
  std::string FirstShown() const { return TextAt({box().top + 1, box().left + 2}, kHelpWidth); }
  static std::string Line(int index) {
    std::string line = HelpLines()[index];
    line.resize(kHelpWidth, ' ');
    return line;
  }
};

TEST_F(HelpBox, F1OpensItOverTheFormAndEscapeOrF1ClosesIt) {
  const int lines = static_cast<int>(HelpLines().size());
  ASSERT_GT(lines, probe.visible_lines()) << "the help no longer needs to scroll";
  EXPECT_LE(box().bottom(), CellBuffer::kRows - 1);
  CellBuffer before;
  backend().Then([&] { before = screen(); });
  backend().Press(Key::kF1);
  backend().Then([&] {
    EXPECT_NE(TextAt({box().top, box().left}, box().width).find(" Keys "), std::string::npos);
    EXPECT_EQ(FirstShown(), Line(0));
    EXPECT_EQ(TextAt({box().bottom() - 2, box().right() - 1}, 1), "▼");
    EXPECT_EQ(TextAt({box().top + 1, box().right() - 1}, 1), "║");
  });
  backend().Press(Key::kEscape);
  backend().Then([&] { EXPECT_EQ(screen(), before); });
  backend().Press(Key::kF1);
  backend().Press(Key::kF1);
  backend().Then([&] { EXPECT_EQ(screen(), before); });
  // With the menu bar highlighted, F1 still opens the help, and the bar is left.
  backend().Press(Key::kF10);
  backend().Press(Key::kF1);
  backend().Then([&] {
    EXPECT_EQ(FirstShown(), Line(0));
    EXPECT_FALSE(toolkit().menu().active());
  });
  backend().Click({box().top, box().left + 2});  // the close mark
  backend().Then([&] { EXPECT_EQ(screen(), before); });
  EXPECT_THAT(Run(), IsEmpty());
}

TEST_F(HelpBox, ItScrollsWithTheKeysAndTheWheelAndStopsAtItsEnds) {
  const int lines = static_cast<int>(HelpLines().size());
  const int page = probe.visible_lines();
  const int last_top = lines - page;
  const struct {
    std::vector<InputEvent> events;
    int top;  // the line shown first afterwards
  } steps[] = {
      {{FakeBackend::KeyEvent(Key::kUp)}, 0},
      {{FakeBackend::KeyEvent(Key::kDown)}, 1},
      {{FakeBackend::KeyEvent(Key::kPageDown)}, std::min(1 + page, last_top)},
      {{FakeBackend::KeyEvent(Key::kEnd)}, last_top},
      {{FakeBackend::KeyEvent(Key::kDown), FakeBackend::KeyEvent(Key::kPageDown)}, last_top},
      {{FakeBackend::KeyEvent(Key::kPageUp)}, std::max(last_top - page, 0)},
      {{FakeBackend::KeyEvent(Key::kHome)}, 0},
  };
  backend().Press(Key::kF1);
  for (const auto& step : steps) {
    for (const InputEvent& event : step.events)
      backend().Push(event);
    backend().Then([&, top = step.top] { EXPECT_EQ(FirstShown(), Line(top)) << top; });
  }
  backend().Wheel({box().top + 3, box().left + 3}, 1);
  backend().Then([&] {
    EXPECT_EQ(FirstShown(), Line(HelpDialog::kWheelStep));
    EXPECT_EQ(TextAt({box().top + 1, box().right() - 1}, 1), "▲");
  });
  backend().Wheel({0, 0}, -1);  // anywhere: the box is modal
  backend().Then([&] { EXPECT_EQ(FirstShown(), Line(0)); });
  // The marks on the frame scroll by a line.
  backend().Click({box().bottom() - 2, box().right() - 1});
  backend().Then([&] { EXPECT_EQ(FirstShown(), Line(1)); });
  // Keys that mean nothing here do nothing: no shortcut, no menu, no click.
  backend().Ctrl('D');
  backend().Alt('n');
  backend().Press(Key::kEnter);
  backend().Then([&] { EXPECT_EQ(FirstShown(), Line(1)); });
  backend().Press(Key::kEscape);
  backend().Then([&] { EXPECT_TRUE(toolkit().boxes().empty()); });
  EXPECT_THAT(Run(), IsEmpty());
}

}  // namespace
}  // namespace trovane

namespace trovane {
namespace {

// The details box is the help box under another title: its lines come from a module's own
// texts, so a control byte shows as its picture and a long line goes on below.
TEST(DetailsBox, ShowsControlBytesAsPicturesWrapsLongLinesAndClosesWithF3) {
  const std::string locale = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const std::string long_line(100, 'w');
  HelpDialog details({"\x1b[2J\x07\x01 \xc3\xa9t\xc3\xa9", long_line}, "Details",
                     std::string(HelpDialog::kDetailsFooter), Key::kF3);
  CellBuffer screen;
  details.Draw(screen);
  const Rect& box = details.rect();
  std::u32string first;
  for (int column = box.left + 2; column < box.left + 2 + 10; ++column) {
    first += screen.at(box.top + 1, column).ch;
  }
  EXPECT_EQ(first, U"\u2190[2J\u2022\u263a \u00e9t\u00e9");
  EXPECT_EQ(details.line_count(), 3) << "the long line takes two rows";
  InputEvent key;
  key.kind = InputEvent::Kind::kKey;
  key.key = Key::kF1;
  EXPECT_EQ(details.HandleKey(key), Reply::kIgnored);
  key.key = Key::kF3;
  EXPECT_EQ(details.HandleKey(key), Reply::kClicked);
  std::setlocale(LC_CTYPE, locale.c_str());
}

}  // namespace
}  // namespace trovane
