/*
 * Checks the fixed-width TrackRecord against the column layout the catalogue describes itself
 * with. ParseLayout turns the bytes from CatalogueLayout into columns with offsets and a record
 * length, and the first test requires those to match the struct's fields one for one. The other
 * tests pin down the record's zeroed start, blank-padded text, little-endian signed integers, the
 * exact layout bytes, and the errors ParseLayout raises for malformed input.
 */
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/column_layout.h"
#include "catalogue/track_record.h"
#include "errors.h"

namespace trovane {
namespace {

TEST(TrackRecord, FieldsLieWhereTheColumnLayoutSays) {
  const ColumnLayout layout = ParseLayout(CatalogueLayout());
  // Any padding inside TrackRecord would make its size differ from the layout's record length and
  // stop the test here.
  ASSERT_EQ(layout.record_length, sizeof(TrackRecord));
  // Listed in the layout's column order, so offsets[i] pairs with layout.columns[i].
  const std::vector<std::size_t> offsets = {
      offsetof(TrackRecord, FileName),    offsetof(TrackRecord, FileSize),
      offsetof(TrackRecord, FileDate),    offsetof(TrackRecord, FileTime),
      offsetof(TrackRecord, TrackTitle),  offsetof(TrackRecord, Patterns),
      offsetof(TrackRecord, Instruments), offsetof(TrackRecord, PlayTime),
      offsetof(TrackRecord, Source),      offsetof(TrackRecord, Notes),
      offsetof(TrackRecord, Quality)};
  ASSERT_EQ(layout.columns.size(), offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    // The column name goes into the failure message, so a mismatch names the field that moved.
    EXPECT_EQ(layout.columns[i].offset, offsets[i]) << layout.columns[i].name;
  }
}

TEST(TrackRecord, StartsAsZeroBytes) {
  // Value-initialised with {}, so every byte seen through Bytes() must be zero.
  const TrackRecord record{};
  for (const std::byte b : record.Bytes())
    ASSERT_EQ(b, std::byte{0});
}

TEST(TrackRecord, TextIsCutOrFilledToItsWidth) {
  TrackRecord record{};
  // Sixteen characters go into a field 15 wide, so the last one, P, is dropped.
  record.FileName.Set("ABCDEFGHIJKLMNOP");  // 16 characters
  EXPECT_EQ(record.FileName.View(), "ABCDEFGHIJKLMNO");
  record.FileName.Set("ABC");
  // Shorter text is filled out with blanks, not zero bytes.
  EXPECT_EQ(record.FileName.View(), "ABC            ");
  record.FileName.Set("");
  EXPECT_EQ(record.FileName.View(), std::string(15, ' '));
}

TEST(TrackRecord, IntegersAreLittleEndianAndSigned) {
  TrackRecord record{};
  record.FileSize = -2;
  record.Quality = 258;
  const auto bytes = record.Bytes();
  // FileName takes bytes 0 to 14, so FileSize starts at 15; -2 is FE FF FF FF little-endian,
  // giving FE at byte 15 and FF at byte 18.
  EXPECT_EQ(bytes[15], std::byte{0xFE});
  EXPECT_EQ(bytes[18], std::byte{0xFF});
  // Quality starts at 15+4+10+10+20+3+5+10+30+60 = 167; 258 is 0x0102, stored low byte first as 02
  // then 01.
  EXPECT_EQ(bytes[167], std::byte{0x02});
  EXPECT_EQ(bytes[168], std::byte{0x01});
  // Reading the field back gives the signed value, not the raw bytes taken as unsigned.
  EXPECT_EQ(static_cast<std::int32_t>(record.FileSize), -2);
  // The smallest 16-bit value must survive the round trip with its sign.
  record.Quality = -32768;
  EXPECT_EQ(static_cast<std::int16_t>(record.Quality), -32768);
}

TEST(CatalogueLayout, IsTheCountThenEachColumn) {
  // A text column is written as byte 12, its width, a zero byte, then its name.
  const auto text = [](std::uint8_t width, const char* name) {
    std::vector<std::uint8_t> bytes = {12, width, 0};
    // The +1 copies the name's terminating zero as well.
    bytes.insert(bytes.end(), name, name + std::char_traits<char>::length(name) + 1);
    return bytes;
  };
  // A number column has no width byte: just its type byte and the zero-terminated name.
  const auto number = [](std::uint8_t type, const char* name) {
    std::vector<std::uint8_t> bytes = {type};
    bytes.insert(bytes.end(), name, name + std::char_traits<char>::length(name) + 1);
    return bytes;
  };
  // The layout opens with two bytes, the column count 11 and then 0.
  std::vector<std::uint8_t> expected = {11, 0};
  for (const auto& part :
       {text(15, "FileName"), number(4, "FileSize"), text(10, "FileDate"), text(10, "FileTime"),
        text(20, "TrackTitle"), text(3, "Patterns"), text(5, "Instruments"), text(10, "PlayTime"),
        text(30, "Source"), text(60, "Notes"), number(3, "Quality")}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  // An exact comparison, so reordering a column or changing any width fails here.
  EXPECT_EQ(CatalogueLayout(), expected);
}

TEST(ColumnLayout, MalformedBytesAreRefused) {
  struct Case {
    const char* why;
    std::vector<std::uint8_t> bytes;
    std::string_view error;
  };
  // Faults in structure or length give kTypeMismatch; faults in a name give kInvalidName.
  const std::vector<Case> cases = {
      {"empty", {}, ErrorText(ErrorCode::kTypeMismatch)},
      {"no columns", {0, 0}, ErrorText(ErrorCode::kTypeMismatch)},
      {"unknown type", {1, 0, 7, 'A', 0}, ErrorText(ErrorCode::kTypeMismatch)},
      {"name not ended", {1, 0, 4, 'A'}, ErrorText(ErrorCode::kTypeMismatch)},
      {"width missing", {1, 0, 12}, ErrorText(ErrorCode::kTypeMismatch)},
      {"zero width", {1, 0, 12, 0, 0, 'A', 0}, ErrorText(ErrorCode::kTypeMismatch)},
      {"bytes left over", {1, 0, 4, 'A', 0, 9}, ErrorText(ErrorCode::kTypeMismatch)},
      {"empty name", {1, 0, 4, 0}, ErrorText(ErrorCode::kInvalidName)},
      {"name with a blank", {1, 0, 4, 'A', ' ', 'B', 0}, ErrorText(ErrorCode::kInvalidName)},
      {"names equal but for case",
       {2, 0, 4, 'a', 0, 3, 'A', 0},
       ErrorText(ErrorCode::kInvalidName)},
  };
  for (const Case& c : cases) {
    try {
      // ParseLayout must throw; if it returns, ADD_FAILURE records the case and the loop goes on
      // to the next one.
      ParseLayout(c.bytes);
      ADD_FAILURE() << c.why << ": accepted";
    } catch (const Error& error) {
      // The case's label goes into the failure message, so a wrong error names the input that
      // caused it.
      EXPECT_EQ(error.what(), c.error) << c.why;
    }
  }
}

}  // namespace
}  // namespace trovane
