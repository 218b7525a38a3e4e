#include "import/import_status.h"

#include <gtest/gtest.h>

namespace trovane {
namespace {

TEST(ImportStatus, CountsAreGroupedAndOneFileIsOneFile) {
  EXPECT_EQ(ListingText(0), "Listing\u2026 0 files");
  EXPECT_EQ(ListingText(1), "Listing\u2026 1 file");
  EXPECT_EQ(ListingText(123456), "Listing\u2026 123,456 files");
  EXPECT_EQ(ImportingText(1234, 20000, "song.xm", 0), "Importing 1,234 of 20,000: song.xm");
  // The rate stands before the name, so a long name cut at the line's end never takes it.
  EXPECT_EQ(ImportingText(7, 9, "a.mod", 12345.4), "Importing 7 of 9 (12,345 files/s): a.mod");
  EXPECT_EQ(ResultText({.added = 19989, .updated = 5, .moved = 1, .skipped = 3, .not_read = 2},
                       20000, false),
            "Imported 20,000 files: 19,989 added, 5 updated, 1 moved, 3 skipped, 2 not read");
  EXPECT_EQ(ResultText({.added = 1}, 1, false),
            "Imported 1 file: 1 added, 0 updated, 0 skipped, 0 not read");
  // A stopped import names only the counts that are not 0, so the line fits the status row.
  EXPECT_EQ(ResultText({.added = 1200, .skipped = 34}, 20000, true),
            "Import stopped after 1,234 of 20,000 files: 1,200 added, 34 skipped");
  EXPECT_EQ(ResultText({}, 20000, true), "Import stopped after 0 of 20,000 files: nothing stored");
}

}  // namespace
}  // namespace trovane
