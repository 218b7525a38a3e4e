/*
 * Checks how ReadSize and ReadQuality turn a form's text into an integer, and what NumericValue
 * gives as a double. Each ReadingCase pairs a field, a text and either the expected value or none.
 * ExpectReading calls the matching reader, and for none demands an input Error saying "Overflow".
 * The tables fix the rules case by case: separators, halves rounding to even, exponents written
 * with E or D, the & forms, and each field's range.
 */
#include "record_form/number_reading.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "record_form/number_text.h"
#include "errors.h"

namespace trovane {
namespace {

enum class Field { kSize, kQuality };

struct ReadingCase {
  Field field;
  std::string text;
  std::optional<std::int32_t> expected;  // nothing: the reading is refused with "Overflow"
};

std::string Repeat(char c, std::size_t count) {
  return std::string(count, c);
}

void ExpectReading(const ReadingCase& c) {
  const char* name = c.field == Field::kSize ? "size" : "quality";
  // Texts here run up to 5000 characters, so the trace keeps only the first 60 to stay readable.
  SCOPED_TRACE(std::string(name) + " text \"" + c.text.substr(0, 60) + "\"");
  const auto read = [&]() -> std::int32_t {
    return c.field == Field::kSize ? ReadSize(c.text) : ReadQuality(c.text);
  };
  if (c.expected) {
    EXPECT_EQ(read(), *c.expected);
    return;
  }
  // An exception of any other type is not caught and fails the test by itself.
  try {
    const std::int32_t value = read();
    ADD_FAILURE() << "read as " << value << " instead of Overflow";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kInput);
    EXPECT_STREQ(error.what(), "Overflow");
  }
}

TEST(ReadSizeAndQuality, ReadTheTextsTheFormHolds) {
  constexpr auto kSize = Field::kSize;
  constexpr auto kQuality = Field::kQuality;
  // For quality the range is -32768 to 32767: 32767.5 rounds up to 32768 and overflows, and
  // &HFFFF, read unsigned as 65535, overflows instead of giving -1.
  const std::optional<std::int32_t> kOverflow;
  // In a size, commas and whitespace anywhere are dropped ("\t1\r\n2" gives 12), and reading stops
  // at the first other character, so "12abc" gives 12 and "1.234.567" gives 1. Halves go to the
  // even neighbour: 2.5 gives 2 and 3.5 gives 4, so 2147483647.5 rounds past the top and overflows
  // while -2147483648.5 stays at the bottom. An & form ends at its first blank or foreign digit
  // ("&18" is 1) and is read unsigned, so &H80000000 overflows instead of turning negative.
  const ReadingCase cases[] = {
      // Size texts as the form shows them and as users type them.
      {kSize, "1,234,567", 1234567},
      {kSize, "", 0},
      {kSize, "12 345", 12345},
      {kSize, "12abc", 12},
      {kSize, "abc", 0},
      {kSize, "-3", -3},
      {kSize, " - 3", -3},
      {kSize, "1.5", 2},
      {kSize, "2.5", 2},
      {kSize, "-1.5", -2},
      {kSize, "-2.5", -2},
      {kSize, "3.5", 4},
      {kSize, ".5", 0},
      {kSize, "0.5000001", 1},
      {kSize, "1E3", 1000},
      {kSize, "1D2", 100},
      {kSize, "1d2", 100},
      {kSize, "1e", 1},
      {kSize, "1e+2", 100},
      {kSize, "1 e - 2", 0},
      {kSize, "1250e-2", 12},
      {kSize, "1.234.567", 1},
      {kSize, "5", 5},
      {kSize, "999", 999},
      {kSize, "1,000", 1000},
      {kSize, "1,234,567,890", 1234567890},
      {kSize, "-1,234", -1234},
      {kSize, "  1,000  ", 1000},
      {kSize, "\t1\r\n2", 12},
      {kSize, "+5", 5},
      {kSize, "--5", 0},
      {kSize, "-", 0},
      {kSize, ".", 0},
      {kSize, "E5", 0},
      // The hexadecimal and octal forms, read unsigned.
      {kSize, "&H10", 16},
      {kSize, "&h1f", 31},
      {kSize, "  &H10", 16},
      {kSize, "&HFFFF", 65535},
      {kSize, "&H7FFFFFFF", 2147483647},
      {kSize, "&H80000000", kOverflow},
      {kSize, "&O17", 15},
      {kSize, "&o17", 15},
      {kSize, "&17", 15},
      {kSize, "&18", 1},
      {kSize, "&8", 0},
      {kSize, "&H", 0},
      {kSize, "&HG", 0},
      {kSize, "& H10", 0},
      {kSize, "&H1 0", 1},
      {kSize, "-&H10", 0},
      // The ends of the 32-bit range.
      {kSize, "2147483647", 2147483647},
      {kSize, "2,147,483,647", 2147483647},
      {kSize, "2147483647.4", 2147483647},
      {kSize, "2147483647.5", kOverflow},
      {kSize, "2147483648", kOverflow},
      {kSize, "-2147483648", std::numeric_limits<std::int32_t>::min()},
      {kSize, "-2,147,483,648", std::numeric_limits<std::int32_t>::min()},
      {kSize, "-2147483648.5", std::numeric_limits<std::int32_t>::min()},
      {kSize, "-2147483649", kOverflow},
      // Texts that a double cannot hold or only just holds.
      {kSize, "1e999", kOverflow},
      {kSize, "-1e999", kOverflow},
      {kSize, "1e99999999999999999999999999", kOverflow},
      {kSize, "1e-999", 0},
      {kSize, "1e-99999999999999999999999999", 0},
      {kSize, "0e99999999999999999999999999", 0},
      {kSize, Repeat('0', 5000) + "1", 1},
      {kSize, "0." + Repeat('0', 999) + "1e1000", 1},
      {kSize, "1" + Repeat('0', 2000), kOverflow},
      {kSize, "1" + Repeat('0', 900) + "e-900", 1},
      {kSize, "&H" + Repeat('F', 300), kOverflow},
      {kSize, "&" + Repeat('7', 5000), kOverflow},
      // Quality: the text as it stands, so a ',' ends the number.
      {kQuality, "7", 7},
      {kQuality, "10", 10},
      {kQuality, "", 0},
      {kQuality, " ", 0},
      {kQuality, "1,000", 1},
      {kQuality, "7.5", 8},
      {kQuality, "6.5", 6},
      {kQuality, "-3", -3},
      {kQuality, "32767", 32767},
      {kQuality, "32767.5", kOverflow},
      {kQuality, "32768", kOverflow},
      {kQuality, "-32768", -32768},
      {kQuality, "-32769", kOverflow},
      {kQuality, "&H7FFF", 32767},
      {kQuality, "&HFFFF", kOverflow},
      {kQuality, "1e5", kOverflow},
  };
  for (const auto& c : cases)
    ExpectReading(c);
}

// A size the form shows must read back to the number it came from.
TEST(ReadSize, ReadsBackEverySizeText) {
  // Includes 0, whose text is empty yet reads back as 0, and both ends of the range, where
  // grouping and sign meet the overflow checks.
  const std::int32_t numbers[] = {
      0,
      1,
      -1,
      5,
      999,
      1000,
      -1000,
      1234567,
      -1234,
      999999999,
      1000000000,
      1234567890,
      std::numeric_limits<std::int32_t>::max(),
      std::numeric_limits<std::int32_t>::min(),
      std::numeric_limits<std::int32_t>::max() - 1,
      std::numeric_limits<std::int32_t>::min() + 1,
  };
  for (const std::int32_t number : numbers)
    EXPECT_EQ(ReadSize(SizeText(number)), number);
}

// NumericValue drops blanks even inside a number, gives a signed infinity past the double range
// and 0 below it; -0e400 must not come out NaN, as zero times infinity would.
TEST(NumericValue, KeepsFractionsAndSignedInfinities) {
  EXPECT_DOUBLE_EQ(NumericValue("1.25"), 1.25);
  EXPECT_DOUBLE_EQ(NumericValue("-.5"), -0.5);
  EXPECT_DOUBLE_EQ(NumericValue("1.5D-1"), 0.15);
  EXPECT_DOUBLE_EQ(NumericValue(" 3 . 1 4 "), 3.14);
  EXPECT_EQ(NumericValue("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(NumericValue("-1e400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(NumericValue("1e-400"), 0.0);
  EXPECT_FALSE(std::isnan(NumericValue("-0e400")));
  EXPECT_EQ(NumericValue("&HFFFF"), 65535.0);
}

}  // namespace
}  // namespace trovane
