// What the file keeps: every byte of a record, the count, and when writes become visible.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/sqlite_handle.h"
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
using Names = std::vector<std::string>;

// Each test gets its own temporary directory and a catalogue file in it, made with a unique
// FileName index; dir_ must stay declared before path_, because path_'s initializer calls
// dir_.File.
class TableStore : public ::testing::Test {
 protected:
  void SetUp() override { table_ = testing::OpenWithUniqueFileName(path_); }
  void Reopen() {
    // The old handle is destroyed before the file is opened again, so whatever it still had
    // pending is committed first. The file now exists, so the helper opens it as it is rather than
    // making it anew.
    table_.reset();
    table_ = testing::OpenWithUniqueFileName(path_);
  }
  // Only the name is set; the size is 0 and the other texts are empty.
  void Insert(std::string_view name) { table_->InsertRecord(Track(name).Bytes()); }

  TempDir dir_;
  std::string path_ = dir_.File("TROVANE.DBZ");
  std::unique_ptr<Table> table_;
};

TEST_F(TableStore, EveryByteOfARecordRoundTrips) {
  std::vector<TrackRecord> records;
  records.push_back(TrackRecord{});  // all zero bytes, as the record buffer starts
  // first takes 0, 60, 120, 180 and 240, giving five patterned records plus the zero one. For
  // first = 240 the bytes run to (240 + 59) % 256 = 43, so they wrap past 255. The sizes go
  // negative, down to -240.
  for (int first = 0; first < 256; first += 60) {
    TrackRecord record = Track({.name = "BYTES" + std::to_string(first), .size = -first});
    for (int i = 0; i < 60; ++i) {
      record.Notes.bytes[i] = static_cast<char>((first + i) % 256);
    }
    record.TrackTitle.bytes = {'\0', ' ', '\xFF', '\x7F', '\x1B', 'x'};  // then zeros
    records.push_back(record);
  }
  for (const TrackRecord& record : records)
    table_->InsertRecord(record.Bytes());
  Reopen();
  // The empty index name walks the rows in the order they were stored, which the
  // position-by-position comparison below relies on.
  table_->SetIndex("");
  std::vector<TrackRecord> read;
  for (table_->MoveFirst(); !table_->AtEnd(); table_->MoveNext())
    read.push_back(Current(*table_));
  ASSERT_EQ(read.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    EXPECT_TRUE(read[i] == records[i]) << i;
}

TEST_F(TableStore, TextComesBackBlankFilled) {
  TrackRecord record{};
  record.FileName.Set("SHORT");
  record.Source.Set("CD   ");
  table_->InsertRecord(record.Bytes());
  const TrackRecord read = Current(*table_);
  // The widths show in the expected texts: "SHORT" comes back padded to 15 characters and "CD   "
  // to 30.
  EXPECT_EQ(read.FileName.View(), "SHORT          ");
  EXPECT_EQ(read.Source.View(), "CD" + std::string(28, ' '));
}

TEST_F(TableStore, RecordsOfAnotherLengthAreRefused) {
  Insert("A");
  // One byte too short and one too long; neither length may write anything, so the count stays at
  // the single row.
  std::vector<std::byte> short_record(sizeof(TrackRecord) - 1);
  std::vector<std::byte> long_record(sizeof(TrackRecord) + 1);
  ExpectError([&] { table_->InsertRecord(short_record); }, ErrorText(ErrorCode::kTypeMismatch));
  ExpectError([&] { table_->UpdateRecord(long_record); }, ErrorText(ErrorCode::kTypeMismatch));
  ExpectError([&] { table_->RetrieveRecord(short_record); }, ErrorText(ErrorCode::kTypeMismatch));
  EXPECT_EQ(table_->RecordCount(), 1);
}

TEST_F(TableStore, ReopeningKeepsRowsIndexesAndCount) {
  for (const char* name : {"C", "A", "B"})
    Insert(name);
  table_->SetIndex("FileName");
  table_->SeekKey("B");
  table_->DeleteRecord();
  Reopen();
  // After reopening, the index is back to the empty name and the cursor is on the first of the two
  // remaining rows.
  EXPECT_EQ(table_->CurrentIndexName(), "");
  EXPECT_TRUE(table_->AtStart());
  EXPECT_FALSE(table_->AtEnd());
  EXPECT_EQ(table_->RecordCount(), 2);
  table_->SetIndex("FileName");
  EXPECT_EQ(NamesInOrder(*table_), (Names{"A", "C"}));
  EXPECT_EQ(table_->IndexNames(),
            (Names{"FileName", "FileSize", "FileDate", "TrackTitle", "Source", "Quality",
                   "PlayTime"}));
}

TEST_F(TableStore, GroupedInsertsBecomeVisibleAtTheEndOfTheGroup) {
  // A second handle on the same file sees only what the first has committed.
  auto other = testing::OpenWithUniqueFileName(path_);
  table_->BeginGroup();
  Insert("A");
  Insert("B");
  EXPECT_EQ(other->RecordCount(), 0) << "a group commits when it is a quarter second old";
  table_->EndGroup();
  EXPECT_EQ(other->RecordCount(), 2);
  Insert("C");  // after the group, every insert commits at once
  EXPECT_EQ(other->RecordCount(), 3);
}

// "a" clashes with "A" in the unique FileName index, so keys are compared without letter case. The
// refusal is a record error, and the rows grouped before and after it are kept.
TEST_F(TableStore, ARefusedDuplicateKeepsTheRestOfTheGroup) {
  table_->BeginGroup();
  Insert("A");
  Insert("B");
  ExpectError([&] { Insert("a"); }, ErrorText(ErrorCode::kDuplicate), ErrorKind::kRecord);
  Insert("C");
  table_->EndGroup();
  Reopen();
  table_->SetIndex("FileName");
  EXPECT_EQ(NamesInOrder(*table_), (Names{"A", "B", "C"}));
  EXPECT_EQ(table_->RecordCount(), 3);
}

TEST_F(TableStore, ARecordRefusedPartWayLeavesNothingOfItInTheGroup) {
  // A damaged catalogue: keys of R.MOD's in the FileSize index whose row is missing, under any
  // row id R.MOD may take below.
  Insert("A");
  table_->InsertRecord(Track("R.MOD", 5).Bytes());
  table_.reset();
  {
    Connection raw(path_, SQLITE_OPEN_READWRITE);
    // The row with id 2 and its FileName key are removed and the count is set to match the one row
    // left. Its TrackTitle and FileSize keys stay behind, and copies of the FileSize key are added
    // under ids 3 and 4.
    raw.Execute(
        "CREATE TEMP TABLE lost AS SELECT key, id FROM \"MOD:FileSize\" WHERE id = 2;"
        "DELETE FROM MOD WHERE _id = 2;"
        "DELETE FROM \"MOD:FileName\" WHERE id = 2;"
        "UPDATE trovane_table SET row_count = 1;"
        "INSERT INTO \"MOD:FileSize\" SELECT CAST(substr(key, 1, length(key) - 8) || "
        "x'8000000000000003' AS BLOB), 3 FROM lost;"
        "INSERT INTO \"MOD:FileSize\" SELECT CAST(substr(key, 1, length(key) - 8) || "
        "x'8000000000000004' AS BLOB), 4 FROM lost");
  }
  Reopen();
  table_->BeginGroup();
  Insert("B");
  // The same record meets a leftover FileSize key, so it is refused, and none of its keys may stay
  // in any index.
  ExpectError([&] { table_->InsertRecord(Track("R.MOD", 5).Bytes()); },
              ErrorText(ErrorCode::kDuplicate), ErrorKind::kRecord);
  Insert("C");
  table_->EndGroup();
  Reopen();
  table_->SetIndex("FileName");
  EXPECT_EQ(NamesInOrder(*table_), (Names{"A", "B", "C"}));
  EXPECT_EQ(table_->RecordCount(), 3);
  Connection raw(path_, SQLITE_OPEN_READONLY);
  EXPECT_EQ(raw.QueryInt("SELECT count(*) FROM MOD"), 3);
  EXPECT_EQ(raw.QueryInt("SELECT count(*) FROM \"MOD:FileName\""), 3);
  // No key is added for the refused record. The extra FileSize keys are the original leftover plus
  // the two copies, giving 3 + 3 = 6.
  EXPECT_EQ(raw.QueryInt("SELECT count(*) FROM \"MOD:TrackTitle\""), 4) << "A, B, C and the leftover";
  EXPECT_EQ(raw.QueryInt("SELECT count(*) FROM \"MOD:FileSize\""), 6) << "A, B, C and three";
}

TEST_F(TableStore, AGroupCommitsWhileItRuns) {
  auto other = testing::OpenWithUniqueFileName(path_);
  table_->BeginGroup();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int inserted = 0;
  // Rows are inserted until the other handle sees one or ten seconds pass. inserted counts them,
  // so the final check shows that EndGroup committed every one.
  while (other->RecordCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    Insert("ROW" + std::to_string(inserted++));
  }
  EXPECT_GT(other->RecordCount(), 0) << "nothing committed within 10 s of grouped inserts";
  table_->EndGroup();
  EXPECT_EQ(other->RecordCount(), inserted);
}

TEST_F(TableStore, IdleCommitsTheGroupAndLetsOtherWritesIn) {
  auto other = testing::OpenWithUniqueFileName(path_);
  table_->BeginGroup();
  Insert("A");
  Insert("C");
  table_->Idle();
  EXPECT_EQ(other->RecordCount(), 2);

  table_->SetIndex("FileName");
  table_->MoveFirst();  // a walk is in progress on A
  // B sorts between A and C. After Idle, the walk standing on A moves on to it.
  other->InsertRecord(Track("B").Bytes());
  table_->Idle();
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "B");
  Insert("D");  // the group is still on
  table_->EndGroup();
  EXPECT_EQ(other->RecordCount(), 4);
}

TEST_F(TableStore, UpdatesAndDeletesInsideAGroupCommitAtOnce) {
  auto other = testing::OpenWithUniqueFileName(path_);
  table_->BeginGroup();
  Insert("A");
  Insert("B");
  // The count of one shows the delete committed straight away, without EndGroup.
  table_->DeleteRecord();
  EXPECT_EQ(other->RecordCount(), 1);
  table_->EndGroup();
}

TEST_F(TableStore, ClosingCommitsAnOpenGroup) {
  table_->BeginGroup();
  Insert("A");
  Insert("B");
  // Destroying the handle in Reopen commits the pending inserts.
  Reopen();
  EXPECT_EQ(table_->RecordCount(), 2);
}

TEST_F(TableStore, AWriterHoldingTheFileMakesOthersBusy) {
  auto other = testing::OpenWithUniqueFileName(path_);
  table_->BeginGroup();
  Insert("A");  // the group's transaction holds the write lock
  ExpectError([&] { other->InsertRecord(Track("B").Bytes()); }, ErrorText(ErrorCode::kBusy));
  EXPECT_EQ(other->RecordCount(), 0);
  table_->EndGroup();
  // Once the group has ended, the write lock is free and the other handle's insert goes through.
  other->InsertRecord(Track("B").Bytes());
  EXPECT_EQ(table_->RecordCount(), 2);
}

}  // namespace
}  // namespace trovane
