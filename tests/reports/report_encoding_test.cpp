/*
 * Tests the two encodings of report bytes. ForDevice keeps code page 437 bytes as they are and
 * turns each byte below 0x20, and DEL, into '?'. ForFile writes each byte's code page 437 glyph in
 * the locale's encoding, with '?' where the locale cannot hold it and NUL as a blank. ForFile
 * depends on LC_CTYPE, so the fixture restores the locale after each test.
 */
#include "reports/report_encoding.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "cp437.h"

namespace trovane {
namespace {

// The leading "[" shows that Append adds to the string and leaves what it holds.
std::string Encode(const ReportEncoding& encoding, std::string_view text) {
  std::string out = "[";
  encoding.Append(out, text);
  return out;
}

class ReportEncodingTest : public ::testing::Test {
 protected:
  // setlocale returns text it may overwrite later, so it is copied into a string.
  void SetUp() override { saved_ = std::setlocale(LC_CTYPE, nullptr); }
  void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }
  static void UseLocale(const char* name) { ASSERT_NE(std::setlocale(LC_CTYPE, name), nullptr); }

 private:
  std::string saved_;
};

// ESC, BEL, CR, LF, FF, NUL, é, DEL and a shade, around plain text.
const std::string kHostile("A\x1b[2J\x07\r\n\f\0\x82\x7f\xb1z", 14);

TEST_F(ReportEncodingTest, ADeviceGetsCodePage437WithControlBytesAsQuestionMarks) {
  // ESC, BEL, CR, LF, FF, NUL and DEL become '?'; 0x82 and 0xB1 pass unchanged.
  EXPECT_EQ(Encode(ReportEncoding::ForDevice(), kHostile), "[A?[2J?????\x82?\xb1z");
  EXPECT_EQ(Encode(ReportEncoding::ForDevice(), "Plain text, 100%"), "[Plain text, 100%");
}

// Each byte is tried at every position in a run of 21, so a byte at the start, the middle or the
// end of a line is handled the same.
TEST_F(ReportEncodingTest, AByteIsFoundWhereverItStandsInALongLine) {
  const ReportEncoding device = ReportEncoding::ForDevice();
  for (const char byte : {'\0', '\x1f', '\x7f', '\x80', '\xff', ' ', '~'}) {
    const bool plain = byte == ' ' || byte == '~';
    for (std::size_t at = 0; at < 21; ++at) {
      std::string text(21, 'a');
      text[at] = byte;
      std::string expected = "[" + text;
      // Only bytes below 0x80 other than space and tilde become '?'; 0x80 and 0xFF stay.
      if (!plain && static_cast<unsigned char>(byte) < 0x80) expected[at + 1] = '?';
      EXPECT_EQ(Encode(device, text), expected) << "byte " << int{byte} << " at " << at;
    }
  }
}

// Under C.UTF-8 every byte becomes its glyph, and NUL becomes a blank. Under C the non-ASCII
// glyphs cannot be written and become '?', while NUL is still a blank.
TEST_F(ReportEncodingTest, AFileGetsTheGlyphsInTheLocalesEncoding) {
  UseLocale("C.UTF-8");
  EXPECT_EQ(Encode(ReportEncoding::ForFile(), kHostile),
            "[A\u2190[2J\u2022\u266A\u25D9\u2640 \u00E9\u2302\u2592z");
  UseLocale("C");
  EXPECT_EQ(Encode(ReportEncoding::ForFile(), kHostile), "[A?[2J???? ???z");
  EXPECT_EQ(Encode(ReportEncoding::ForFile(), "Plain text, 100%"), "[Plain text, 100%");
}

// For every byte value, the output has no control byte and Utf8ToCp437 turns it back into the same
// byte. NUL is the exception and reads back as a blank.
TEST_F(ReportEncodingTest, NoByteOfAFileIsAControlCodeAndEveryGlyphReadsBack) {
  UseLocale("C.UTF-8");
  const ReportEncoding file = ReportEncoding::ForFile();
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    std::string out;
    file.Append(out, byte);
    for (const char c : out) {
      const auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "byte " << b;
    }
    EXPECT_EQ(Utf8ToCp437(out), b == 0 ? " " : byte) << "byte " << b;
  }
}

}  // namespace
}  // namespace trovane
