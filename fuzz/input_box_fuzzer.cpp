// The input box with any prompt, title and default under random keys and mouse presses
// anywhere, until it has its answer. It stays on the screen, draws nowhere but on itself and
// its shadow, keeps its cursor in its field, and answers the field's text or nothing.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "toolkit/input_box.h"

namespace trovane {
namespace {

constexpr char32_t kMarker = U'\u2591';

bool Within(const Rect& inner, const Rect& outer) {
  return inner.top >= outer.top && inner.left >= outer.left && inner.bottom() <= outer.bottom() &&
         inner.right() <= outer.right();
}

InputEvent RandomKey(FuzzedDataProvider& data) {
  InputEvent event;
  event.kind = InputEvent::Kind::kKey;
  // Enter and Escape end the box; they come less often, so that a run edits for a while.
  do {
    event.key = static_cast<Key>(data.ConsumeIntegralInRange<int>(0, 13));
  } while ((event.key == Key::kEnter || event.key == Key::kEscape) && data.ConsumeBool() &&
           data.remaining_bytes() > 0);
  event.shift = data.ConsumeBool();
  if (event.key == Key::kChar) {
    event.ch = data.ConsumeBool() ? data.ConsumeIntegralInRange<char32_t>(0x20, 0x7E)
                                  : data.ConsumeIntegral<char32_t>();
    event.ctrl = data.ConsumeProbability<float>() < 0.1F;
    event.alt = data.ConsumeProbability<float>() < 0.1F;
  }
  return event;
}

void CheckBox(const InputBoxDialog& box) {
  const Rect screen_rect{0, 0, CellBuffer::kRows, CellBuffer::kColumns};
  const Rect& r = box.rect();
  FuzzCheck(Within(r, screen_rect), "the box lies on the screen");
  FuzzCheck(static_cast<int>(box.lines().size()) <= InputBoxDialog::kMaxPromptLines,
            "the prompt has at most nine lines");
  for (const std::string& line : box.lines()) {
    FuzzCheck(static_cast<int>(line.size()) <= InputBoxDialog::kPromptWidth,
              "a prompt line fits its width");
  }
  const Rect field_rect = box.field().rect();
  FuzzCheck(Within(field_rect, {r.top + 1, r.left + 1, r.height - 2, r.width - 2}),
            "the field lies inside the frame");
  for (const BoxButton& button : box.buttons()) {
    FuzzCheck(Within(button.rect, {r.top + 1, r.left + 1, r.height - 2, r.width - 2}),
              "a button lies inside the frame");
    FuzzCheck(!button.rect.Overlaps(field_rect), "a button is clear of the field");
  }
  const EditField& field = box.field().field();
  FuzzCheck(static_cast<int>(field.text().size()) <= field.max_length(),
            "the text is never longer than its limit");
  if (const auto cursor = box.Cursor()) {
    FuzzCheck(cursor->row == field_rect.top + 1 && cursor->column > field_rect.left &&
                  cursor->column < field_rect.right() - 1,
              "the cursor stands inside the field");
  }

  CellBuffer screen;
  screen.Fill(screen_rect, kMarker, Style::kDesktop);
  box.Draw(screen);
  // The shadow falls two columns to the right and one row below.
  const Rect right_shadow{r.top + 1, r.right(), r.height, 2};
  const Rect bottom_shadow{r.bottom(), r.left + 2, 1, r.width};
  for (int row = 0; row < CellBuffer::kRows; ++row) {
    for (int column = 0; column < CellBuffer::kColumns; ++column) {
      const Point p{row, column};
      if (r.Contains(p) || right_shadow.Contains(p) || bottom_shadow.Contains(p)) continue;
      FuzzCheck(screen.at(p).ch == kMarker && screen.at(p).style == Style::kDesktop,
                "nothing is drawn beside the box");
    }
  }
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  FuzzedDataProvider provider(data, size);
  const std::string prompt = provider.ConsumeRandomLengthString(600);
  const std::string title = provider.ConsumeRandomLengthString(100);
  const std::string default_answer = provider.ConsumeRandomLengthString(200);
  InputBoxDialog box(prompt, title, default_answer);
  CheckBox(box);
  while (provider.remaining_bytes() > 0) {
    const std::string before = box.field().field().text();
    Reply reply;
    if (provider.ConsumeProbability<float>() < 0.2F) {
      // Anywhere, on the screen or a little beside it.
      const Point p{provider.ConsumeIntegralInRange<int>(-2, CellBuffer::kRows + 1),
                    provider.ConsumeIntegralInRange<int>(-2, CellBuffer::kColumns + 1)};
      reply = box.HandleClick(p);
    } else {
      reply = box.HandleKey(RandomKey(provider));
    }
    if (reply == Reply::kClicked) {
      FuzzCheck(box.answer().empty() || box.answer() == before,
                "the answer is the field's text or nothing");
      break;
    }
    FuzzCheck(box.answer().empty(), "no answer before the box has one");
    CheckBox(box);
  }
  return 0;
}
