// Records whose files are gone: row 23 marks the record on show, and Data > Remove Missing
// Records... deletes exactly those records (never a typed one) after saying how many, or
// nothing at all when the user says No, presses Escape, or may not write the catalogue.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "support/command_test.h"
#include "support/immutable_directory.h"

namespace trovane {
namespace {

const std::string kTitle = "Remove Missing Records";

class RemoveMissing : public CommandTest {
 protected:
  // A.MOD and C.MOD have files, B.MOD and D.MOD had theirs in a directory now gone (ENOTDIR
  // and ENOENT on the way alike), T.MOD was typed.
  void SetUp() override {
    std::filesystem::create_directories(files);
    std::ofstream(Present("A.MOD")) << "a";
    std::ofstream(Present("C.MOD")) << "c";
    const auto table = OpenCatalogue(path);
    Insert(*table, "A.MOD", Present("A.MOD"));
    Insert(*table, "B.MOD", Gone("B.MOD"));
    Insert(*table, "C.MOD", Present("C.MOD"));
    Insert(*table, "D.MOD", Present("A.MOD") + "/D.MOD");  // under a file: ENOTDIR
    table->InsertRecord(MakeRecord("T.MOD", "typed").Bytes());
  }
  static void Insert(Table& table, std::string_view name, const std::string& file) {
    SideFields side;
    side.path = file;
    table.InsertRecord(MakeRecord(name, "t").Bytes(), side);
  }
  std::string Present(std::string_view name) const { return (files / name).string(); }
  std::string Gone(std::string_view name) const { return (dir.path() / "gone" / name).string(); }
  std::string Question(std::string_view count_text) const {
    return "Remove " + std::string(count_text) + "?";
  }

  std::filesystem::path files = dir.path() / "files";
};

TEST_F(RemoveMissing, RowTwentyThreeMarksTheRecordWhoseFileIsGone) {
  Start();
  const std::vector<std::string> expected = {Present("A.MOD"), "missing: " + Gone("B.MOD"),
                                             Present("C.MOD"),
                                             "missing: " + Present("A.MOD") + "/D.MOD", ""};
  for (const std::string& row : expected) {
    EXPECT_EQ(toolkit.PathRow(), row) << ShownName();
    Click(ControlId::cmdNext);
  }
  // The mark follows the file, looked at each time a record is shown.
  std::filesystem::remove(Present("C.MOD"));
  Click(ControlId::mnuDataTop);
  Click(ControlId::cmdNext);
  Click(ControlId::cmdNext);
  EXPECT_EQ(toolkit.PathRow(), "missing: " + Present("C.MOD"));
}

TEST_F(RemoveMissing, YesRemovesExactlyTheRecordsWhoseFilesAreGone) {
  Start();  // on A.MOD, whose file is there: it stays the record on show
  toolkit.AnswerMessage(kTitle, Answer::kYes, Question("2 records whose files are missing"));
  Click(ControlId::mnuDataRemoveMissing);
  ASSERT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "A.MOD/t C.MOD/t T.MOD/typed");
  EXPECT_EQ(toolkit.Results().back(), "Removed 2 records whose files are missing");
  ASSERT_FALSE(toolkit.Progress().empty());
  EXPECT_EQ(toolkit.Progress().back(), "Looking for missing files\u2026 4 looked at, 2 missing");
  EXPECT_EQ(app.table->RecordCount(), 3);
  EXPECT_EQ(ShownName(), "A.MOD");
  EXPECT_EQ(toolkit.PathRow(), Present("A.MOD"));
  Click(ControlId::cmdNext);
  EXPECT_EQ(ShownName(), "C.MOD");

  // Nothing gone any more: a plain message, nothing asked.
  toolkit.AnswerMessage(kTitle, Answer::kOk, "No record's file is missing");
  Click(ControlId::mnuDataRemoveMissing);
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Rows(), "A.MOD/t C.MOD/t T.MOD/typed");
}

TEST_F(RemoveMissing, TheRecordOnShowGoneWithThemLeavesThePlaceAsDeleteDoes) {
  std::filesystem::remove(Present("C.MOD"));
  Start();
  Click(ControlId::cmdNext);
  Click(ControlId::cmdNext);
  ASSERT_EQ(ShownName(), "C.MOD");
  toolkit.AnswerMessage(kTitle, Answer::kYes, Question("3 records whose files are missing"));
  Click(ControlId::mnuDataRemoveMissing);
  EXPECT_EQ(toolkit.Results().back(), "Removed 3 records whose files are missing");
  EXPECT_EQ(toolkit.PathRow(), "");
  EXPECT_EQ(app.table->CurrentRowId(), 0);
  Click(ControlId::cmdNext);
  EXPECT_EQ(ShownName(), "T.MOD") << "the next record after the removed one on show";
  Click(ControlId::cmdPrevious);
  EXPECT_EQ(ShownName(), "A.MOD");
}

TEST_F(RemoveMissing, OneRecordIsNamedInTheSingular) {
  std::filesystem::create_directories(dir.path() / "gone");
  std::ofstream(Gone("B.MOD")) << "b";
  Start();
  toolkit.AnswerMessage(kTitle, Answer::kYes, Question("1 record whose file is missing"));
  Click(ControlId::mnuDataRemoveMissing);
  EXPECT_EQ(toolkit.Results().back(), "Removed 1 record whose file is missing");
  EXPECT_EQ(Rows(), "A.MOD/t B.MOD/t C.MOD/t T.MOD/typed");
}

TEST_F(RemoveMissing, NoOrEscapeChangesNothing) {
  Start();
  toolkit.AnswerMessage(kTitle, Answer::kNo, Question("2 records whose files are missing"));
  Click(ControlId::mnuDataRemoveMissing);
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Rows(), "A.MOD/t B.MOD/t C.MOD/t D.MOD/t T.MOD/typed");

  // Escape while it looks: it stops there, and asks nothing.
  const std::size_t boxes = toolkit.boxes().size();
  toolkit.PressEscapeAfterRefreshes(2);
  Click(ControlId::mnuDataRemoveMissing);
  EXPECT_EQ(toolkit.boxes().size(), boxes);
  EXPECT_EQ(toolkit.Results().back(), "Stopped: no record removed");
  EXPECT_EQ(Rows(), "A.MOD/t B.MOD/t C.MOD/t D.MOD/t T.MOD/typed");
  EXPECT_EQ(ShownName(), "A.MOD");
}

TEST_F(RemoveMissing, AReadOnlyCatalogueIsRefusedBeforeAnythingIsLookedAt) {
  const ImmutableDirectory immutable(dir.path());
  if (!immutable.set()) GTEST_SKIP() << "this file system cannot mark a directory immutable";
  Start();
  const std::size_t progress = toolkit.Progress().size();
  toolkit.AnswerMessage("Error", Answer::kOk, "Permission denied\n" + path);
  Click(ControlId::mnuDataRemoveMissing);
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(toolkit.Progress().size(), progress);
  EXPECT_EQ(Rows(), "A.MOD/t B.MOD/t C.MOD/t D.MOD/t T.MOD/typed");
}

}  // namespace
}  // namespace trovane
