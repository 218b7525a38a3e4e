#pragma once

#include <cstdint>
#include <string>

namespace trovane {

// A number's decimal digits grouped by ',' in threes, '-' in front of a negative number, "0"
// for zero. The form's sizes and the reports' numeric fields both write numbers this way.
std::string GroupedDigits(std::int32_t number);

// The display form of a file size or a record count: digits grouped by ',' in threes, '-' for
// a negative number, no blanks, and the empty text for 0 (the old "###,###,###" pattern).
std::string SizeText(std::int32_t number);

// The display form of a quality: its decimal digits, '-' for a negative number, no blanks.
std::string QualityText(std::int16_t number);

}  // namespace trovane
