#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trovane {

// Splits `text` at each CR, LF or CR LF pair. A text that ends in a line end has an empty last
// line, as the About box's message does.
std::vector<std::string> SplitLines(std::string_view text);

// Breaks one line into pieces of at most `width` bytes, after the last blank that fits (the
// blank itself is dropped), or anywhere when a word is wider than `width`.
std::vector<std::string> WrapLine(std::string_view line, int width);

// SplitLines, then WrapLine on each line.
std::vector<std::string> WrapText(std::string_view text, int width);

}  // namespace trovane
