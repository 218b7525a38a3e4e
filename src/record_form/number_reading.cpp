#include "record_form/number_reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>

#include "blank_text.h"
#include "errors.h"

namespace trovane {
namespace {

bool IsSkipped(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of a digit in the given base, or -1 when the character is none.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  }
  return value < base ? value : -1;
}

// The digits after '&'. Accumulating in a double keeps an absurdly long number finite as long
// as it can be and lets it reach infinity, never wrap, so the range check catches it.
double RadixValue(std::string_view text) {
  int base = 8;
  std::size_t i = 0;
  if (!text.empty() && (text[0] == 'H' || text[0] == 'h')) {
    base = 16;
    i = 1;
  } else if (!text.empty() && (text[0] == 'O' || text[0] == 'o')) {
    i = 1;
  }
  double value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) break;
    value = value * base + digit;
  }
  return value;
}

// Beyond this many significant digits the rest only matters as "something non-zero follows",
// which one extra digit records; a double never needs more than 767 digits to round right.
constexpr std::size_t kMaxDigits = 800;

// Beyond this a decimal exponent gives infinity or zero whatever the digits are.
constexpr long long kExponentLimit = 1'000'000'000;

}  // namespace

double NumericValue(std::string_view text) {
  std::size_t i = 0;
  const auto skip = [&] {
    while (i < text.size() && IsSkipped(text[i]))
      ++i;
  };
  const auto at = [&](auto predicate) { return i < text.size() && predicate(text[i]); };

  skip();
  if (at([](char c) { return c == '&'; })) return RadixValue(text.substr(i + 1));

  bool negative = false;
  if (at([](char c) { return c == '+' || c == '-'; })) {
    negative = text[i] == '-';
    ++i;
  }

  // The number is 0.digits x 10^(digits.size() + scale + exponent); leading zeros are left out
  // of digits so that only significant ones count against kMaxDigits.
  std::string digits;
  long long scale = 0;
  bool dropped_non_zero = false;
  const auto take_digit = [&](char c, bool in_fraction) {
    if (digits.empty() && c == '0') {
      if (in_fraction) --scale;
      return;
    }
    if (digits.size() < kMaxDigits) {
      digits.push_back(c);
      if (in_fraction) --scale;
    } else {
      if (!in_fraction) ++scale;
      if (c != '0') dropped_non_zero = true;
    }
  };

  skip();
  while (at(IsDigit)) {
    take_digit(text[i++], false);
    skip();
  }
  if (at([](char c) { return c == '.'; })) {
    ++i;
    skip();
    while (at(IsDigit)) {
      take_digit(text[i++], true);
      skip();
    }
  }
  long long exponent = 0;
  if (at([](char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; })) {
    ++i;
    skip();
    bool exponent_negative = false;
    if (at([](char c) { return c == '+' || c == '-'; })) {
      exponent_negative = text[i] == '-';
      ++i;
      skip();
    }
    while (at(IsDigit)) {
      exponent = std::min(exponent * 10 + (text[i++] - '0'), kExponentLimit);
      skip();
    }
    if (exponent_negative) exponent = -exponent;
  }

  if (digits.empty()) return 0.0;
  if (dropped_non_zero) digits.push_back('1');

  const long long magnitude = static_cast<long long>(digits.size()) + scale + exponent;
  double value = 0;
  if (magnitude > 400) {
    value = std::numeric_limits<double>::infinity();
  } else if (magnitude >= -400) {
    const std::string normal = "0." + digits + "e" + std::to_string(magnitude);
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
      value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
  }
  return negative ? -value : value;
}

namespace {

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  const double floor = std::floor(value);
  const double fraction = value - floor;  // exact: both are multiples of value's last place
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1;
}

template <typename Int>
Int ToField(double value) {
  const double rounded = RoundHalfEven(value);
  // Written so that NaN fails too, although NumericValue never gives one.
  if (!(rounded >= std::numeric_limits<Int>::min() && rounded <= std::numeric_limits<Int>::max())) {
    Throw(ErrorKind::kInput, ErrorCode::kOverflow);
  }
  return static_cast<Int>(rounded);
}

}  // namespace

std::int32_t ReadSize(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return 0;
  // The size text groups digits with ','; a shown size must read back to the same number.
  std::string without_commas;
  without_commas.reserve(text.size());
  for (const char c : text) {
    if (c != ',') without_commas.push_back(c);
  }
  return ToField<std::int32_t>(NumericValue(without_commas));
}

std::int16_t ReadQuality(std::string_view text) {
  return ToField<std::int16_t>(NumericValue(text));
}

}  // namespace trovane
