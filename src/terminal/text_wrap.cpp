/*
 * Splits text into lines at CR, LF or CR LF, then wraps each line to a byte width at the last
 * blank that fits, or mid-word when none does; WrapText chains the two.
 */
#include "terminal/text_wrap.h"

namespace trovane {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A CR LF pair is one line end: skipping the LF keeps it from opening a second, empty line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

std::vector<std::string> WrapLine(std::string_view line, int width) {
  std::vector<std::string> pieces;
  const std::size_t limit = width < 1 ? 1 : static_cast<std::size_t>(width);
  while (line.size() > limit) {
    // A blank right after `limit` bytes still lets the first `limit` bytes stand as a piece.
    const std::size_t blank = line.substr(0, limit + 1).find_last_of(' ');
    // A blank at 0 would leave an empty piece, so the line is cut hard instead; with width 5,
    // "hello world" has its blank at 5, giving "hello" and leaving "world".
    if (blank != std::string_view::npos && blank > 0) {
      pieces.emplace_back(line.substr(0, blank));
      line.remove_prefix(blank + 1);
    } else {
      pieces.emplace_back(line.substr(0, limit));
      line.remove_prefix(limit);
    }
  }
  // An empty line still yields one empty piece, so blank lines survive wrapping.
  if (!line.empty() || pieces.empty()) pieces.emplace_back(line);
  return pieces;
}

std::vector<std::string> WrapText(std::string_view text, int width) {
  std::vector<std::string> wrapped;
  for (const std::string& line : SplitLines(text)) {
    for (std::string& piece : WrapLine(line, width))
      wrapped.push_back(std::move(piece));
  }
  return wrapped;
}

}  // namespace trovane
