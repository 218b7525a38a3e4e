#pragma once

#include <cstdint>
#include <string_view>

namespace trovane {

// The numeric value of a text, read the way the old BASIC VAL read it, so that a form typed
// for the DOS program reads back to the same number here:
// - blanks, tabs, line feeds and carriage returns are skipped wherever they stand ("12 345" is
//   12345, " - 3" is -3);
// - an optional sign, digits with an optional '.' and fraction, an optional exponent 'E' or 'D'
//   (either case) with an optional sign and digits;
// - reading stops at the first character that cannot continue the number;
// - "&H" starts a hexadecimal number, "&O" or '&' followed by anything else an octal one; these
//   are read unsigned ("&HFFFF" is 65535) and blanks inside them are not skipped;
// - a text with no number at its start is 0.
// A value too large for a double is an infinity of the right sign; the result is never NaN.
double NumericValue(std::string_view text);

// FileSize as typed in its field: blanks at both ends and every ',' removed, then the numeric
// value rounded to the nearest integer, halves to the even one. A value outside the signed
// 32-bit range throws Error(ErrorKind::kInput, "Overflow").
std::int32_t ReadSize(std::string_view text);

// Quality as typed in its field: the numeric value of the text as it stands (a ',' ends the
// number), rounded as ReadSize rounds. A value outside the signed 16-bit range throws
// Error(ErrorKind::kInput, "Overflow").
std::int16_t ReadQuality(std::string_view text);

}  // namespace trovane
