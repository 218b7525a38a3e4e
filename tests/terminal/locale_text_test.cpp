/*
 * Tests how raw path bytes become the glyphs shown on screen and how a glyph string is cut to a
 * width. Utf8Locale switches LC_CTYPE to C.UTF-8 for the tests that decode bytes and puts back the
 * previous setting afterwards. LocaleGlyphs maps each undecodable byte, control code, wide
 * character or combining mark to kReplacementGlyph; ShortenLeft and ShortenRight cut to a count of
 * cells and mark the cut with kEllipsis.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "terminal/locale_text.h"

namespace trovane {
namespace {

// Paths are read as the program reads them on a UTF-8 terminal.
class Utf8Locale : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null locale only queries the current one; the result is copied into a string because the
    // next setlocale call may overwrite the text it points to.
    saved_ = std::setlocale(LC_CTYPE, nullptr);
    // The test stops here if the system has no C.UTF-8 locale.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }

 private:
  std::string saved_;
};

// A short alias that keeps the expected glyph lists readable.
constexpr char32_t kBad = kReplacementGlyph;

TEST_F(Utf8Locale, BytesShowAsTheLocaleReadsThemAndNothingElseReachesTheScreen) {
  const struct {
    const char* what;
    std::string bytes;
    std::u32string glyphs;
  } cases[] = {
      {"ASCII", "/music/a.mod", U"/music/a.mod"},
      {"two- and three-byte characters", "/m/\xC3\xA9t\xC3\xA9/\xE2\x99\xAA.xm", U"/m/été/♪.xm"},
      {"a byte that starts nothing",
       "a\xFF"
       "b",
       {U'a', kBad, U'b'}},
      {"a lone continuation byte",
       "a\x80"
       "b",
       {U'a', kBad, U'b'}},
      {"a character cut off at the end", "a\xC3", {U'a', kBad}},
      {"a character cut off by another",
       "\xE2\x99"
       "b",
       {kBad, kBad, U'b'}},
      {"Latin-1 bytes", "caf\xE9.mod", {U'c', U'a', U'f', kBad, U'.', U'm', U'o', U'd'}},
      {"control codes never reach the terminal",
       "a\x1b[2Jb\n\x7f",
       {U'a', kBad, U'[', U'2', U'J', U'b', kBad, kBad}},
      {"a C1 control",
       "a\xC2\x9B"
       "b",
       {U'a', kBad, U'b'}},
      {"a zero byte", std::string("a\0b", 3), {U'a', kBad, U'b'}},
      {"a wide character would push the row aside",
       "\xE6\x97\xA5.mod",
       {kBad, U'.', U'm', U'o', U'd'}},
      {"a combining mark would join its neighbour", "e\xCC\x81", {U'e', kBad}},
  };
  // The case's description is streamed after the check, so a failure names the case.
  for (const auto& c : cases)
    EXPECT_EQ(LocaleGlyphs(c.bytes), c.glyphs) << c.what;
}

TEST(LocaleText, ALongTextLosesItsLeftEndForAPathAndItsRightEndForAMessage) {
  // 28 + 60 + 8 = 96 glyphs, so cutting to 80 must drop 17 from one end to make room for the
  // ellipsis.
  const std::u32string path =
      U"/home/user/music/collection/" + std::u32string(60, U'x') + U"/end.mod";
  const std::u32string left = ShortenLeft(path, 80);
  ASSERT_EQ(left.size(), 80u);
  EXPECT_EQ(left.front(), kEllipsis);
  EXPECT_EQ(left.substr(1), path.substr(path.size() - 79));

  const std::u32string right = ShortenRight(path, 20);
  ASSERT_EQ(right.size(), 20u);
  EXPECT_EQ(right.back(), kEllipsis);
  EXPECT_EQ(right.substr(0, 19), path.substr(0, 19));

  // What fits stays whole; no room at all leaves nothing.
  for (const int width : {8, 9, 80}) {
    EXPECT_EQ(ShortenLeft(U"/a/b.mod", width), U"/a/b.mod") << width;
    EXPECT_EQ(ShortenRight(U"/a/b.mod", width), U"/a/b.mod") << width;
  }
  // A width of 1 leaves only the ellipsis; widths of 0 and -1 leave nothing.
  EXPECT_EQ(ShortenLeft(U"/a/b.mod", 1), std::u32string(1, kEllipsis));
  EXPECT_EQ(ShortenLeft(U"/a/b.mod", 0), U"");
  EXPECT_EQ(ShortenRight(U"/a/b.mod", -1), U"");
}

TEST_F(Utf8Locale, ALongPathOfManyByteCharactersIsCutByCellsNotBytes) {
  // 207 bytes but 107 glyphs: the slash, 100 é and "/", bad byte, ".mod". Cut to 80, the ellipsis
  // is followed by 73 é and the last 6 glyphs, so shown[1] is an é.
  std::string bytes = "/";
  for (int i = 0; i < 100; ++i)
    bytes += "\xC3\xA9";  // é, two bytes, one cell
  bytes += "/\xFF.mod";
  const std::u32string shown = ShortenLeft(LocaleGlyphs(bytes), 80);
  ASSERT_EQ(shown.size(), 80u);
  EXPECT_EQ(shown.front(), kEllipsis);
  EXPECT_EQ(shown.substr(shown.size() - 6), (std::u32string{U'/', kBad, U'.', U'm', U'o', U'd'}));
  EXPECT_EQ(shown[1], U'é');
}

}  // namespace
}  // namespace trovane
