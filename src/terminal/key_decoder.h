#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "terminal/input_event.h"

namespace trovane {

// What the terminal library hands over, before the program's own decoding: a character as
// typed, a key the library has named from the terminal's escape sequence, or a report about
// the mouse's first button. Nothing here knows the library, so the decoding runs (and is
// fuzzed) without a terminal.
struct RawInput {
  enum class Kind : std::uint8_t {
    kCharacter,   // `ch`: a code point, control codes included (ESC is 27)
    kNamedKey,    // `key` (never Key::kChar), `shift` for Shift+Left, Right, Home or End,
                  // `ctrl` for Ctrl+Home or End
    kUnnamedKey,  // a key the library recognised that the program has no use for
    kMouse,       // `mouse` at terminal cell `row`, `column`
  };
  // What a mouse report says of the first button; a report may say several at once.
  // The wheel is reported as presses of buttons 4 (up) and 5 (down).
  enum MouseFlag : std::uint8_t {
    kPressed = 1,
    kReleased = 2,
    kClicked = 4,
    kWheelUp = 8,
    kWheelDown = 16
  };

  Kind kind = Kind::kCharacter;
  char32_t ch = 0;
  Key key = Key::kChar;
  bool shift = false;
  bool ctrl = false;
  std::uint8_t mouse = 0;
  int row = 0;
  int column = 0;
};

// Where raw inputs come from: the terminal library in the program, bytes in the fuzzer.
class RawInputSource {
 public:
  virtual ~RawInputSource() = default;
  // The next input already at hand, without waiting; none when nothing is there. The
  // library waits the escape delay after ESC itself, so what follows an ESC sent by one key
  // is at hand when the ESC is.
  virtual std::optional<RawInput> Next() = 0;
};

// The program's own part of reading the keyboard and the mouse: control codes, Alt (ESC
// followed at once by a character), escape sequences the library did not recognise, and
// mouse clicks from press and release reports.
class KeyDecoder {
 public:
  // Reads one input (the one held back from the last call first, else from `source`) and
  // decodes it, reading on from `source` after an ESC. None when nothing was at hand; an
  // event of Kind::kNone when what was read means nothing to the program.
  std::optional<InputEvent> Read(RawInputSource& source);

  // Whether an input read after an ESC, not part of it, waits for the next Read.
  bool holding() const { return held_.has_value(); }

 private:
  InputEvent DecodeCharacter(char32_t ch, RawInputSource& source);
  InputEvent DecodeEscape(RawInputSource& source);
  // A control sequence's parameter bytes and final byte: a key the program knows, or nothing.
  static InputEvent DecodeSequence(std::string_view parameters, char32_t final_byte);
  InputEvent DecodeMouse(const RawInput& input);
  std::optional<RawInput> Take(RawInputSource& source);

  std::optional<RawInput> held_;
  bool button_down_ = false;  // a press was reported and its release has not come yet
};

}  // namespace trovane
