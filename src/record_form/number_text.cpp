#include "record_form/number_text.h"

namespace trovane {

std::string SizeText(std::int32_t number) {
  if (number == 0) return {};
  // The magnitude of the most negative number does not fit its own type.
  std::int64_t magnitude = number < 0 ? -static_cast<std::int64_t>(number) : number;
  std::string reversed;
  for (int digits = 0; magnitude > 0; ++digits, magnitude /= 10) {
    if (digits > 0 && digits % 3 == 0) reversed += ',';
    reversed += static_cast<char>('0' + magnitude % 10);
  }
  if (number < 0) reversed += '-';
  return {reversed.rbegin(), reversed.rend()};
}

std::string QualityText(std::int16_t number) {
  return std::to_string(number);
}

}  // namespace trovane
