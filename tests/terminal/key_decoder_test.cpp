/*
 * Tests the key decoder by feeding it scripted raw inputs and turning each event it yields into a
 * short text. Inputs hands out RawInput values from a queue; Ch, Named and Mouse build the three
 * kinds of raw input; Describe renders an InputEvent as text; and Decode runs one fresh KeyDecoder
 * over one source until Read gives no event. Each test compares that list of texts with what the
 * program should see, covering control codes, named keys with their modifiers, escape sequences
 * and mouse reports.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"

namespace trovane {
namespace {

// Inputs at hand, in order.
class Inputs : public RawInputSource {
 public:
  // Copied into a deque so that Next can take from the front cheaply.
  explicit Inputs(const std::vector<RawInput>& inputs) : inputs_(inputs.begin(), inputs.end()) {}
  // Gives std::nullopt once every input is taken; the tests expect the decoder's Read to give no
  // event then, which is how Decode's loop ends.
  std::optional<RawInput> Next() override {
    if (inputs_.empty()) return std::nullopt;
    const RawInput input = inputs_.front();
    inputs_.pop_front();
    return input;
  }

 private:
  std::deque<RawInput> inputs_;
};

// Sets only the character and leaves the kind at RawInput's default, which every test uses as a
// typed character.
RawInput Ch(char32_t ch) {
  RawInput input;
  input.ch = ch;
  return input;
}
RawInput Named(Key key, bool shift = false, bool ctrl = false) {
  RawInput input;
  input.kind = RawInput::Kind::kNamedKey;
  input.key = key;
  input.shift = shift;
  input.ctrl = ctrl;
  return input;
}
// The default position, row 3 and column 7, is why cases with no position read "click 3,7".
RawInput Mouse(std::uint8_t flags, int row = 3, int column = 7) {
  RawInput input;
  input.kind = RawInput::Kind::kMouse;
  input.mouse = flags;
  input.row = row;
  input.column = column;
  return input;
}

// An event as a short text, so that a case reads as what the program sees.
std::string Describe(const InputEvent& event) {
  // kNone renders as "none", the text that marks an input the decoder took but gave no meaning;
  // resize and terminate both render as "signal", since no test here tells them apart.
  switch (event.kind) {
    case InputEvent::Kind::kNone:
      return "none";
    case InputEvent::Kind::kMouse:
      // A negative wheel reads as up, a positive one as down, and zero as a click, so
      // Mouse(kWheelUp, 2, 3) is expected as "wheel up 2,3".
      return std::string(event.wheel < 0   ? "wheel up "
                         : event.wheel > 0 ? "wheel down "
                                           : "click ") +
             std::to_string(event.row) + "," + std::to_string(event.column);
    case InputEvent::Kind::kResize:
    case InputEvent::Kind::kTerminate:
      return "signal";
    case InputEvent::Kind::kKey:
      break;
  }
  // Modifiers come in the fixed order Shift+, Ctrl+, then Alt+; Alt is written only for
  // characters.
  std::string text = event.shift ? "Shift+" : "";
  if (event.ctrl) text += "Ctrl+";
  switch (event.key) {
    case Key::kChar: {
      if (event.alt) text += "Alt+";
      // std::to_string writes the code point in decimal, so é (0xE9) shows as "U+233", not in hex.
      text += event.ch < 0x80 ? std::string(1, static_cast<char>(event.ch))
                              : "U+" + std::to_string(static_cast<unsigned>(event.ch));
      return text;
    }
    case Key::kEnter:
      return text + "Enter";
    case Key::kEscape:
      return text + "Escape";
    case Key::kTab:
      return text + "Tab";
    case Key::kBackTab:
      return text + "BackTab";
    case Key::kLeft:
      return text + "Left";
    case Key::kRight:
      return text + "Right";
    case Key::kUp:
      return text + "Up";
    case Key::kDown:
      return text + "Down";
    case Key::kHome:
      return text + "Home";
    case Key::kEnd:
      return text + "End";
    case Key::kBackspace:
      return text + "Backspace";
    case Key::kDelete:
      return text + "Delete";
    case Key::kF10:
      return text + "F10";
    case Key::kPageUp:
      return text + "PgUp";
    case Key::kPageDown:
      return text + "PgDn";
    case Key::kF1:
      return text + "F1";
    case Key::kF2:
      return text + "F2";
    case Key::kF3:
      return text + "F3";
    case Key::kF4:
      return text + "F4";
    case Key::kF5:
      return text + "F5";
    case Key::kF6:
      return text + "F6";
    case Key::kF7:
      return text + "F7";
    case Key::kF8:
      return text + "F8";
    case Key::kInsert:
      return text + "Insert";
  }
  // Reached only by a key value that no case above names.
  return text + "?";
}

// Every event the inputs give, until none is at hand.
std::vector<std::string> Decode(const std::vector<RawInput>& inputs) {
  // A fresh decoder for each call, so no half-read sequence carries over from one case to the
  // next.
  Inputs source(inputs);
  KeyDecoder decoder;
  std::vector<std::string> events;
  // Events of kind kNone are kept as "none", so each list shows every input the decoder consumed.
  while (const auto event = decoder.Read(source))
    events.push_back(Describe(*event));
  return events;
}

using Events = std::vector<std::string>;

TEST(KeyDecoder, CharactersAndControlCodes) {
  // é is code point 233 in decimal, hence "U+233".
  EXPECT_EQ(Decode({Ch('a'), Ch(U'é'), Ch(' ')}), (Events{"a", "U+233", " "}));
  // Codes 1 to 26 are Ctrl with the letters A to Z: 1 gives A, 3 gives C, and 26 gives Z.
  EXPECT_EQ(Decode({Ch(1), Ch(3), Ch(26)}), (Events{"Ctrl+A", "Ctrl+C", "Ctrl+Z"}));
  // Carriage return and line feed both mean Enter; 8 and 127 both mean Backspace.
  EXPECT_EQ(Decode({Ch('\t'), Ch('\r'), Ch('\n'), Ch(8), Ch(127)}),
            (Events{"Tab", "Enter", "Enter", "Backspace", "Backspace"}));
  // Control codes with no meaning here, C1 codes, and what is no character at all.
  EXPECT_EQ(Decode({Ch(0), Ch(28), Ch(0x85), Ch(0xD800), Ch(0x110000)}),
            (Events{"none", "none", "none", "none", "none"}));
}

TEST(KeyDecoder, NamedKeysKeepShiftOnlyWhereItSelects) {
  // Shift stays with Left and End but is dropped from Up.
  EXPECT_EQ(Decode({Named(Key::kLeft, true), Named(Key::kEnd, true), Named(Key::kUp, true),
                    Named(Key::kF10)}),
            (Events{"Shift+Left", "Shift+End", "Up", "F10"}));
  // Shift+F4 turns the list's order round; Shift with Insert means nothing.
  EXPECT_EQ(Decode({Named(Key::kF4, true), Named(Key::kF4), Named(Key::kInsert, true)}),
            (Events{"Shift+F4", "F4", "Insert"}));
  // Ctrl only with Home and End, where it means the first and the last record.
  EXPECT_EQ(Decode({Named(Key::kHome, false, true), Named(Key::kEnd, false, true),
                    Named(Key::kPageDown, false, true), Named(Key::kPageUp), Named(Key::kF1),
                    Named(Key::kF2), Named(Key::kF3)}),
            (Events{"Ctrl+Home", "Ctrl+End", "PgDn", "PgUp", "F1", "F2", "F3"}));
  // An input of the unnamed-key kind, and a named input carrying Key::kChar, both give "none".
  RawInput unnamed;
  unnamed.kind = RawInput::Kind::kUnnamedKey;
  EXPECT_EQ(Decode({unnamed, Named(Key::kChar)}), (Events{"none", "none"}));
}

TEST(KeyDecoder, EscapeAltAndUnknownSequences) {
  // Each case is decoded on its own through Decode, so one case's input cannot affect another.
  const struct {
    const char* what;
    std::vector<RawInput> inputs;
    Events events;
  } cases[] = {
      {"ESC alone", {Ch(27)}, {"Escape"}},
      {"ESC and a letter at once", {Ch(27), Ch('d'), Ch('x')}, {"Alt+d", "x"}},
      {"ESC and a character beyond ASCII", {Ch(27), Ch(U'é')}, {"Alt+U+233"}},
      {"ESC ESC", {Ch(27), Ch(27)}, {"Escape", "Escape"}},
      {"ESC and a control code", {Ch(27), Ch('\t')}, {"Escape", "Tab"}},
      {"ESC and a C1 code", {Ch(27), Ch(0x9B)}, {"Escape", "none"}},
      {"ESC and a named key", {Ch(27), Named(Key::kDown)}, {"Escape", "Down"}},
      {"ESC and a mouse press", {Ch(27), Mouse(RawInput::kPressed)}, {"Escape", "click 3,7"}},
      {"an unknown control sequence",
       {Ch(27), Ch('['), Ch('1'), Ch(';'), Ch('5'), Ch('P'), Ch('a')},
       {"none", "a"}},
      {"an unknown SS3 key", {Ch(27), Ch('O'), Ch('P'), Ch('a')}, {"none", "a"}},
      {"a sequence cut short by another ESC",
       {Ch(27), Ch('['), Ch('1'), Ch(27), Ch('x')},
       {"none", "Alt+x"}},
      {"a sequence cut short by a named key",
       {Ch(27), Ch('['), Named(Key::kHome)},
       {"none", "Home"}},
      {"a sequence cut short at the end", {Ch(27), Ch('['), Ch('2')}, {"none"}},
      // Keys that a terminal entry may not name, read from xterm's sequences.
      {"PgUp and PgDn unnamed",
       {Ch(27), Ch('['), Ch('5'), Ch('~'), Ch(27), Ch('['), Ch('6'), Ch('~')},
       {"PgUp", "PgDn"}},
      {"Ctrl+Home and Ctrl+End unnamed",
       {Ch(27), Ch('['), Ch('1'), Ch(';'), Ch('5'), Ch('H'), Ch(27), Ch('['), Ch('1'), Ch(';'),
        Ch('5'), Ch('F')},
       {"Ctrl+Home", "Ctrl+End"}},
      {"Home with Shift and Ctrl stays unknown",
       {Ch(27), Ch('['), Ch('1'), Ch(';'), Ch('6'), Ch('H'), Ch('a')},
       {"none", "a"}},
      {"a long sequence that starts like PgUp",
       {Ch(27), Ch('['), Ch('5'), Ch('5'), Ch('5'), Ch('5'), Ch('5'), Ch('5'), Ch('5'), Ch('5'),
        Ch('5'), Ch('~')},
       {"none"}},
  };
  // The case's description is streamed after the check, so a failure names the case.
  for (const auto& c : cases)
    EXPECT_EQ(Decode(c.inputs), c.events) << c.what;
}

TEST(KeyDecoder, MouseReportsGiveOneClickPerPress) {
  using R = RawInput;
  // The release after a press adds no second click.
  EXPECT_EQ(Decode({Mouse(R::kPressed, 1, 2), Mouse(R::kReleased, 1, 2)}),
            (Events{"click 1,2", "none"}));
  // A press and its release reported together, as a release alone or as a click.
  EXPECT_EQ(Decode({Mouse(R::kPressed | R::kReleased), Mouse(R::kReleased, 4, 4)}),
            (Events{"click 3,7", "click 4,4"}));
  // A release with no press before it still counts as a click at its own position.
  EXPECT_EQ(Decode({Mouse(R::kReleased), Mouse(R::kClicked, 5, 6)}),
            (Events{"click 3,7", "click 5,6"}));
  // A report with no flags set gives no event.
  EXPECT_EQ(Decode({Mouse(0)}), (Events{"none"}));
}

TEST(KeyDecoder, TheWheelIsNeverAClickAndLeavesAPressAlone) {
  using R = RawInput;
  // Each wheel turn is reported at its own position, never as a click.
  EXPECT_EQ(Decode({Mouse(R::kWheelUp, 2, 3), Mouse(R::kWheelDown, 4, 5)}),
            (Events{"wheel up 2,3", "wheel down 4,5"}));
  // A turn of the wheel while the button is held: the release after it is no second click.
  EXPECT_EQ(Decode({Mouse(R::kPressed, 1, 1), Mouse(R::kWheelDown, 1, 1), Mouse(R::kReleased)}),
            (Events{"click 1,1", "wheel down 1,1", "none"}));
}

}  // namespace
}  // namespace trovane
