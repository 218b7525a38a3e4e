/*
 * Exercises the batch operations on a catalogue table, which work from snapshots taken earlier.
 * Each snapshot is a SeenRecord: a row id and a fingerprint of the record's bytes as they were
 * read. ChangeRecords and DeleteRecords act only on rows whose fingerprint still matches, count
 * the others as changed meanwhile, and refuse the whole batch if any one change is refused. A
 * second OpenCatalogue on the same file plays the other program. CheckIntegrity then confirms the
 * table is still consistent.
 */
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
using testing::NamesInOrder;
using testing::TempDir;
using testing::Track;
using testing::Trimmed;
using Names = std::vector<std::string>;

// Five records, three with paths; each seen as it was read.
class TableBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = OpenCatalogue(path_);
    for (const char* name : {"A.MOD", "B.MOD", "C.MOD", "D.MOD", "E.MOD"}) {
      SideFields side;
      // Only A, B and C get a path side field; D and E have none.
      if (name[0] != 'D' && name[0] != 'E') side.path = std::string("/m/") + name;
      table_->InsertRecord(Track(name).Bytes(), side);
    }
    // An index must be set before SeekKey can be used, so Seen depends on this.
    table_->SetIndex("FileName");
  }
  // The record named `name` as this table reads it now.
  SeenRecord Seen(std::string_view name) {
    table_->SeekKey(name);
    const TrackRecord record = Current(*table_);
    // The batch calls later compare the stored fingerprint with the row's bytes at that time to
    // detect a change made in between.
    return {table_->CurrentRowId(), RecordFingerprint(record.Bytes())};
  }
  std::vector<std::string> Sources() {
    std::vector<std::string> sources;
    // Walks in FileName order, so the result lists A to E in that order.
    for (table_->MoveFirst(); !table_->AtEnd(); table_->MoveNext()) {
      sources.push_back(Trimmed(Current(*table_).Source.View()));
    }
    return sources;
  }

  // path_'s initialiser uses dir_, and members are initialised in declaration order, so dir_ must
  // be declared first; table_ is destroyed before dir_.
  TempDir dir_;
  std::string path_ = dir_.File("TROVANE.DBZ");
  std::unique_ptr<Table> table_;
};

TEST_F(TableBatch, ChangesEveryRecordAsSeenInOneGoAndLeavesThoseChangedMeanwhile) {
  // All three snapshots are taken before the other handle changes C.MOD.
  const std::vector<SeenRecord> seen{Seen("A.MOD"), Seen("C.MOD"), Seen("D.MOD")};
  {
    // Another program changes C.MOD after it was read.
    auto other = OpenCatalogue(path_);
    other->SetIndex("FileName");
    other->SeekKey("C.MOD");
    TrackRecord record = Current(*other);
    record.Notes.Set("theirs");
    other->UpdateRecord(record.Bytes());
  }
  table_->SeekKey("D.MOD");
  // The callback edits the stored bytes in place; it copies them into a TrackRecord to use the
  // typed fields, then copies them back.
  const BatchOutcome outcome = table_->ChangeRecords(seen, [](std::int64_t, std::span<std::byte> bytes) {
    TrackRecord record{};
    std::copy(bytes.begin(), bytes.end(), record.Bytes().begin());
    record.Source.Set("Amiga disk 7");
    std::copy(record.Bytes().begin(), record.Bytes().end(), bytes.begin());
  });
  EXPECT_EQ(outcome.done, 2);
  // A and D are changed; C's fingerprint no longer matches, so it is counted here and left alone.
  EXPECT_EQ(outcome.changed_meanwhile, 1);
  EXPECT_EQ(CurrentName(*table_), "D.MOD") << "the current record stays current";
  // C keeps an empty Source because the other program changed only its Notes.
  EXPECT_EQ(Sources(), (Names{"Amiga disk 7", "", "", "Amiga disk 7", ""}));
  EXPECT_EQ(CheckIntegrity(*table_), "ok");
}

TEST_F(TableBatch, AChangeRefusedForOneRecordWritesNothing) {
  // Records typed by hand keep their File Name key unique: two made alike are refused.
  const std::vector<SeenRecord> seen{Seen("A.MOD"), Seen("D.MOD"), Seen("E.MOD")};
  // All three records would be renamed SAME.MOD, so the batch throws Error.
  EXPECT_THROW(table_->ChangeRecords(seen,
                                     [](std::int64_t, std::span<std::byte> bytes) {
                                       TrackRecord record{};
                                       std::copy(bytes.begin(), bytes.end(),
                                                 record.Bytes().begin());
                                       record.FileName.Set("SAME.MOD");
                                       std::copy(record.Bytes().begin(), record.Bytes().end(),
                                                 bytes.begin());
                                     }),
               Error);
  // Nothing was written, not even the first rename, so the names are still A to E.
  EXPECT_EQ(NamesInOrder(*table_), (Names{"A.MOD", "B.MOD", "C.MOD", "D.MOD", "E.MOD"}));
  EXPECT_EQ(CheckIntegrity(*table_), "ok");
}

TEST_F(TableBatch, DeletesEveryRecordAsSeenInOneGoAndLeavesThoseChangedMeanwhile) {
  // E is deleted through another handle before the batch runs, so its snapshot then matches no
  // row.
  const std::vector<SeenRecord> seen{Seen("B.MOD"), Seen("C.MOD"), Seen("E.MOD")};
  OpenCatalogue(path_)->DeleteRecords(std::vector<SeenRecord>{seen[2]});  // gone meanwhile
  table_->SeekKey("C.MOD");
  // C is current when the batch deletes it.
  const BatchOutcome outcome = table_->DeleteRecords(seen);
  EXPECT_EQ(outcome.done, 2);
  EXPECT_EQ(outcome.changed_meanwhile, 1);
  // With C deleted, no record is current, but the position stays where C was, so MoveNext reaches
  // D.
  EXPECT_EQ(table_->CurrentRowId(), 0) << "the current record went with them";
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "D.MOD");
  EXPECT_EQ(NamesInOrder(*table_), (Names{"A.MOD", "D.MOD"}));
  EXPECT_EQ(table_->RecordCount(), 2);
  EXPECT_EQ(CheckIntegrity(*table_), "ok");
  // A fresh handle sees the count of 2, so the deletes reached the file.
  EXPECT_EQ(OpenCatalogue(path_)->RecordCount(), 2);
}

}  // namespace
}  // namespace trovane
