#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trovane {

// A number's decimal digits grouped by ',' in threes, '-' in front of a negative number, "0"
// for zero. The form's sizes and the reports' numeric fields both write numbers this way.
std::string GroupedDigits(std::int32_t number);

// Room for any int32 written either way ("-2,147,483,648" is 14 characters).
inline constexpr std::size_t kMaxNumberText = 16;
// The same written into `buffer`, which the view returned points into: a report writes one
// for each of a million records.
std::string_view GroupedDigits(std::int32_t number, std::span<char, kMaxNumberText> buffer);

// The display form of a file size or a record count: digits grouped by ',' in threes, '-' for
// a negative number, no blanks, and the empty text for 0 (the old "###,###,###" pattern).
std::string SizeText(std::int32_t number);

// The display form of a quality: its decimal digits, '-' for a negative number, no blanks.
std::string QualityText(std::int16_t number);

}  // namespace trovane
