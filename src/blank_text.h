#pragma once

#include <string_view>

namespace trovane {

// Fixed-width fields are filled out with blanks, so a field's text is the text before its
// trailing blanks, and what the user typed is read without the blanks around it.

inline std::string_view TrimTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

inline std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return TrimTrailingBlanks(text.substr(first));
}

}  // namespace trovane
