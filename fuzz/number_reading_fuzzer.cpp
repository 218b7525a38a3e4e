// Reads arbitrary text as the size and quality fields read what is typed into them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "record_form/number_reading.h"
#include "record_form/number_text.h"
#include "errors.h"
#include "fuzz_check.h"

namespace trovane {
namespace {

// The reading's result, or none when it refused the text; any refusal but "Overflow" from the
// form's input, and any other exception, escapes and ends the run as a crash.
template <typename Read>
auto ReadOrOverflow(Read read, std::string_view text) -> std::optional<decltype(read(text))> {
  try {
    return read(text);
  } catch (const Error& error) {
    FuzzCheck(error.kind() == ErrorKind::kInput && error.code() == ErrorCode::kOverflow,
              "a field's reading fails only with Overflow");
    return std::nullopt;
  }
}

// A field holds the value rounded to a whole number, and refuses it only when that number is
// outside the field's range: every value within half of the range's ends is accepted.
template <typename Int>
void CheckRounding(double value, std::optional<Int> read) {
  constexpr double kLowest = std::numeric_limits<Int>::min();
  constexpr double kHighest = std::numeric_limits<Int>::max();
  if (read) {
    FuzzCheck(std::fabs(static_cast<double>(*read) - value) <= 0.5,
              "a field's value is the text's value rounded");
  } else {
    FuzzCheck(!(value > kLowest - 0.5 && value < kHighest + 0.5),
              "a value within the field's range is not refused");
  }
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  using namespace trovane;
  const std::string_view text(reinterpret_cast<const char*>(data), length);

  const double value = NumericValue(text);
  FuzzCheck(!std::isnan(value), "a numeric value is never NaN");

  // The size field's reading drops every ',' first, the quality's does not.
  std::string without_commas;
  for (const char c : text) {
    if (c != ',') without_commas.push_back(c);
  }
  const double size_value = NumericValue(without_commas);
  FuzzCheck(!std::isnan(size_value), "a numeric value is never NaN");

  const auto size = ReadOrOverflow(ReadSize, text);
  CheckRounding(size_value, size);
  if (size) {
    FuzzCheck(ReadSize(SizeText(*size)) == *size, "a shown size reads back to itself");
  }

  const auto quality = ReadOrOverflow(ReadQuality, text);
  CheckRounding(value, quality);
  if (quality) {
    FuzzCheck(ReadQuality(QualityText(*quality)) == *quality,
              "a shown quality reads back to itself");
  }
  return 0;
}
