#include "record_form/number_text.h"

#include <cstddef>

namespace trovane {

std::string GroupedDigits(std::int32_t number) {
  // Widened first: the magnitude of the most negative number does not fit its own type.
  const std::int64_t magnitude = number < 0 ? -static_cast<std::int64_t>(number) : number;
  const std::string digits = std::to_string(magnitude);
  std::string text = number < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

std::string SizeText(std::int32_t number) {
  if (number == 0) return {};
  return GroupedDigits(number);
}

std::string QualityText(std::int16_t number) {
  return std::to_string(number);
}

}  // namespace trovane
