// What each index allows and the order it walks in.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/catalogue_probes.h"
#include "table_test_support.h"

namespace trovane {
namespace {

using testing::Current;
using testing::CurrentName;
using testing::ExpectError;
using testing::NamesInOrder;
using testing::TempDir;
using testing::Track;
using testing::TrackFields;
using testing::Trimmed;
using Names = std::vector<std::string>;

class TableIndex : public ::testing::Test {
 protected:
  // Each test starts from a new, empty catalogue in its own temporary directory, opened with the
  // FileName index set up as unique.
  void SetUp() override { table_ = testing::OpenWithUniqueFileName(dir_.File("TROVANE.DBZ")); }
  void Insert(const TrackFields& fields) { table_->InsertRecord(Track(fields).Bytes()); }
  // Walks from the first row to the end in whatever index was set last. Titles are trimmed before
  // they are compared, so the field's padding does not enter into the comparison.
  std::vector<std::string> TitlesInOrder() {
    std::vector<std::string> titles;
    for (table_->MoveFirst(); !table_->AtEnd(); table_->MoveNext()) {
      titles.push_back(Trimmed(Current(*table_).TrackTitle.View()));
    }
    return titles;
  }

  TempDir dir_;
  std::unique_ptr<Table> table_;
};

TEST_F(TableIndex, SameFileNameWithAnotherTitleCoexists) {
  Insert({.name = "SONG.MOD", .size = 100, .title = "FIRST"});
  Insert({.name = "SONG.MOD", .size = 100, .title = "SECOND"});
  EXPECT_EQ(table_->RecordCount(), 2);
}

// The cases show which columns make up the repeat check: name and title match regardless of case,
// and size, date and time must also be equal. Source, quality and notes are ignored, and an
// accented letter makes the name a different one.
TEST_F(TableIndex, AFullRepeatIsRefused) {
  const TrackFields first{
      .name = "SONG.MOD", .size = 100, .title = "T", .date = "01-02-1993", .time = "10:00:00"};
  Insert(first);
  struct Case {
    const char* why;
    TrackFields fields;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"the same row", first, true},
      {"name in other case",
       {.name = "song.mod", .size = 100, .title = "t", .date = "01-02-1993", .time = "10:00:00"},
       true},
      {"other columns do not count",
       {.name = "SONG.MOD",
        .size = 100,
        .title = "T",
        .date = "01-02-1993",
        .source = "CD",
        .quality = 7,
        .time = "10:00:00",
        .notes = "again"},
       true},
      {"another size",
       {.name = "SONG.MOD", .size = 101, .title = "T", .date = "01-02-1993", .time = "10:00:00"},
       false},
      {"another time",
       {.name = "SONG.MOD", .size = 100, .title = "T", .date = "01-02-1993", .time = "10:00:02"},
       false},
      {"an accent counts",
       {.name = "S\x99NG.MOD", .size = 100, .title = "T", .date = "01-02-1993", .time = "10:00:00"},
       false},
  };
  // This is the count the table should hold after each case. A refused insert must leave it
  // unchanged.
  std::int32_t rows = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.refused) {
      ExpectError([&] { Insert(c.fields); }, ErrorText(ErrorCode::kDuplicate), ErrorKind::kRecord);
    } else {
      Insert(c.fields);
      ++rows;
    }
    EXPECT_EQ(table_->RecordCount(), rows);
  }
}

TEST_F(TableIndex, UpdateIntoARepeatIsRefusedButOntoItselfIsNot) {
  Insert({.name = "A.MOD", .title = "T"});
  Insert({.name = "B.MOD", .title = "T"});
  table_->SetIndex("FileName");
  table_->SeekKey("B.MOD");
  // "a.mod" matches A.MOD once case is ignored, so the update is refused as a duplicate. The next
  // update is allowed because the record is not checked against itself, and the name is stored in
  // the case given, "b.mod".
  ExpectError([&] { table_->UpdateRecord(Track({.name = "a.mod", .title = "T"}).Bytes()); },
              ErrorText(ErrorCode::kDuplicate), ErrorKind::kRecord);
  table_->UpdateRecord(Track({.name = "b.mod", .title = "T", .notes = "edited"}).Bytes());
  EXPECT_EQ(Trimmed(Current(*table_).Notes.View()), "edited");
  EXPECT_EQ(NamesInOrder(*table_), (Names{"A.MOD", "b.mod"}));
}

// The first four rows are equal in every column except the name. Z.MOD is smaller in each indexed
// column, so it comes first everywhere, and the rest follow by name regardless of case: A, b, C,
// D.
TEST_F(TableIndex, NonUniqueIndexesBreakTiesByFileName) {
  for (const char* name : {"D.MOD", "b.mod", "C.MOD", "A.MOD"}) {
    Insert({.name = name,
            .size = 7,
            .title = "SAME",
            .date = "01-01-1990",
            .source = "DISK",
            .quality = 5});
  }
  Insert({.name = "Z.MOD",
          .size = 6,
          .title = "EARLIER",
          .date = "01-01-1980",
          .source = "CD",
          .quality = 4});
  for (const char* index : {"FileSize", "FileDate", "TrackTitle", "Source", "Quality"}) {
    table_->SetIndex(index);
    EXPECT_EQ(NamesInOrder(*table_), (Names{"Z.MOD", "A.MOD", "b.mod", "C.MOD", "D.MOD"})) << index;
  }
}

TEST_F(TableIndex, FullyEqualKeysFollowTheOrderRowsWereAdded) {
  // All three rows have the same size and the same name once case is ignored. The only thing left
  // to order them is when they were added.
  Insert({.name = "SAME.MOD", .size = 1, .title = "ONE"});
  Insert({.name = "SAME.MOD", .size = 1, .title = "TWO"});
  Insert({.name = "same.mod", .size = 1, .title = "THREE"});
  table_->SetIndex("FileSize");
  EXPECT_EQ(TitlesInOrder(), (Names{"ONE", "TWO", "THREE"}));
}

// The accented name sorts after plain "E", so under FileName the order is B then A. The TrackTitle
// index goes by title alone, which gives A then B.
TEST_F(TableIndex, EachKeyColumnIsComparedCompletelyBeforeTheNext) {
  // The accent of the name decides before the title is looked at.
  Insert({.name = "\x82", .title = "A"});  // e acute
  Insert({.name = "E", .title = "B"});
  table_->SetIndex("FileName");
  EXPECT_EQ(TitlesInOrder(), (Names{"B", "A"}));
  table_->SetIndex("TrackTitle");
  EXPECT_EQ(TitlesInOrder(), (Names{"A", "B"}));
}

TEST_F(TableIndex, NumbersOrderByValue) {
  const std::vector<std::pair<std::int32_t, std::int16_t>> rows = {
      {INT32_MAX, -1}, {0, 5}, {-5, INT16_MIN}, {256, INT16_MAX}, {INT32_MIN, 0}, {255, 0}};
  for (const auto& [size, quality] : rows) {
    Insert({.name = std::to_string(size), .size = size, .quality = quality});
  }
  table_->SetIndex("FileSize");
  // Sizes sort as signed numbers. Text order or unsigned order would put them differently.
  EXPECT_EQ(NamesInOrder(*table_), (Names{"-2147483648", "-5", "0", "255", "256", "2147483647"}));
  table_->SetIndex("Quality");
  // Qualities sort as INT16_MIN, -1, 0, 0, 5, INT16_MAX. The two rows with quality 0 are ordered
  // by name, and "-2147483648" comes before "255".
  EXPECT_EQ(NamesInOrder(*table_), (Names{"-5", "2147483647", "-2147483648", "255", "0", "256"}));
}

TEST_F(TableIndex, AStepThroughEqualKeysVisitsFewRows) {
  // Long runs of one value (many files of one size) must not make a move scan the run.
  table_->BeginGroup();
  for (int i = 0; i < 3000; ++i) {
    Insert({.name = "F" + std::to_string(100000 + i), .size = 4242});
  }
  table_->EndGroup();
  table_->SetIndex("FileSize");
  // Equal sizes tie-break by name, so after MoveFirst on F100000, 1500 steps forward land on
  // F101500.
  table_->MoveFirst();
  for (int i = 0; i < 1500; ++i)
    table_->MoveNext();
  ASSERT_EQ(CurrentName(*table_), "F101500");

  // Turning round starts a new range scan from the current key.
  for (const auto move :
       {&Table::MovePrevious, &Table::MoveNext, &Table::MoveNext, &Table::MovePrevious}) {
    const std::int64_t before = VirtualMachineSteps(*table_);
    ((*table_).*move)();
    EXPECT_LT(VirtualMachineSteps(*table_) - before, 40);
  }
  EXPECT_EQ(CurrentName(*table_), "F101500");
  // A seek into the run, then a step and a jump to the end, must together cost under 100 steps.
  const std::int64_t before = VirtualMachineSteps(*table_);
  table_->SeekKey("4242");
  table_->MoveNext();
  table_->MoveLast();
  EXPECT_LT(VirtualMachineSteps(*table_) - before, 100);
}

TEST_F(TableIndex, CreateIndexCoversTheRowsAlreadyThere) {
  Insert({.name = "A", .title = "T", .source = "Z"});
  Insert({.name = "B", .title = "T", .source = "Y"});
  const std::vector<std::string_view> by_title = {"TrackTitle"};
  const std::vector<std::string_view> by_source_name = {"Source", "FileName"};
  // The titles are both "T", so a unique index on them fails. The test then shows that no
  // half-built index is left behind under that name.
  ExpectError(
      [&] {
        table_->CreateIndex({"ByTitle", true, by_title});
      },
      ErrorText(ErrorCode::kDuplicate), ErrorKind::kRecord);
  ExpectError([&] { table_->SetIndex("ByTitle"); }, ErrorText(ErrorCode::kIndexNotFound));

  // Source orders Y before Z, so B comes before A. The later insert with source X must appear at
  // the front, which proves the new index is kept up to date with changes.
  table_->CreateIndex({"BySource", false, by_source_name});
  table_->SetIndex("BySource");
  EXPECT_EQ(NamesInOrder(*table_), (Names{"B", "A"}));
  Insert({.name = "C", .source = "X"});
  EXPECT_EQ(NamesInOrder(*table_), (Names{"C", "B", "A"}));

  const std::vector<std::string_view> missing = {"Nonesuch"};
  ExpectError([&] { table_->CreateIndex({"Bad", false, missing}); },
              ErrorText(ErrorCode::kInvalidColumn));
  ExpectError(
      [&] {
        // This name is refused because it differs from "BySource" only in case. "Two words" is
        // refused for its space.
        table_->CreateIndex({"bysource", false, by_title});
      },
      ErrorText(ErrorCode::kInvalidName));
  ExpectError(
      [&] {
        table_->CreateIndex({"Two words", false, by_title});
      },
      ErrorText(ErrorCode::kInvalidName));
  const auto names = table_->IndexNames();
  // Only the successful CreateIndex adds a name, and it is added after the catalogue's own
  // indexes.
  EXPECT_EQ(names.size(), kCatalogueIndexTable.size() + 1);
  EXPECT_EQ(names.back(), "BySource");
}

// The play time order is by length of time, whatever the text's characters say, and a
// catalogue made before it gains it, filled from its rows, at its first opening for writing;
// opened read-only it stays without. Walking it backwards gives the reverse order.
TEST(PlayTimeIndex, OrdersByLengthOfTimeAndOlderCataloguesGainIt) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  const struct {
    std::string_view name, time;
  } rows[] = {{"TEN.MOD", "10:00"}, {"NINE.MOD", "9:59"}, {"HOUR.MOD", "1:00:00"},
              {"NONE.MOD", ""},     {"ODD.MOD", "?"},     {"ZERO.MOD", "0:00"},
              {"NINE2.MOD", "9:59"}};
  {
    // Builds the catalogue with only the first six catalogue indexes, so it has no PlayTime index.
    const std::array<IndexSpec, 6> six{kCatalogueIndexes[0], kCatalogueIndexes[1],
                                       kCatalogueIndexes[2], kCatalogueIndexes[3],
                                       kCatalogueIndexes[4], kCatalogueIndexes[5]};
    auto old = Table::CreateTable(path, kCatalogueTable, CatalogueLayout(), six,
                                  kCatalogueSideColumns);
    for (const auto& row : rows) {
      TrackRecord record = Track(row.name);
      record.PlayTime.Set(row.time);
      old->InsertRecord(record.Bytes());
    }
  }
  {
    auto read_only = Table::OpenTable(path, kCatalogueTable, CatalogueLayout());
    EXPECT_EQ(read_only->IndexNames().size(), 6u);
  }
  auto table = OpenCatalogue(path);
  ASSERT_EQ(table->IndexNames().back(), "PlayTime");
  table->SetIndex("PlayTime");
  // Durations: no time and "?" sort before any real time, with NONE before ODD by name. Then come
  // 0:00, the two 9:59 rows ordered by name, 10:00, and finally 1:00:00 as the longest. In text
  // order, "1:00:00" would come before "10:00".
  const Names ascending{"NONE.MOD",  "ODD.MOD",  "ZERO.MOD", "NINE.MOD",
                        "NINE2.MOD", "TEN.MOD", "HOUR.MOD"};
  EXPECT_EQ(NamesInOrder(*table), ascending);
  Names descending;
  for (table->MoveLast(); !table->AtStart(); table->MovePrevious()) {
    descending.push_back(CurrentName(*table));
  }
  EXPECT_EQ(descending, Names(ascending.rbegin(), ascending.rend()));
  // Kept with every change.
  table->SetIndex("PlayTime");
  table->MoveFirst();
  // The first row, NONE.MOD, is given two hours. That is longer than any other time, so the index
  // must move it to the end.
  TrackRecord changed = Current(*table);
  changed.PlayTime.Set("2:00:00");
  table->UpdateRecord(changed.Bytes());
  EXPECT_EQ(NamesInOrder(*table).back(), "NONE.MOD");
  // The seek text is read as a duration. It lands on the first time of at least nine minutes,
  // which is 9:59.
  table->SeekKey("9:00");
  EXPECT_EQ(CurrentName(*table), "NINE.MOD");
  EXPECT_EQ(CheckIntegrity(*table), "ok");
}

}  // namespace
}  // namespace trovane
