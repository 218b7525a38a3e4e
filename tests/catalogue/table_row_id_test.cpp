// A record named by its row id: the list window's way back to the line the user chose, and a
// second view of the file for its own walks.
#include <gtest/gtest.h>

#include "catalogue/table_test_support.h"
#include "support/catalogue_probes.h"

namespace trovane::testing {
namespace {

class RowIdMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    table = OpenCatalogue(path);
    // Inserted in the order D, B, A, C, so insertion order and FileName order (A, B, C, D) differ,
    // and each test below depends on which one is current.
    for (const char* name : {"D", "B", "A", "C"})
      table->InsertRecord(Track(name).Bytes());
    table->SetIndex("FileName");
  }
  TempDir dir;
  std::string path = dir.File("TROVANE.DBZ");
  std::unique_ptr<Table> table;
};

TEST_F(RowIdMoves, MoveToRowIdMakesThatRowCurrentInTheCurrentOrder) {
  table->MoveFirst();
  table->MoveNext();
  const std::int64_t b = table->CurrentRowId();
  ASSERT_NE(b, 0);
  EXPECT_EQ(CurrentName(*table), "B");
  table->MoveLast();
  ASSERT_TRUE(table->MoveToRowId(b));
  EXPECT_EQ(CurrentName(*table), "B");
  table->MoveNext();
  EXPECT_EQ(CurrentName(*table), "C");
  table->MoveToRowId(b);
  table->MovePrevious();
  EXPECT_EQ(CurrentName(*table), "A");
  // In another order the same row, and the moves follow that order.
  table->SetIndex("");
  ASSERT_TRUE(table->MoveToRowId(b));
  table->MoveNext();
  EXPECT_EQ(CurrentName(*table), "A");
}

TEST_F(RowIdMoves, AGoneRowLeavesThePositionAndNoRecordHasNoId) {
  table->MoveFirst();
  // Zero, a negative id and an id never given out are all refused, and none of them moves the
  // table off A.
  EXPECT_FALSE(table->MoveToRowId(0));
  EXPECT_FALSE(table->MoveToRowId(-1));
  EXPECT_FALSE(table->MoveToRowId(1000));
  EXPECT_EQ(CurrentName(*table), "A");
  const std::int64_t a = table->CurrentRowId();
  table->DeleteRecord();
  // After a delete there is no current record, reported as row id 0, yet MoveNext still steps on
  // from the deleted record's place.
  EXPECT_EQ(table->CurrentRowId(), 0);
  EXPECT_FALSE(table->MoveToRowId(a));
  table->MoveNext();
  EXPECT_EQ(CurrentName(*table), "B") << "the deleted record's place was kept";
  table->MoveLast();
  table->MoveNext();
  EXPECT_EQ(table->CurrentRowId(), 0);
}

TEST_F(RowIdMoves, AViewWalksOnItsOwnAndSeesWhatTheTableWrote) {
  table->MoveFirst();
  table->MoveNext();
  const std::unique_ptr<Table> view = table->OpenView();
  // A new view starts with no index, whatever index the table has set.
  EXPECT_EQ(view->CurrentIndexName(), "");
  view->SetIndex("FileName");
  EXPECT_EQ((NamesInOrder(*view)), (std::vector<std::string>{"A", "B", "C", "D"}));
  // The view walks with a position of its own.
  EXPECT_EQ(CurrentName(*table), "B") << "the view's walk moved the table";
  table->MoveNext();
  EXPECT_EQ(CurrentName(*table), "C");
  table->InsertRecord(Track("AA").Bytes());
  // The view was opened before the table wrote AA, and its next walk shows AA between A and B.
  EXPECT_EQ((NamesInOrder(*view)), (std::vector<std::string>{"A", "AA", "B", "C", "D"}));
  EXPECT_EQ(CheckIntegrity(*table), "ok");
}

}  // namespace
}  // namespace trovane::testing
