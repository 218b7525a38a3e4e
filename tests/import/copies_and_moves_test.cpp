// Copies and moves of catalogued files: identical copies at two paths are two records once the
// user says so; a file moved (or renamed) takes its record with it, Source, Notes and Quality
// kept and no question asked; and nothing is lost to a file that only looks like a moved one.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "support/command_test.h"
#include "support/module_files.h"

namespace trovane {
namespace {

// 1994-03-07 14:05:09 UTC
constexpr std::time_t kMarch1994 = 763049109;
const std::string kDuplicateQuestion = "MAGIC.MOD is already in the database - add it again?";

std::string Trimmed(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

class CopiesAndMoves : public CommandTest {
 protected:
  void SetUp() override { UseTimeZone("UTC"); }
  std::string In(std::string_view directory, std::string_view name) const {
    std::filesystem::create_directories(dir.path() / directory);
    return (dir.path() / directory / name).string();
  }
  void Import(std::string_view directory) {
    toolkit.AnswerInput("IMPORT", (dir.path() / directory).string());
    Click(ControlId::mnuDataReadDirectory);
    ASSERT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  }
  void Move(std::string_view from, std::string_view to) const {
    std::filesystem::create_directories((dir.path() / to).parent_path());
    std::filesystem::rename(dir.path() / from, dir.path() / to);
  }
  // The Source of the record whose path is `file_path`; nothing when no record has it.
  std::optional<std::string> SourceAt(const std::string& file_path) const {
    const auto table = OpenCatalogue(path);
    if (!table->SeekPath(file_path)) return std::nullopt;
    TrackRecord record;
    table->RetrieveRecord(record.Bytes());
    return Trimmed(record.Source.View());
  }
  std::int32_t Records() const { return OpenCatalogue(path)->RecordCount(); }
  std::string Result() const { return toolkit.Results().back(); }
};

TEST_F(CopiesAndMoves, IdenticalCopiesAreBothCataloguedWhenTheUserSaysYes) {
  for (const char* directory : {"dupes1", "dupes2", "dupes3"}) {
    WriteModule(In(directory, "MAGIC.MOD"), std::string("magic\0", 6), kMarch1994);
  }
  Start();
  Import("dupes1");
  toolkit.AnswerMessage("Duplicate", Answer::kYes, kDuplicateQuestion);
  Import("dupes2");
  toolkit.AnswerMessage("Duplicate", Answer::kYesToAll, kDuplicateQuestion);
  Import("dupes3");
  EXPECT_EQ(Records(), 3);
  EXPECT_EQ(Result(), "Imported 1 file: 1 added, 0 updated, 0 skipped, 0 not read");
  EXPECT_TRUE(SourceAt(In("dupes2", "MAGIC.MOD")).has_value());
}

TEST_F(CopiesAndMoves, AMovedOrRenamedFileTakesItsRecordWithItAndAsksNothing) {
  WriteModule(In("mv1", "GROOVE.MOD"), std::string("groove\0", 7), kMarch1994);
  WriteModule(In("mv1", "OTHER.MOD"), std::string("other\0", 6), kMarch1994);
  Start();
  toolkit.SetText(ControlId::txtSource, "from a friend");
  Import("mv1");
  toolkit.SetText(ControlId::txtSource, "");
  Move("mv1/GROOVE.MOD", "mv2/GROOVE.MOD");
  Move("mv1/OTHER.MOD", "mv2/RENAMED.MOD");
  Import("mv2");
  EXPECT_EQ(Result(), "Imported 2 files: 0 added, 0 updated, 2 moved, 0 skipped, 0 not read");
  EXPECT_EQ(Records(), 2);
  EXPECT_EQ(SourceAt(In("mv2", "GROOVE.MOD")), "from a friend");
  EXPECT_EQ(SourceAt(In("mv2", "RENAMED.MOD")), "from a friend");
  EXPECT_FALSE(SourceAt(In("mv1", "GROOVE.MOD")).has_value());
  EXPECT_EQ(Rows(), "GROOVE.MOD/groove RENAMED.MOD/other");
  EXPECT_EQ(toolkit.PathRow(), In("mv2", "RENAMED.MOD"));

  // The old path back again (a copy put where it was): the moved record stays where it is, and
  // the copy is a file of its own, asked about by its name.
  WriteModule(In("mv1", "GROOVE.MOD"), std::string("groove\0", 7), kMarch1994);
  toolkit.SetText(ControlId::txtSource, "");
  toolkit.AnswerMessage("Duplicate", Answer::kYes,
                        "GROOVE.MOD is already in the database - add it again?");
  Import("mv1");
  EXPECT_EQ(Records(), 3);
  EXPECT_EQ(SourceAt(In("mv2", "GROOVE.MOD")), "from a friend");
  EXPECT_EQ(SourceAt(In("mv1", "GROOVE.MOD")), "");
}

TEST_F(CopiesAndMoves, TwoCopiesMovedAtOnceEachTakeOneRecord) {
  WriteModule(In("dupes1", "MAGIC.MOD"), std::string("magic\0", 6), kMarch1994);
  WriteModule(In("dupes2", "MAGIC.MOD"), std::string("magic\0", 6), kMarch1994);
  Start();
  toolkit.SetText(ControlId::txtSource, "one");
  Import("dupes1");
  toolkit.SetText(ControlId::txtSource, "two");
  toolkit.AnswerMessage("Duplicate", Answer::kYes, kDuplicateQuestion);
  Import("dupes2");
  Move("dupes1/MAGIC.MOD", "new1/MAGIC.MOD");
  Move("dupes2/MAGIC.MOD", "new2/MAGIC.MOD");
  Import("new1");
  Import("new2");
  EXPECT_EQ(Records(), 2);
  // The first in File Name order (here the first added) goes first.
  EXPECT_EQ(SourceAt(In("new1", "MAGIC.MOD")), "one");
  EXPECT_EQ(SourceAt(In("new2", "MAGIC.MOD")), "two");
}

// Files that only look moved are not: nothing of any record is lost to them.
TEST_F(CopiesAndMoves, WhatIsNotAMoveLosesNothing) {
  WriteModule(In("a", "ONE.MOD"), std::string("one\0", 4), kMarch1994);
  WriteModule(In("a", "TWO.MOD"), std::string("twoo\0", 5), kMarch1994);
  WriteModule(In("a", "SAME.MOD"), std::string("same\0", 5), kMarch1994);
  Start();
  toolkit.SetText(ControlId::txtSource, "kept");
  Import("a");
  toolkit.SetText(ControlId::txtSource, "");

  // Moved onto the path of another record: that record is the file now, brought up to date;
  // the moved one's record stays, its file gone.
  Move("a/ONE.MOD", "a/TWO.MOD");
  // Replaced by another file of the same size at the same path: changed, not moved.
  WriteModule(In("a", "SAME.MOD"), std::string("SAME\0", 5), kMarch1994 + 60);
  Import("a");
  EXPECT_EQ(Result(), "Imported 2 files: 0 added, 2 updated, 0 skipped, 0 not read");
  EXPECT_EQ(Records(), 3);
  EXPECT_EQ(SourceAt(In("a", "ONE.MOD")), "kept");
  EXPECT_EQ(SourceAt(In("a", "TWO.MOD")), "kept");
  EXPECT_EQ(SourceAt(In("a", "SAME.MOD")), "kept");
}

}  // namespace
}  // namespace trovane
