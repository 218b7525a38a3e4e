// Decodes arbitrary streams of what the terminal library hands over: characters (ESC, '[' and
// 'O' often, to reach Alt and the escape sequences), named and unnamed keys, mouse reports
// with any flags and places, and moments when nothing is at hand yet.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_check.h"
#include "terminal/key_decoder.h"

namespace trovane {
namespace {

// A selector byte of this value makes Next answer nothing, as when the terminal has no input at
// hand yet; every other selector picks a kind by its value modulo 8.
constexpr std::uint8_t kNothingYet = 0xFF;

// Reads inputs from the fuzzer's bytes and keeps those one Read took.
class FuzzedInputs : public RawInputSource {
 public:
  explicit FuzzedInputs(FuzzedDataProvider& data) : data_(data) {}

  // Each call consumes one selector byte, then only the bytes its kind needs; once the fuzzer's
  // bytes run out every call answers nothing. Cases 0 and 1 make ESC, '[' and 'O' common, cases 2
  // and 3 give ASCII, and case 4 any 32-bit value, including ones past U+10FFFF.
  std::optional<RawInput> Next() override {
    if (data_.remaining_bytes() == 0) return std::nullopt;
    const auto selector = data_.ConsumeIntegral<std::uint8_t>();
    if (selector == kNothingYet) return std::nullopt;
    RawInput input;
    switch (selector % 8) {
      case 0:
        input.ch = 27;
        break;
      case 1:
        input.ch = data_.ConsumeBool() ? U'[' : U'O';
        break;
      case 2:
      case 3:
        input.ch = data_.ConsumeIntegralInRange<char32_t>(0, 0x7F);
        break;
      case 4:
        input.ch = data_.ConsumeIntegral<char32_t>();
        break;
      case 5:
        input.kind = RawInput::Kind::kNamedKey;
        // Named keys are drawn from every Key value up to and including kF1.
        input.key = static_cast<Key>(
            data_.ConsumeIntegralInRange<int>(0, static_cast<int>(Key::kF1)));
        input.shift = data_.ConsumeBool();
        input.ctrl = data_.ConsumeBool();
        break;
      case 6:
        input.kind = RawInput::Kind::kUnnamedKey;
        break;
      default:
        input.kind = RawInput::Kind::kMouse;
        // The flags take every combination of the low five bits, and the place is any 16-bit
        // value, negative ones included, so the decoder meets reports off the screen.
        input.mouse = data_.ConsumeIntegralInRange<std::uint8_t>(0, 31);
        input.row = data_.ConsumeIntegral<std::int16_t>();
        input.column = data_.ConsumeIntegral<std::int16_t>();
        break;
    }
    // Only inputs handed out are recorded; an answer of nothing leaves no trace.
    taken.push_back(input);
    return input;
  }

  // The caller clears this before each Read, so it holds exactly what that Read consumed.
  std::vector<RawInput> taken;  // by the current Read, in order

 private:
  FuzzedDataProvider& data_;
};

// Rejects C0, DEL, C1, surrogates and values past U+10FFFF; for example, 0x85 and 0xD800 both
// fail.
bool Printable(char32_t ch) {
  return ch >= 0x20 && !(ch >= 0x7F && ch < 0xA0) && !(ch >= 0xD800 && ch < 0xE000) &&
         ch <= 0x10FFFF;
}

bool IsChar(const RawInput& input, char32_t ch) {
  return input.kind == RawInput::Kind::kCharacter && input.ch == ch;
}

// `first` is empty when the event began with an input held back by an earlier Read; then only the
// event's own shape is checked.
void CheckEvent(const InputEvent& event, const std::optional<RawInput>& first,
                const std::vector<RawInput>& taken) {
  using Kind = InputEvent::Kind;
  FuzzCheck(event.kind == Kind::kNone || event.kind == Kind::kKey || event.kind == Kind::kMouse,
            "the decoder gives keys and mouse presses only");
  if (event.kind == Kind::kKey) {
    if (event.key == Key::kChar) {
      FuzzCheck(!(event.ctrl && event.alt), "Ctrl and Alt never come together");
      if (event.ctrl) {
        FuzzCheck(event.ch >= U'A' && event.ch <= U'Z', "Ctrl comes with a letter");
      } else {
        FuzzCheck(Printable(event.ch), "a typed character is never a control code");
      }
    } else {
      FuzzCheck(!event.alt && event.ch == 0, "a named key carries no character");
      FuzzCheck(!event.ctrl || event.key == Key::kHome || event.key == Key::kEnd,
                "Ctrl only with Home and End");
    }
    const bool selecting = event.key == Key::kLeft || event.key == Key::kRight ||
                           event.key == Key::kHome || event.key == Key::kEnd;
    FuzzCheck(!event.shift || selecting, "Shift only with the keys that select");
  }
  // Held-back input is not in `taken`, so the checks that compare the event with the raw input are
  // skipped.
  if (!first) return;
  if (first->kind == RawInput::Kind::kMouse) {
    const bool wheel = (first->mouse & (RawInput::kWheelUp | RawInput::kWheelDown)) != 0;
    FuzzCheck(wheel == (event.kind == Kind::kMouse && event.wheel != 0),
              "the wheel, and only the wheel, turns");
    if (!wheel && (first->mouse & (RawInput::kPressed | RawInput::kClicked)) != 0) {
      FuzzCheck(event.kind == Kind::kMouse, "every press or click is a click");
    }
    // A report with no flags set must decode to no event.
    if (first->mouse == 0) FuzzCheck(event.kind == Kind::kNone, "an empty report is nothing");
    if (event.kind == Kind::kMouse) {
      FuzzCheck(event.row == first->row && event.column == first->column,
                "a click is where the report puts it");
    }
    return;
  }
  FuzzCheck(event.kind != Kind::kMouse, "only a mouse report is a click");
  // Only an event begun by ESC gets further checks.
  if (!IsChar(*first, 27)) return;
  // ESC: alone it is Escape; with a character at once it is Alt and that character, unless
  // that starts an escape sequence.
  if (taken.size() == 1) {
    FuzzCheck(event.IsKey(Key::kEscape), "ESC alone is Escape");
  } else if (taken[1].kind == RawInput::Kind::kCharacter && Printable(taken[1].ch) &&
             taken[1].ch != U'[' && taken[1].ch != U'O') {
    FuzzCheck(event.IsAlt() && event.ch == taken[1].ch, "ESC and a character is Alt with it");
  }
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  FuzzedDataProvider provider(data, size);
  FuzzedInputs source(provider);
  KeyDecoder decoder;
  for (;;) {
    source.taken.clear();
    // Read once before Read is called, since Read may change what the decoder holds.
    const bool held = decoder.holding();
    const std::optional<InputEvent> event = decoder.Read(source);
    // A held input must always yield an event. The loop ends only once the bytes run out, because
    // a kNothingYet byte answers nothing while bytes remain.
    if (!event) {
      FuzzCheck(!held, "what is held back is read first");
      if (provider.remaining_bytes() == 0) break;
      continue;
    }
    // The input this event began with: the one held back, or the first taken.
    std::optional<RawInput> first;
    // When the decoder was holding, the event began with input from an earlier Read, so there is
    // no first input to compare against.
    if (!held && !source.taken.empty()) first = source.taken.front();
    FuzzCheck(held || !source.taken.empty(), "an event comes from an input");
    CheckEvent(*event, first, source.taken);
  }
  return 0;
}
