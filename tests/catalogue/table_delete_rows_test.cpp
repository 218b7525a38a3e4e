// Deleting many rows at once: every index, the row count and the substring index stay in step,
// a failure part way leaves every row where it was, and the position follows the current record.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/catalogue_probes.h"
#include "support/write_faults.h"
#include "table_test_support.h"

namespace trovane {
namespace {

using testing::CurrentName;
using testing::NamesInOrder;
using testing::TempDir;
using testing::Track;
using Names = std::vector<std::string>;

// Rows named N000, N001, ... with titles that the substring index holds; even rows have a path.
class DeleteRows : public ::testing::Test {
 protected:
  // Row i gets name Ni padded to three digits, size i and a title containing the name; ids_[i] is
  // the row id of row i.
  void Fill(int rows) {
    for (int i = 0; i < rows; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "N%03d", i);
      SideFields side;
      if (i % 2 == 0) side.path = "/music/" + std::string(name) + ".mod";
      table_->InsertRecord(Track(name, i, "tune number " + std::string(name)).Bytes(), side);
      ids_.push_back(table_->CurrentRowId());
    }
    table_->SetIndex("FileName");
  }

  TempDir dir_;
  std::string path_ = dir_.File("TROVANE.DBZ");
  // Depends on path_, so it is declared after dir_ and path_.
  std::unique_ptr<Table> table_ = OpenCatalogue(path_);
  std::vector<std::int64_t> ids_;
};

TEST_F(DeleteRows, TheListedRowsGoFromEveryIndexAndTheCount) {
  Fill(4);
  table_->SeekKey("N003");
  // An id without a row (deleted by someone else meanwhile) is passed over.
  const std::vector<std::int64_t> gone = {ids_[1], 999999, ids_[2]};
  // Only the two existing rows count toward the returned total; 999999 matches no row and is
  // skipped.
  EXPECT_EQ(table_->DeleteRows(gone), 2);
  EXPECT_EQ(CurrentName(*table_), "N003") << "the current record was not among them";
  EXPECT_EQ(table_->RecordCount(), 2);
  EXPECT_EQ(CheckIntegrity(*table_), "ok");
  EXPECT_EQ(NamesInOrder(*table_), (Names{"N000", "N003"}));
  table_->SetIndex("FileSize");
  EXPECT_EQ(NamesInOrder(*table_), (Names{"N000", "N003"}));
  // N002 had a path, and the lookup by path no longer finds it.
  EXPECT_FALSE(table_->SeekPath("/music/N002.mod"));
  // Only N002's title contains "number N002", so an empty result shows its substring-index entries
  // went with it.
  const auto holding = table_->RowsHolding("number N002", 100);
  ASSERT_TRUE(holding.has_value());
  EXPECT_TRUE(holding->empty());
}

TEST_F(DeleteRows, TheCurrentRecordAmongThemLeavesItsPlaceAsDeleteDoes) {
  Fill(4);
  table_->SeekKey("N001");
  EXPECT_EQ(table_->DeleteRows(std::vector<std::int64_t>{ids_[1], ids_[2]}), 2);
  // The current N001 was deleted: row id 0, neither start nor end, and MoveNext continues from its
  // place to N003.
  EXPECT_EQ(table_->CurrentRowId(), 0);
  EXPECT_FALSE(table_->AtStart());
  EXPECT_FALSE(table_->AtEnd());
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "N003");
  table_->SeekKey("N003");
  table_->DeleteRows(std::vector<std::int64_t>{ids_[3]});
  // N003 was last, so Previous from its gap goes back to N000, the only row left.
  table_->MovePrevious();
  EXPECT_EQ(CurrentName(*table_), "N000");
}

TEST_F(DeleteRows, ForEachPathVisitsTheRowsWithAPathInRowIdOrderUntilToldToStop) {
  Fill(5);
  std::vector<std::string> paths;
  table_->ForEachPath([&](std::int64_t id, std::string_view path) {
    // Only even rows have paths, so the k-th visit must be row 2k.
    EXPECT_EQ(id, ids_[paths.size() * 2]);
    paths.emplace_back(path);
    return true;
  });
  EXPECT_EQ(paths, (Names{"/music/N000.mod", "/music/N002.mod", "/music/N004.mod"}));
  int visits = 0;
  // The callback returns true on the first visit and false on the second, which stops the walk
  // after two.
  table_->ForEachPath([&](std::int64_t, std::string_view) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
}

TEST(DeleteRowsFailure, AFailurePartWayRemovesNothing) {
  // Writes fail with disk full once the budget set below runs out.
  WriteFaults faults(WriteFaults::Fault::kDiskFull);
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  std::vector<std::int64_t> ids;
  {
    auto table = OpenCatalogue(path);
    table->BeginGroup();
    for (int i = 0; i < 400; ++i) {
      const std::string name = "F" + std::to_string(i);
      SideFields side;
      side.path = "/music/" + name + ".mod";
      table->InsertRecord(Track(name, i, "a title long enough to fill pages " + name).Bytes(),
                          side);
      // The ids to delete skip every third row: F1, F2, F4 and so on, 266 of the 400.
      if (i % 3 != 0) ids.push_back(table->CurrentRowId());
    }
    table->EndGroup();
  }
  // Each budget lets the delete write a little further before the disk is full; the first that
  // suffices ends the walk.
  int failures_part_way = 0;
  // Each try lets the delete write 32768 more bytes; the cap ends the test if it never succeeds.
  for (std::int64_t budget = 0;; budget += 32768) {
    ASSERT_LT(budget, 50'000'000) << "the delete never went through";
    auto table = OpenCatalogue(path);
    faults.SetBudget(budget);
    try {
      EXPECT_EQ(table->DeleteRows(ids), static_cast<std::int64_t>(ids.size()));
      faults.SetBudget(WriteFaults::kUnlimited);
      break;
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), ErrorText(ErrorCode::kDiskFull));
      // A failure at budget 0 wrote nothing, so only later failures count as part way.
      if (budget > 0) ++failures_part_way;
    }
    faults.SetBudget(WriteFaults::kUnlimited);
    table.reset();
    // After each failure a fresh handle must see all 400 rows, a consistent table, and F1's path
    // still there.
    auto reopened = OpenCatalogue(path);
    ASSERT_EQ(reopened->RecordCount(), 400) << "after a failure with " << budget << " bytes";
    ASSERT_EQ(CheckIntegrity(*reopened), "ok");
    ASSERT_TRUE(reopened->SeekPath("/music/F1.mod"));
  }
  // At least one failure must come after some bytes were written, or the all-or-nothing check was
  // never exercised.
  EXPECT_GT(failures_part_way, 0) << "no failure came after part of the delete was written";
  auto table = OpenCatalogue(path);
  // 400 − 266 leaves the 134 rows whose number is a multiple of 3.
  EXPECT_EQ(table->RecordCount(), 400 - static_cast<std::int32_t>(ids.size()));
  EXPECT_EQ(CheckIntegrity(*table), "ok");
  // F1 was deleted and F3, a multiple of 3, was kept.
  EXPECT_FALSE(table->SeekPath("/music/F1.mod"));
  EXPECT_TRUE(table->SeekPath("/music/F3.mod"));
}

}  // namespace
}  // namespace trovane
