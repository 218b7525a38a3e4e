#include "terminal/key_decoder.h"

#include <string>
#include <string_view>

namespace trovane {
namespace {

constexpr char32_t kEsc = 27;

// A character that stands for itself: not a control code (C0, DEL, C1), not a surrogate, not
// beyond Unicode.
bool Printable(char32_t ch) {
  return ch >= 0x20 && !(ch >= 0x7F && ch < 0xA0) && !(ch >= 0xD800 && ch < 0xE000) &&
         ch <= 0x10FFFF;
}

InputEvent KeyOf(Key key) {
  InputEvent event;
  event.kind = InputEvent::Kind::kKey;
  event.key = key;
  return event;
}

}  // namespace

std::optional<RawInput> KeyDecoder::Take(RawInputSource& source) {
  if (held_) {
    const RawInput input = *held_;
    held_.reset();
    return input;
  }
  return source.Next();
}

std::optional<InputEvent> KeyDecoder::Read(RawInputSource& source) {
  const std::optional<RawInput> input = Take(source);
  if (!input) return std::nullopt;
  switch (input->kind) {
    case RawInput::Kind::kCharacter:
      return DecodeCharacter(input->ch, source);
    case RawInput::Kind::kNamedKey: {
      if (input->key == Key::kChar) return InputEvent();
      InputEvent event = KeyOf(input->key);
      // Shift extends a selection, and with F4 turns the list's order round; with other keys
      // it means nothing.
      event.shift = input->shift && (input->key == Key::kLeft || input->key == Key::kRight ||
                                     input->key == Key::kHome || input->key == Key::kEnd ||
                                     input->key == Key::kF4);
      // Ctrl means something with Home and End alone (the first and the last record).
      event.ctrl = input->ctrl && (input->key == Key::kHome || input->key == Key::kEnd);
      return event;
    }
    case RawInput::Kind::kUnnamedKey:
      return InputEvent();
    case RawInput::Kind::kMouse:
      return DecodeMouse(*input);
  }
  return InputEvent();
}

InputEvent KeyDecoder::DecodeCharacter(char32_t ch, RawInputSource& source) {
  switch (ch) {
    case kEsc:
      return DecodeEscape(source);
    case '\t':
      return KeyOf(Key::kTab);
    case '\r':
    case '\n':
      return KeyOf(Key::kEnter);
    case 8:  // terminals send either for Backspace
    case 127:
      return KeyOf(Key::kBackspace);
    default:
      break;
  }
  InputEvent event = KeyOf(Key::kChar);
  if (ch >= 1 && ch <= 26) {
    event.ch = U'A' + (ch - 1);
    event.ctrl = true;
  } else if (Printable(ch)) {
    event.ch = ch;
  } else {
    event = InputEvent();  // other control codes mean nothing here
  }
  return event;
}

InputEvent KeyDecoder::DecodeEscape(RawInputSource& source) {
  InputEvent escape = KeyOf(Key::kEscape);
  std::optional<RawInput> next = Take(source);
  if (!next) return escape;
  if (next->kind != RawInput::Kind::kCharacter) {
    held_ = next;
    return escape;
  }
  if (next->ch == '[' || next->ch == 'O') {
    // The rest of an escape sequence the library did not recognise (a key this terminal's
    // entry does not name): swallowed whole rather than typed into a field. A control
    // sequence runs through parameter and intermediate bytes to one final byte; SS3 ('O') is
    // followed by the final byte alone. Anything that cannot belong to it is kept.
    const bool control_sequence = next->ch == '[';
    std::string parameters;
    for (;;) {
      next = Take(source);
      if (!next) break;
      const bool character = next->kind == RawInput::Kind::kCharacter;
      if (control_sequence && character && next->ch >= 0x20 && next->ch <= 0x3F) {
        // Longer than any sequence read below; the rest is still swallowed.
        if (parameters.size() < 8) parameters += static_cast<char>(next->ch);
        continue;
      }
      if (!character || next->ch < 0x40 || next->ch > 0x7E) {
        held_ = next;
        break;
      }
      if (control_sequence) return DecodeSequence(parameters, next->ch);
      break;
    }
    return InputEvent();
  }
  if (Printable(next->ch)) {
    escape.key = Key::kChar;
    escape.ch = next->ch;
    escape.alt = true;
    return escape;
  }
  // ESC and another control code (ESC ESC, Alt+Tab): Escape, then that key.
  held_ = next;
  return escape;
}

InputEvent KeyDecoder::DecodeSequence(std::string_view parameters, char32_t final_byte) {
  // The page keys and Ctrl+Home, Ctrl+End as xterm-like terminals send them, for a terminal
  // entry that does not name them (and so the library could not).
  struct Known {
    std::string_view parameters;
    char32_t final_byte;
    Key key;
    bool ctrl;
  };
  static constexpr Known kKnown[] = {
      {"5", U'~', Key::kPageUp, false},
      {"6", U'~', Key::kPageDown, false},
      {"1;5", U'H', Key::kHome, true},
      {"1;5", U'F', Key::kEnd, true},
  };
  for (const Known& known : kKnown) {
    if (known.parameters == parameters && known.final_byte == final_byte) {
      InputEvent event = KeyOf(known.key);
      event.ctrl = known.ctrl;
      return event;
    }
  }
  return InputEvent();
}

InputEvent KeyDecoder::DecodeMouse(const RawInput& input) {
  if ((input.mouse & (RawInput::kWheelUp | RawInput::kWheelDown)) != 0) {
    InputEvent event;
    event.kind = InputEvent::Kind::kMouse;
    event.row = input.row;
    event.column = input.column;
    event.wheel = (input.mouse & RawInput::kWheelUp) != 0 ? -1 : 1;
    return event;
  }
  // When a press and its release reach the library together, it may report only the release
  // or a click; either is the click, so a quick click is never lost, and a release after a
  // reported press is not a second one.
  bool click = false;
  if ((input.mouse & RawInput::kPressed) != 0) {
    click = true;
    button_down_ = (input.mouse & (RawInput::kReleased | RawInput::kClicked)) == 0;
  } else if ((input.mouse & RawInput::kClicked) != 0) {
    click = true;
    button_down_ = false;
  } else if ((input.mouse & RawInput::kReleased) != 0) {
    click = !button_down_;
    button_down_ = false;
  }
  InputEvent event;
  if (!click) return event;
  event.kind = InputEvent::Kind::kMouse;
  event.row = input.row;
  event.column = input.column;
  return event;
}

}  // namespace trovane
