/*
 * Tests LayOutTemplate. A run of # is a right-aligned number field, and a comma anywhere in the
 * run adds thousands grouping and counts in the width. A backslash, spaces and a backslash make a
 * text field as wide as all of them. Everything else is copied. Values fill the fields in order,
 * and the line ends just before the first field left without a value. A number too wide for its
 * field gets a leading % and widens the line rather than being cut.
 */
#include "reports/print_template.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace trovane {
namespace {

// The two report templates, as the reports use them.
constexpr std::string_view kFileListTemplate =
    R"(\          \  #########, \        \ \       \  \                  \  \\)";
// The file list template without its final two-wide quality field, so 67 characters against 71.
constexpr std::string_view kCollectionTemplate =
    R"(\          \  #########, \        \ \       \  \                  \)";
static_assert(kFileListTemplate.size() == 71);
static_assert(kCollectionTemplate.size() == 67);

// Builds the value list LayOutTemplate takes from a braced list.
std::string LayOut(std::string_view tmpl, std::initializer_list<TemplateValue> values) {
  const std::vector<TemplateValue> list(values);
  return LayOutTemplate(tmpl, list);
}

std::string Blanks(std::size_t count) {
  return std::string(count, ' ');
}

// "#########," is 10 wide: 123456 pads to "   123,456", and 100,000,000 needs 11, so it becomes
// "%100,000,000". The smallest int32 is grouped like any other value.
TEST(LayOutTemplate, NumericFieldIsRightAlignedWithPercentWhenTooLong) {
  const struct {
    std::string_view tmpl;
    std::int32_t number;
    std::string line;
  } cases[] = {
      {"#########,", 0, Blanks(9) + "0"},
      {"#########,", 123456, Blanks(3) + "123,456"},
      {"#########,", 12345678, "12,345,678"},
      {"#########,", 100000000, "%100,000,000"},
      {"#########,", -1234, Blanks(4) + "-1,234"},
      {"#########,", -999, Blanks(6) + "-999"},
      {"#########,", -2147483648, "%-2,147,483,648"},
      {"#########,", 2147483647, "%2,147,483,647"},
      {"##,###", 1234, " 1,234"},
      {"#####", 12345, "12345"},
      {"#####", 1234567, "%1234567"},
      {"#####", -1234, "-1234"},
      {"#", 0, "0"},
      {"#", 10, "%10"},
      {"[###]", 7, "[  7]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tmpl) + " with " + std::to_string(c.number));
    EXPECT_EQ(LayOut(c.tmpl, {c.number}), c.line);
  }
}

// The field's width counts both backslashes, so the first template is 12 wide. Text is cut or
// blank-filled, and bytes such as NUL and 0xFF pass unchanged.
TEST(LayOutTemplate, TextFieldCutsOrFillsToItsWidth) {
  const struct {
    std::string_view tmpl;
    std::string_view text;
    std::string line;
  } cases[] = {
      {R"(\          \)", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKL"},
      {R"(\          \)", "SONG.MOD", "SONG.MOD    "},
      {R"(\\)", "", "  "},
      {R"(\\)", "7", "7 "},
      {R"(\\)", "100", "10"},
      {R"(\ \)", "AB", "AB "},
      {R"(<\ \>)", "xyz", "<xyz>"},
      {R"(\\)", std::string_view("\0\xff", 2), std::string("\0\xff", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpl);
    EXPECT_EQ(LayOut(c.tmpl, {c.text}), c.line);
  }
}

TEST(LayOutTemplate, BackslashWithoutASecondOneIsALiteral) {
  EXPECT_EQ(LayOut(R"(a\b)", {}), R"(a\b)");
  EXPECT_EQ(LayOut(R"(\ x \\)", {"Q"}), R"(\ x Q )");
  EXPECT_EQ(LayOut(R"(\\ \)", {"AB"}), R"(AB \)");
  EXPECT_EQ(LayOut(R"(\   )", {}), R"(\   )");
}

// The literal text before the first unfilled field is kept, including the blank after "Size:".
TEST(LayOutTemplate, LiteralsRunUpToTheFieldAfterTheLastValue) {
  constexpr std::string_view kTemplate = R"(Name: \  \ Size: ##### end)";
  EXPECT_EQ(LayOut(kTemplate, {"Bob", 12}), "Name: Bob  Size:    12 end");
  EXPECT_EQ(LayOut(kTemplate, {"Bob"}), "Name: Bob  Size: ");
  EXPECT_EQ(LayOut(kTemplate, {}), "Name: ");
  EXPECT_EQ(LayOut("no fields", {}), "no fields");
}

// A value of the wrong kind still uses up its field, which is left blank at full width: the 5
// blanks a four-wide text field, and "x" a three-wide number field.
TEST(LayOutTemplate, ValuesThatDoNotFitTheTemplateNeverBreakTheLine) {
  // More values than fields: the extra ones are left out.
  EXPECT_EQ(LayOut(R"(A\\B)", {"xy", 5, "z"}), "AxyB");
  EXPECT_EQ(LayOut("no fields", {"x"}), "no fields");
  // A value of the wrong kind leaves its field blank and the rest of the line in place.
  EXPECT_EQ(LayOut(R"([\  \][###]|##)", {5, "x", 42}), "[    ][   ]|42");
}

// Texts are padded as stored in the record; the template cuts the 15-character name to 12 and the
// title to 20.
struct ReportRecord {
  std::string_view file_name = "SONG.MOD       ";
  std::int32_t file_size = 123456;
  std::string_view file_date = "05-17-1993";
  std::string_view file_time = "14:05:08  ";
  std::string_view track_title = "my tune             ";
  std::string_view quality = "7";
};

// The quality "7" fills the two-wide final field as "7 ".
TEST(LayOutTemplate, FileListLineIsLaidOutByteForByte) {
  const ReportRecord r;
  const std::string expected = "SONG.MOD" + Blanks(4) + Blanks(2) + Blanks(3) + "123,456" +
                               Blanks(1) + "05-17-1993" + Blanks(1) + "14:05:08" + Blanks(1) +
                               Blanks(2) + "my tune" + Blanks(13) + Blanks(2) + "7" + Blanks(1);
  ASSERT_EQ(expected.size(), 71u);
  EXPECT_EQ(LayOut(kFileListTemplate,
                   {r.file_name, r.file_size, r.file_date, r.file_time, r.track_title, r.quality}),
            expected);
}

// The size is two characters over its width, so everything after it moves right and the line is 73
// long. The empty quality still leaves its two blanks.
TEST(LayOutTemplate, FileListLineMovesRightAfterAnOverlongSize) {
  const ReportRecord r;
  const std::string line = LayOut(
      kFileListTemplate, {r.file_name, 100000000, r.file_date, r.file_time, r.track_title, ""});
  EXPECT_EQ(line.size(), 73u);
  EXPECT_EQ(line.substr(0, 26), "SONG.MOD" + Blanks(6) + "%100,000,000");
  EXPECT_EQ(line.substr(26), " 05-17-1993 14:05:08   my tune" + Blanks(13) + Blanks(4));
}

TEST(LayOutTemplate, CollectionLineIsLaidOutByteForByte) {
  const ReportRecord r;
  const std::string expected = "SONG.MOD" + Blanks(4) + Blanks(2) + Blanks(3) + "123,456" +
                               Blanks(1) + "05-17-1993" + Blanks(1) + "14:05:08" + Blanks(1) +
                               Blanks(2) + "my tune" + Blanks(13);
  ASSERT_EQ(expected.size(), 67u);
  EXPECT_EQ(LayOut(kCollectionTemplate,
                   {r.file_name, r.file_size, r.file_date, r.file_time, r.track_title}),
            expected);
}

}  // namespace
}  // namespace trovane
