// Copies of one file at two paths: records equal on every File Name key column are two records,
// walked in the order they were added; and a catalogue whose File Name index was unique loses
// that on its first opening for writing, every order as it was.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/catalogue_probes.h"
#include "table_test_support.h"

namespace trovane {
namespace {

using testing::Current;
using testing::NamesInOrder;
using testing::TempDir;
using testing::Track;
using testing::TrackFields;
using testing::Trimmed;
using Names = std::vector<std::string>;

// Every order of the table, each as the notes of its records walked forwards (each record's
// notes name it alone, where names repeat).
std::vector<std::pair<std::string, Names>> EveryOrder(Table& table) {
  std::vector<std::pair<std::string, Names>> orders;
  std::vector<std::string> indexes = table.IndexNames();
  indexes.push_back("");
  for (const std::string& index : indexes) {
    table.SetIndex(index);
    Names notes;
    for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
      notes.push_back(Trimmed(Current(table).Notes.View()));
    }
    orders.emplace_back(index, std::move(notes));
  }
  return orders;
}

TrackRecord Copy(std::string_view notes) {
  return Track(TrackFields{.name = "MAGIC.MOD",
                           .size = 1234,
                           .title = "magic",
                           .date = "03-04-1995",
                           .time = "10:11:12",
                           .notes = notes});
}

TEST(CatalogueCopies, FilesEqualInEveryKeyColumnAreAllKeptAndTypedRecordsStayUnique) {
  TempDir dir;
  auto table = OpenCatalogue(dir.File("TROVANE.DBZ"));
  table->InsertRecord(Track({.name = "ZZZ.MOD", .notes = "z"}).Bytes());
  table->InsertRecord(Copy("first").Bytes(), {"/a/MAGIC.MOD", std::nullopt});
  table->InsertRecord(Copy("second").Bytes(), {"/b/MAGIC.MOD", std::nullopt});
  // One record typed by hand may equal the files' records; a second one may not equal it.
  table->InsertRecord(Copy("typed").Bytes());
  const auto refused = [](const std::function<void()>& write) {
    try {
      write();
    } catch (const Error& error) {
      return error.code() == ErrorCode::kDuplicate && error.kind() == ErrorKind::kRecord;
    }
    return false;
  };
  EXPECT_TRUE(refused([&] { table->InsertRecord(Copy("typed again").Bytes()); }));
  table->InsertRecord(Track({.name = "AAA.MOD", .notes = "a"}).Bytes());
  EXPECT_EQ(table->RecordCount(), 5);
  table->SetIndex("FileName");
  Names notes;
  for (table->MoveFirst(); !table->AtEnd(); table->MoveNext()) {
    notes.push_back(Trimmed(Current(*table).Notes.View()));
  }
  EXPECT_EQ(notes, (Names{"a", "first", "second", "typed", "z"}));
  // An update is held to the same rule: a typed record may not become the other typed one's
  // twin, and a file's record may become anyone's.
  table->SeekKey("ZZZ.MOD");
  EXPECT_TRUE(refused([&] { table->UpdateRecord(Copy("z").Bytes()); }));
  EXPECT_EQ(Trimmed(Current(*table).FileName.View()), "ZZZ.MOD");
  table->SeekKey("AAA.MOD");
  table->UpdateRecord(Copy("a").Bytes(), SideFields{"/c/MAGIC.MOD", std::nullopt});
  EXPECT_EQ(table->RecordCount(), 5);
  EXPECT_EQ(CheckIntegrity(*table), "ok");
}

// A catalogue as the program made it while File Name was unique, with rows whose File Name keys
// differ only in a column after the first, in letter case, or in an accent.
void MakeOlderCatalogue(const std::string& path) {
  auto table = testing::OpenWithUniqueFileName(path);
  const std::vector<TrackFields> rows = {
      {.name = "SONG.MOD", .size = 9, .title = "b", .source = "CD", .notes = "1"},
      {.name = "song.mod", .size = 9, .title = "a", .notes = "2"},
      {.name = "SONG.MOD", .size = 8, .title = "b", .quality = 3, .notes = "3"},
      {.name = "S\x99NG.MOD", .size = 9, .title = "b", .notes = "4"},
      {.name = "ALPHA.MOD", .size = 40, .date = "01-02-1993", .notes = "5"},
      {.name = "SONG.MOD", .size = 9, .title = "b", .time = "10:00:00", .notes = "6"},
  };
  for (const TrackFields& row : rows) table->InsertRecord(Track(row).Bytes());
  table->SetIndex("FileName");
  table->SeekKey("ALPHA.MOD");
  table->DeleteRecord();  // a gap in the row ids
  table->InsertRecord(Track({.name = "ALPHA.MOD", .notes = "7"}).Bytes());
  testing::ExpectError([&] { table->InsertRecord(Track({.name = "alpha.mod"}).Bytes()); },
                       ErrorText(ErrorCode::kDuplicate), ErrorKind::kRecord);
}

TEST(CatalogueCopies, AnOlderCatalogueOpenedForWritingKeepsEveryOrderAndTakesCopies) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  MakeOlderCatalogue(path);
  std::vector<std::pair<std::string, Names>> before;
  {
    auto old = testing::OpenWithUniqueFileName(path);
    before = EveryOrder(*old);
  }

  // Read only, it is read as it is and written to by nobody.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::string original = testing::FileBytes(path);
  if (access(path.c_str(), W_OK) != 0) {
    auto reader = OpenCatalogue(path);
    EXPECT_EQ(EveryOrder(*reader), before);
    reader.reset();
    EXPECT_EQ(testing::FileBytes(path), original);
  }
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);

  {
    auto table = OpenCatalogue(path);
    EXPECT_EQ(EveryOrder(*table), before);
    EXPECT_EQ(CheckIntegrity(*table), "ok");
    // A file's record beside the typed one it equals.
    table->InsertRecord(Track({.name = "alpha.mod", .notes = "8"}).Bytes(),
                        {"/x/alpha.mod", std::nullopt});
    table->SetIndex("FileName");
    EXPECT_EQ(NamesInOrder(*table).front(), "ALPHA.MOD");
    table->MoveFirst();
    table->MoveNext();
    EXPECT_EQ(Trimmed(Current(*table).Notes.View()), "8") << "a tie walks in the order added";
  }
  // Opened again, nothing is changed twice.
  auto table = OpenCatalogue(path);
  EXPECT_EQ(table->RecordCount(), 7);
  EXPECT_EQ(CheckIntegrity(*table), "ok");
}

}  // namespace
}  // namespace trovane
