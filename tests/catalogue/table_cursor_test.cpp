// Positions: start, end, current record, and the place a deleted record leaves.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "table_test_support.h"

namespace trovane {
namespace {

using testing::CurrentName;
using testing::ExpectError;
using testing::NamesBackwards;
using testing::NamesInOrder;
using testing::TempDir;
using testing::Track;
using testing::TrackFields;
using Names = std::vector<std::string>;

class TableCursor : public ::testing::Test {
 protected:
  void SetUp() override { table_ = testing::OpenWithUniqueFileName(dir_.File("TROVANE.DBZ")); }

  // Size defaults to 0 and title to empty.
  void Insert(std::string_view name, std::int32_t size = 0, std::string_view title = {}) {
    table_->InsertRecord(Track(name, size, title).Bytes());
  }

  // A, B, C, D with sizes that reverse the order.
  void InsertFour() {
    Insert("B", 30);
    Insert("D", 10);
    Insert("A", 40);
    Insert("C", 20);
    table_->SetIndex("FileName");
  }

  void MoveTo(std::string_view name) {
    table_->SeekKey(name);
    ASSERT_EQ(CurrentName(*table_), name);
  }

  void ExpectNoCurrentRecord() {
    TrackRecord record{};
    // Reading with no current record must fail with kNoCurrentRecord, of kind kRecord.
    ExpectError([&] { table_->RetrieveRecord(record.Bytes()); },
                ErrorText(ErrorCode::kNoCurrentRecord), ErrorKind::kRecord);
  }

  TempDir dir_;
  std::unique_ptr<Table> table_;
};

TEST_F(TableCursor, AfterOpeningNoIndexIsCurrent) {
  EXPECT_EQ(table_->CurrentIndexName(), "");
  ExpectError([&] { table_->SeekKey("A"); }, ErrorText(ErrorCode::kNullIndex));
  ExpectError([&] { table_->SetIndex("Nonesuch"); }, ErrorText(ErrorCode::kIndexNotFound));
  // Index names are matched with case counted, so "filename" does not find FileName.
  ExpectError([&] { table_->SetIndex("filename"); }, ErrorText(ErrorCode::kIndexNotFound));
  // A failed SetIndex leaves the table with no index.
  EXPECT_EQ(table_->CurrentIndexName(), "");
}

TEST_F(TableCursor, EmptyTableIsAtStartAndAtEndBoth) {
  table_->SetIndex("FileName");
  for (const auto move :
       {&Table::MoveFirst, &Table::MoveLast, &Table::MoveNext, &Table::MovePrevious}) {
    ((*table_).*move)();
    EXPECT_TRUE(table_->AtStart());
    EXPECT_TRUE(table_->AtEnd());
    ExpectNoCurrentRecord();
  }
  // A seek in an empty table lands at the end.
  table_->SeekKey("A");
  EXPECT_TRUE(table_->AtEnd());
  EXPECT_EQ(table_->RecordCount(), 0);
}

TEST_F(TableCursor, WalksBothWaysInIndexOrder) {
  InsertFour();
  EXPECT_EQ(NamesInOrder(*table_), (Names{"A", "B", "C", "D"}));
  EXPECT_EQ(NamesBackwards(*table_), (Names{"D", "C", "B", "A"}));
  table_->SetIndex("FileSize");
  EXPECT_EQ(NamesInOrder(*table_), (Names{"D", "C", "B", "A"}));
  table_->SetIndex("");
  EXPECT_EQ(table_->CurrentIndexName(), "");
  // With the index cleared, the walk follows insertion order B, D, A, C.
  EXPECT_EQ(NamesInOrder(*table_), (Names{"B", "D", "A", "C"})) << "the order rows were added";
}

TEST_F(TableCursor, PastEitherEndAndBack) {
  InsertFour();
  table_->MoveFirst();
  // Moving before the first record sets AtStart without AtEnd, and no record is current.
  table_->MovePrevious();
  EXPECT_TRUE(table_->AtStart());
  EXPECT_FALSE(table_->AtEnd());
  ExpectNoCurrentRecord();
  table_->MovePrevious();  // already at start: nothing
  EXPECT_TRUE(table_->AtStart());
  table_->MoveNext();  // from the start: as MoveFirst
  EXPECT_EQ(CurrentName(*table_), "A");

  table_->MoveLast();
  table_->MoveNext();
  EXPECT_TRUE(table_->AtEnd());
  EXPECT_FALSE(table_->AtStart());
  ExpectNoCurrentRecord();
  table_->MoveNext();  // already at end: nothing
  EXPECT_TRUE(table_->AtEnd());
  table_->MovePrevious();  // from the end: as MoveLast
  EXPECT_EQ(CurrentName(*table_), "D");
}

// Starting on A, the moves give B, A, B, C, B, A, then before A (the start), then A again.
TEST_F(TableCursor, TurningBackInTheMiddle) {
  InsertFour();
  table_->MoveFirst();
  Names seen;
  for (const auto move :
       {&Table::MoveNext, &Table::MovePrevious, &Table::MoveNext, &Table::MoveNext,
        &Table::MovePrevious, &Table::MovePrevious, &Table::MovePrevious, &Table::MoveNext}) {
    ((*table_).*move)();
    seen.push_back(table_->AtStart() ? "<start>" : CurrentName(*table_));
  }
  EXPECT_EQ(seen, (Names{"B", "A", "B", "C", "B", "A", "<start>", "A"}));
}

TEST_F(TableCursor, DeleteKeepsThePlace) {
  InsertFour();
  MoveTo("B");
  // Deleting B leaves the position between A and C: neither start nor end, and no record current.
  table_->DeleteRecord();
  EXPECT_FALSE(table_->AtStart());
  EXPECT_FALSE(table_->AtEnd());
  ExpectNoCurrentRecord();
  // In that gap, delete and update both fail for lack of a current record.
  ExpectError([&] { table_->DeleteRecord(); }, ErrorText(ErrorCode::kNoCurrentRecord),
              ErrorKind::kRecord);
  ExpectError([&] { table_->UpdateRecord(Track("X").Bytes()); },
              ErrorText(ErrorCode::kNoCurrentRecord), ErrorKind::kRecord);
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "C");

  table_->DeleteRecord();  // C
  // C was current when deleted, so MovePrevious goes from the gap C left back to A.
  table_->MovePrevious();
  EXPECT_EQ(CurrentName(*table_), "A");

  MoveTo("D");
  table_->DeleteRecord();
  // D was last, so the next move from its gap reaches the end.
  table_->MoveNext();
  EXPECT_TRUE(table_->AtEnd());

  MoveTo("A");
  table_->DeleteRecord();
  // A was the only record left, so the previous move from its gap reaches the start and the table
  // is empty.
  table_->MovePrevious();
  EXPECT_TRUE(table_->AtStart());
  EXPECT_EQ(table_->RecordCount(), 0);
}

TEST_F(TableCursor, InsertAndUpdateMakeTheirRecordCurrent) {
  InsertFour();
  // BB, size 25, becomes current and sorts between B and C, so MoveNext gives C.
  Insert("BB", 25);
  EXPECT_EQ(CurrentName(*table_), "BB");
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "C");

  MoveTo("A");
  // Renaming A to CC moves the record to its new key place, after C and before D, and it stays
  // current.
  table_->UpdateRecord(Track("CC", 5).Bytes());
  EXPECT_EQ(CurrentName(*table_), "CC");
  table_->MovePrevious();
  EXPECT_EQ(CurrentName(*table_), "C");
  table_->MoveNext();
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "D");
}

TEST_F(TableCursor, RefusedWritesLeaveThePositionAlone) {
  InsertFour();
  MoveTo("B");
  // An insert refused as a duplicate of the existing A leaves B current.
  ExpectError([&] { Insert("A", 40); }, ErrorText(ErrorCode::kDuplicate), ErrorKind::kRecord);
  EXPECT_EQ(CurrentName(*table_), "B");
  // Renaming B to the existing name C is refused the same way, and the position again stays on B.
  ExpectError([&] { table_->UpdateRecord(Track("C", 20).Bytes()); },
              ErrorText(ErrorCode::kDuplicate), ErrorKind::kRecord);
  EXPECT_EQ(CurrentName(*table_), "B");
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "C");
  EXPECT_EQ(table_->RecordCount(), 4);
}

TEST_F(TableCursor, SetIndexKeepsTheCurrentRecordInTheNewOrder) {
  InsertFour();
  MoveTo("B");
  // B is still current in the new order, so Next gives A, and two Previous moves from A give C.
  table_->SetIndex("FileSize");  // D 10, C 20, B 30, A 40
  EXPECT_EQ(CurrentName(*table_), "B");
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "A");
  table_->MovePrevious();
  table_->MovePrevious();
  EXPECT_EQ(CurrentName(*table_), "C");
}

TEST_F(TableCursor, SetIndexAtEndStaysAtEnd) {
  InsertFour();
  table_->MoveLast();
  table_->MoveNext();
  // At the end before the switch, so still at the end after it; Previous gives A, the largest
  // size.
  table_->SetIndex("FileSize");
  EXPECT_TRUE(table_->AtEnd());
  table_->MovePrevious();
  EXPECT_EQ(CurrentName(*table_), "A");
}

TEST_F(TableCursor, SetIndexWithoutCurrentRecordGoesToStart) {
  InsertFour();
  MoveTo("B");
  table_->DeleteRecord();
  // With no current record after the delete, the switch goes to the start; Next gives D, the
  // smallest size.
  table_->SetIndex("FileSize");
  EXPECT_TRUE(table_->AtStart());
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "D");
}

TEST_F(TableCursor, SeekFindsTheFirstRecordAtOrAfterTheText) {
  for (const char* name : {"ALPHA.MOD", "SONG.MOD", "SONG_2.MOD", "SONGA.MOD", "TANGO.MOD"}) {
    Insert(name);
  }
  table_->SetIndex("FileName");
  struct Case {
    std::string text;
    std::string found;  // empty: at end
  };
  // Matching ignores case and trailing blanks; "S" finds the first name starting with S; here '_'
  // sorts after '.' but before letters, so SONG_3 lands on SONGA.MOD; a leading blank sorts before
  // every letter; the empty text finds the first record.
  const std::vector<Case> cases = {
      {"song.mod", "SONG.MOD"},
      {"SONG.MOD   ", "SONG.MOD"},
      {"S", "SONG.MOD"},
      {"SONG_", "SONG_2.MOD"},
      {"SONG_3", "SONGA.MOD"},
      {" TANGO", "ALPHA.MOD"},               // a leading blank is part of the text
      {"SONG.MOD       XXXXX", "SONG.MOD"},  // cut at the field's 15 characters first
      {"", "ALPHA.MOD"},
      {"TANGO.MOD0", ""},
      {"\xE1", ""},  // sharp s sorts after every letter
  };
  for (const Case& c : cases) {
    table_->SeekKey(c.text);
    // A text beyond every key leaves the table at the end, not the start, and Previous gives the
    // last record.
    if (c.found.empty()) {
      EXPECT_TRUE(table_->AtEnd()) << c.text;
      EXPECT_FALSE(table_->AtStart()) << c.text;
      ExpectNoCurrentRecord();
      table_->MovePrevious();
      EXPECT_EQ(CurrentName(*table_), "TANGO.MOD");
    } else {
      EXPECT_EQ(CurrentName(*table_), c.found) << '"' << c.text << '"';
    }
  }
}

TEST_F(TableCursor, SeekComparesTheFirstKeyColumnOnly) {
  table_->InsertRecord(Track("SONG.MOD", 1, "ZEBRA").Bytes());
  table_->InsertRecord(Track("SONG.MOD", 2, "APPLE").Bytes());
  table_->InsertRecord(Track("RIFF.MOD", 3, "MIDDLE").Bytes());
  table_->SetIndex("FileName");
  // Two records share the name SONG.MOD; the index puts APPLE before ZEBRA among them, and the
  // seek lands on the first.
  table_->SeekKey("SONG.MOD");
  EXPECT_EQ(testing::Trimmed(testing::Current(*table_).TrackTitle.View()), "APPLE");
  table_->MoveNext();
  EXPECT_EQ(testing::Trimmed(testing::Current(*table_).TrackTitle.View()), "ZEBRA");

  table_->SetIndex("TrackTitle");
  // The title index matches "m" without regard to case, landing on MIDDLE, which is RIFF.MOD's
  // title.
  table_->SeekKey("m");
  EXPECT_EQ(CurrentName(*table_), "RIFF.MOD");
  // Cut to 20 characters, the text is "APPLE AND MORE THAN ", which sorts after APPLE, so the seek
  // lands on MIDDLE.
  table_->SeekKey("APPLE AND MORE THAN TWENTY");  // cut to 20: after APPLE
  EXPECT_EQ(CurrentName(*table_), "RIFF.MOD");
}

TEST_F(TableCursor, SeekInANumericIndexReadsTheTextAsANumber) {
  InsertFour();
  table_->SetIndex("FileSize");
  // Blanks around the number are ignored; 15 falls between D's 10 and C's 20, so the seek finds C.
  table_->SeekKey(" 15 ");
  EXPECT_EQ(CurrentName(*table_), "C");
  // Numbers beyond the stored sizes are accepted: a large one goes to the end and a large negative
  // one to the first record, D.
  table_->SeekKey("99999999999");
  EXPECT_TRUE(table_->AtEnd());
  table_->SeekKey("-99999999999");
  EXPECT_EQ(CurrentName(*table_), "D");
  // Text that is not a number fails with kTypeMismatch.
  ExpectError([&] { table_->SeekKey("ten"); }, ErrorText(ErrorCode::kTypeMismatch));
}

}  // namespace
}  // namespace trovane
