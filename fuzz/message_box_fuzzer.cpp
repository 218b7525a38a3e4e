// Wraps arbitrary texts at arbitrary widths, and lays out message boxes of every style with
// arbitrary messages and titles. Every line fits, no text is lost on the way (only the line
// ends and the one blank at each break), and a box lies on the screen, draws nowhere but on
// itself and its shadow, and answers only with its style's answers.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "toolkit/message_box.h"
#include "terminal/text_wrap.h"
#include "form/toolkit.h"

namespace trovane {
namespace {

constexpr char32_t kMarker = U'\u2591';

// Walks `line` through its pieces: each is the next part of the line, and between two
// pieces at most one blank is left out.
void CheckPiecesMakeTheLine(std::string_view line, const std::vector<std::string>& pieces,
                            int width) {
  FuzzCheck(!pieces.empty(), "every line gives at least one piece");
  std::size_t at = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    FuzzCheck(static_cast<int>(piece.size()) <= std::max(width, 1), "every piece fits");
    FuzzCheck(line.substr(at, piece.size()) == piece, "a piece is the next part of the line");
    at += piece.size();
    if (i + 1 < pieces.size()) {
      FuzzCheck(!piece.empty() || i == 0, "no empty piece inside a line");
      if (at < line.size() && line[at] == ' ') ++at;  // the blank the line broke at
    }
  }
  // A line that had to break may also drop the blank its last break stood on, at its end.
  const bool broke = static_cast<int>(line.size()) > std::max(width, 1);
  if (broke && at + 1 == line.size() && line[at] == ' ') ++at;
  FuzzCheck(at == line.size(), "no text is lost");
}

void CheckWrap(std::string_view text, int width) {
  const std::vector<std::string> lines = SplitLines(text);
  std::string joined;
  for (const std::string& line : lines) {
    FuzzCheck(line.find_first_of("\r\n") == std::string::npos, "a line holds no line end");
    joined += line;
  }
  std::string without_ends(text);
  std::erase(without_ends, '\r');
  std::erase(without_ends, '\n');
  FuzzCheck(joined == without_ends, "splitting loses nothing but the line ends");

  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    const std::vector<std::string> pieces = WrapLine(line, width);
    CheckPiecesMakeTheLine(line, pieces, width);
    wrapped.insert(wrapped.end(), pieces.begin(), pieces.end());
  }
  FuzzCheck(WrapText(text, width) == wrapped, "WrapText wraps each line in turn");
}

bool Within(const Rect& inner, const Rect& outer) {
  return inner.top >= outer.top && inner.left >= outer.left && inner.bottom() <= outer.bottom() &&
         inner.right() <= outer.right();
}

void CheckBox(std::string_view message, BoxStyle style, std::string_view title,
              FuzzedDataProvider& data) {
  MessageBoxDialog box(message, style, title);
  const Rect screen_rect{0, 0, CellBuffer::kRows, CellBuffer::kColumns};
  const Rect& r = box.rect();
  FuzzCheck(Within(r, screen_rect), "the box lies on the screen");
  std::vector<std::string> wrapped = WrapText(message, MessageBoxDialog::kTextWidth);
  // A text taller than the screen keeps its first and last lines, "..." between them.
  constexpr auto kMost = static_cast<std::size_t>(MessageBoxDialog::kMaxLines);
  if (wrapped.size() > kMost) {
    const std::size_t head = (kMost - 1) / 2;
    const std::size_t tail = kMost - 1 - head;
    std::vector<std::string> kept(wrapped.begin(), wrapped.begin() + head);
    kept.emplace_back("...");
    kept.insert(kept.end(), wrapped.end() - tail, wrapped.end());
    wrapped = std::move(kept);
  }
  const std::size_t shown = wrapped.size();
  FuzzCheck(box.lines().size() == shown, "every line that the screen has room for shows");
  const Rect inside{r.top + 1, r.left + 1, r.height - 2, r.width - 2};
  for (std::size_t i = 0; i < box.lines().size(); ++i) {
    FuzzCheck(box.lines()[i] == wrapped[i], "the box shows the wrapped lines in order");
    FuzzCheck(static_cast<int>(box.lines()[i].size()) <= r.width - 4,
              "every line fits inside the box");
  }
  for (const BoxButton& button : box.buttons())
    FuzzCheck(Within(button.rect, inside), "a button lies inside the frame");

  CellBuffer screen;
  screen.Fill(screen_rect, kMarker, Style::kDesktop);
  box.Draw(screen);
  const Rect right_shadow{r.top + 1, r.right(), r.height, 2};
  const Rect bottom_shadow{r.bottom(), r.left + 2, 1, r.width};
  for (int row = 0; row < CellBuffer::kRows; ++row) {
    for (int column = 0; column < CellBuffer::kColumns; ++column) {
      const Point p{row, column};
      if (r.Contains(p) || right_shadow.Contains(p) || bottom_shadow.Contains(p)) continue;
      FuzzCheck(screen.at(p).ch == kMarker, "nothing is drawn beside the box");
    }
  }

  // A few keys and presses: an answer, when one comes, is one the style has.
  for (int step = 0; step < 8 && data.remaining_bytes() > 0; ++step) {
    Reply reply;
    if (data.ConsumeBool()) {
      reply = box.HandleClick({data.ConsumeIntegralInRange<int>(0, CellBuffer::kRows - 1),
                               data.ConsumeIntegralInRange<int>(0, CellBuffer::kColumns - 1)});
    } else {
      InputEvent key;
      key.kind = InputEvent::Kind::kKey;
      key.key = static_cast<Key>(data.ConsumeIntegralInRange<int>(0, static_cast<int>(Key::kF1)));
      key.ch = data.ConsumeIntegralInRange<char32_t>(0, 0x7F);
      key.alt = data.ConsumeBool();
      reply = box.HandleKey(key);
    }
    FuzzCheck(
        box.focused_button() >= 0 && box.focused_button() < static_cast<int>(box.buttons().size()),
        "a button has the focus");
    if (reply != Reply::kClicked) continue;
    const Answer answer = box.answer();
    switch (style) {
      case BoxStyle::kYesNoCancel:
        FuzzCheck(answer == Answer::kYes || answer == Answer::kNo || answer == Answer::kCancel,
                  "Yes, No or Cancel");
        break;
      case BoxStyle::kYesNo:
        FuzzCheck(answer == Answer::kYes || answer == Answer::kNo, "Yes or No");
        break;
      case BoxStyle::kYesNoCancelAll:
        FuzzCheck(answer == Answer::kYes || answer == Answer::kNo || answer == Answer::kCancel ||
                      answer == Answer::kYesToAll || answer == Answer::kNoToAll,
                  "Yes, No, Cancel or one for all");
        break;
      case BoxStyle::kOkSkipErrors:
        FuzzCheck(answer == Answer::kOk || answer == Answer::kSkipErrors, "OK or Skip Errors");
        break;
      default:
        FuzzCheck(answer == Answer::kOk, "OK");
        break;
    }
    break;
  }
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  FuzzedDataProvider provider(data, size);
  const int width = provider.ConsumeIntegralInRange<int>(-2, 100);
  // The styles and values around them.
  constexpr int kStyles[] = {-1, 0, 1, 2, 3, 4, 5, 31, 32, 33, 34};
  const int style = provider.PickValueInArray(kStyles);
  const std::string title = provider.ConsumeRandomLengthString(120);
  const std::string message = provider.ConsumeRandomLengthString(4000);
  CheckWrap(message, width);
  // Values outside the styles too: the box must still answer as an OK box.
  CheckBox(message, static_cast<BoxStyle>(style), title, provider);
  return 0;
}
