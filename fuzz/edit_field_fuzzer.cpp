// An edit field of any width and limit under random keys, mouse presses, focus changes and
// texts set by the program. After every step the field's invariants hold and what it draws
// is its text from the first byte shown, inside its window and nowhere else.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "toolkit/edit_field.h"

namespace trovane {
namespace {

constexpr Point kAt{3, 5};
constexpr char32_t kMarker = U'\u2591';  // a glyph no byte of text draws as in this test

InputEvent RandomKey(FuzzedDataProvider& data) {
  InputEvent event;
  event.kind = InputEvent::Kind::kKey;
  event.key = static_cast<Key>(data.ConsumeIntegralInRange<int>(0, 13));
  event.shift = data.ConsumeBool();
  if (event.key == Key::kChar) {
    // Mostly what a keyboard sends, sometimes any code point, with or without Ctrl and Alt.
    event.ch = data.ConsumeBool() ? data.ConsumeIntegralInRange<char32_t>(0x20, 0x7E)
                                  : data.ConsumeIntegral<char32_t>();
    event.ctrl = data.ConsumeProbability<float>() < 0.1F;
    event.alt = data.ConsumeProbability<float>() < 0.1F;
  }
  return event;
}

// `shown` is how much of the window the screen holds from kAt.
void CheckField(const EditField& field, int width, int shown, bool focused) {
  const int size = static_cast<int>(field.text().size());
  // The program may set a longer text than typing may make (it sets only what fits its
  // column); nothing is ever longer than a field holds at all.
  FuzzCheck(size <= EditField::kMaxLength, "the text is never longer than a field holds");
  FuzzCheck(field.caret() >= 0 && field.caret() <= size, "the caret lies in the text");
  FuzzCheck(field.selection_start() >= 0 && field.selection_start() <= field.selection_end() &&
                field.selection_end() <= size,
            "the selection lies in the text");
  FuzzCheck(field.scroll() >= 0 && field.scroll() <= field.caret(),
            "the caret is not left of the window");
  FuzzCheck(field.caret() < field.scroll() + width, "the caret is not right of the window");
  FuzzCheck(field.scroll() <= std::max(0, size + 1 - width), "no blank cells wasted on the left");
  const Point cursor = field.Cursor(kAt);
  FuzzCheck(
      cursor.row == kAt.row && cursor.column >= kAt.column && cursor.column < kAt.column + width,
      "the cursor stands in the window");

  CellBuffer screen;
  screen.Fill({0, 0, CellBuffer::kRows, CellBuffer::kColumns}, kMarker, Style::kDesktop);
  field.Draw(screen, kAt, focused);
  for (int row = 0; row < CellBuffer::kRows; ++row) {
    for (int column = 0; column < CellBuffer::kColumns; ++column) {
      const int offset = column - kAt.column;
      const bool inside = row == kAt.row && offset >= 0 && offset < shown;
      const Cell& cell = screen.at(row, column);
      if (!inside) {
        FuzzCheck(cell.ch == kMarker && cell.style == Style::kDesktop,
                  "nothing is drawn outside the window");
        continue;
      }
      const int index = field.scroll() + offset;
      const char32_t expected =
          index < size ? GlyphOf(static_cast<unsigned char>(field.text()[index])) : U' ';
      FuzzCheck(cell.ch == expected, "the window shows the text from the first byte shown");
      const bool selected =
          focused && index >= field.selection_start() && index < field.selection_end();
      FuzzCheck((cell.style == Style::kSelection) == selected,
                "the selection shows, and only while focused");
    }
  }
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  FuzzedDataProvider provider(data, size);
  // Wider than the screen too: such a field is cut off where the screen ends.
  const int width = provider.ConsumeIntegralInRange<int>(1, 100);
  const int limit =
      provider.ConsumeBool() ? provider.ConsumeIntegralInRange<int>(0, 64) : EditField::kMaxLength;
  EditField field(width, limit);
  const int shown = std::min(width, CellBuffer::kColumns - kAt.column);
  bool focused = true;
  while (provider.remaining_bytes() > 0) {
    const std::string before = field.text();
    switch (provider.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
        field.SetText(provider.ConsumeRandomLengthString(2 * limit + 8));
        break;
      case 1:
        field.SelectAll();
        focused = true;
        break;
      case 2:
        field.PlaceCaret(provider.ConsumeIntegral<int>());
        focused = true;
        break;
      case 3:
        field.LeaveFocus();
        focused = false;
        FuzzCheck(field.scroll() == 0, "a field without the focus shows its first byte");
        break;
      default: {
        focused = true;  // keys go to the field with the focus
        const InputEvent key = RandomKey(provider);
        const Reply reply = field.HandleKey(key);
        if (reply != Reply::kHandled) {
          FuzzCheck(field.text() == before, "a key not taken changes no text");
        }
        if (key.IsPlainChar() && reply == Reply::kHandled) {
          FuzzCheck(field.text().size() <= before.size() + 1, "a character adds one byte");
          FuzzCheck(static_cast<int>(field.text().size()) <=
                        std::max(static_cast<int>(before.size()), field.max_length()),
                    "typing never takes a text past its limit");
        }
        break;
      }
    }
    CheckField(field, width, shown, focused);
  }
  return 0;
}
