/*
 * Fixes the texts the form shows: SizeText groups digits in threes with commas and gives zero as
 * an empty text, while QualityText writes plain digits with 0 for zero.
 */
#include "record_form/number_text.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace trovane {
namespace {

TEST(SizeText, GroupsDigitsInThreesWithNoBlanks) {
  const struct {
    std::int32_t number;
    const char* text;
  } cases[] = {
      {0, ""},
      {5, "5"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {1234567890, "1,234,567,890"},
      {-1234, "-1,234"},
      {-999, "-999"},
      {std::numeric_limits<std::int32_t>::max(), "2,147,483,647"},
      {std::numeric_limits<std::int32_t>::min(), "-2,147,483,648"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SizeText(c.number), c.text) << c.number;
}

TEST(QualityText, IsThePlainDigits) {
  EXPECT_EQ(QualityText(0), "0");
  EXPECT_EQ(QualityText(7), "7");
  EXPECT_EQ(QualityText(10), "10");
  EXPECT_EQ(QualityText(-3), "-3");
  // The quality's lowest value keeps its sign and every digit.
  EXPECT_EQ(QualityText(-32768), "-32768");
}

}  // namespace
}  // namespace trovane
