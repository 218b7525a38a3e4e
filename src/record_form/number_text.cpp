/*
 * Writes int32 values as comma-grouped digits; the string forms copy from the buffer form.
 */
#include "record_form/number_text.h"

#include <charconv>
#include <cstddef>
#include <iterator>

namespace trovane {

std::string_view GroupedDigits(std::int32_t number, std::span<char, kMaxNumberText> buffer) {
  // Widened first: the magnitude of the most negative number does not fit its own type.
  const std::int64_t magnitude = number < 0 ? -static_cast<std::int64_t>(number) : number;
  // Twelve bytes hold the at most ten digits of a magnitude up to 2147483648.
  char digits[12];
  const auto length = static_cast<std::size_t>(
      std::to_chars(std::begin(digits), std::end(digits), magnitude).ptr - digits);
  std::size_t n = 0;
  if (number < 0) buffer[n++] = '-';
  for (std::size_t i = 0; i < length; ++i) {
    // A comma goes before each digit with a multiple of three digits after it: 1234567 gets commas
    // before i = 1 and i = 4, giving 1,234,567.
    if (i > 0 && (length - i) % 3 == 0) buffer[n++] = ',';
    buffer[n++] = digits[i];
  }
  return {buffer.data(), n};
}

std::string GroupedDigits(std::int32_t number) {
  char buffer[kMaxNumberText];
  return std::string(GroupedDigits(number, buffer));
}

std::string SizeText(std::int32_t number) {
  if (number == 0) return {};
  return GroupedDigits(number);
}

std::string QualityText(std::int16_t number) {
  return std::to_string(number);
}

}  // namespace trovane
