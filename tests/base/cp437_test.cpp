/*
 * Tests the code page 437 conversions. Every byte survives a round trip through UTF-8, and control
 * bytes become visible glyphs. UTF-8 with no code page form, or a broken sequence, becomes
 * question marks. The locale conversions are checked under a UTF-8 locale.
 */
#include "cp437.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace trovane {
namespace {

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
  std::string all;
  // All 256 values, NUL included, so the string is built byte by byte rather than from a literal.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
}

TEST(Cp437, ControlCodesBecomePictures) {
  EXPECT_EQ(Cp437ToUtf8("\x1b[31m\x07"), "\u2190[31m\u2022");
  EXPECT_EQ(Cp437ToUtf8("\x7f"), "\u2302");
  EXPECT_EQ(Cp437ToUtf8(std::string(1, '\0')), "\u2400");
  for (int b = 0; b < 256; ++b) {
    const char32_t c = Cp437ToUnicode(static_cast<unsigned char>(b));
    // No byte may map into the C0 or C1 control ranges, so converted text can never reach the
    // terminal as a control code.
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "byte " << b;
  }
}

TEST(Cp437, UnknownOrMalformedUtf8BecomesQuestionMark) {
  EXPECT_EQ(Utf8ToCp437("a\u20ACb"), "a?b");    // the euro sign has no code page 437 form
  EXPECT_EQ(Utf8ToCp437("a\xC3"), "a?");        // cut short
  EXPECT_EQ(Utf8ToCp437("\xC0\x80"), "?");      // an overlong NUL
  EXPECT_EQ(Utf8ToCp437("\xED\xA0\x80"), "?");  // a surrogate
  EXPECT_EQ(Utf8ToCp437("caf\u00E9"), "caf\x82");
  EXPECT_EQ(Utf8ToCp437("\xE2\x90"), "??");        // a glyph cut short: its two bytes
  EXPECT_EQ(Utf8ToCp437("\xE0\x80\x80"), "?");     // an overlong three-byte NUL
  EXPECT_EQ(Utf8ToCp437("\xC3\xA9\xE2\x90\x80\xE2\x94\x80x"), std::string("\x82\0\xC4x", 4));
}

TEST(Cp437, LocaleConversionsUnderUtf8) {
  // The test stops here if the locale cannot be set, rather than reporting conversions made under
  // the wrong locale.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(LocaleToCp437("Caf\u00E9 \u00C6on.mod"), "Caf\x82 \x92on.mod");
  EXPECT_EQ(LocaleToCp437("\xFF name"), "? name");
  EXPECT_EQ(LocaleToCp437("\u4E2D.mod"), "?.mod");
  EXPECT_EQ(Cp437ToLocale("Caf\x82/x.mod"), "Caf\u00E9/x.mod");
  // The "C" locale is put back so that later tests do not run under UTF-8.
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace trovane
