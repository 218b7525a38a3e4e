// Two programs on one catalogue: neither acts on a record the other has changed since it was
// read, and neither waits for the other's import to end.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/sqlite_handle.h"
#include "support/catalogue_probes.h"
#include "table_test_support.h"

namespace trovane {
namespace {

using testing::AnotherProcess;
using testing::Current;
using testing::CurrentName;
using testing::ExpectError;
using testing::NamesInOrder;
using testing::TempDir;
using testing::Track;
using testing::TrackFields;
using testing::Trimmed;
using Names = std::vector<std::string>;

// Every row as NAME/notes, in file-name order, read through a connection of its own.
Names Rows(const std::string& path) {
  auto table = OpenCatalogue(path);
  table->SetIndex("FileName");
  Names rows;
  for (table->MoveFirst(); !table->AtEnd(); table->MoveNext()) {
    const TrackRecord record = Current(*table);
    rows.push_back(Trimmed(record.FileName.View()) + "/" + Trimmed(record.Notes.View()));
  }
  return rows;
}

TrackRecord Noted(std::string_view name, std::string_view notes) {
  return Track(TrackFields{.name = name, .notes = notes});
}

// What another program does to X.MOD, the record this one shows, and the names left after it.
struct Change {
  const char* name;
  void (*apply)(Table& other);
  Names rows;
  bool seen_by_key;  // shows in the key a move found: X.MOD's row gone, or another key
};

const Change kChanges[] = {
    {"DeletedAndAnotherAdded",
     [](Table& other) {
       other.DeleteRecord();
       other.InsertRecord(Noted("Y.MOD", "added").Bytes());
     },
     {"A.MOD/a", "Y.MOD/added"},
     true},
    {"Deleted", [](Table& other) { other.DeleteRecord(); }, {"A.MOD/a"}, true},
    {"NotesChanged",
     [](Table& other) { other.UpdateRecord(Noted("X.MOD", "theirs").Bytes()); },
     {"A.MOD/a", "X.MOD/theirs"},
     false},
    {"Renamed",
     [](Table& other) { other.UpdateRecord(Noted("W.MOD", "x").Bytes()); },
     {"A.MOD/a", "W.MOD/x"},
     true},
};

std::vector<Change> SeenByKey() {
  std::vector<Change> changes;
  for (const Change& change : kChanges) {
    if (change.seen_by_key) changes.push_back(change);
  }
  return changes;
}

void PrintTo(const Change& change, std::ostream* out) {
  *out << change.name;
}

class ChangedByAnotherProgram : public ::testing::TestWithParam<Change> {
 protected:
  void SetUp() override {
    table_ = OpenCatalogue(path_);
    table_->InsertRecord(Noted("A.MOD", "a").Bytes());
    table_->InsertRecord(Noted("X.MOD", "x").Bytes());  // the highest row id
  }

  // This program shows X.MOD and waits for the user, while the other program changes it.
  void ShowXWhileTheOtherChangesIt(bool read_it) {
    table_->SetIndex("FileName");
    table_->SeekKey("X.MOD");
    if (read_it) {
      EXPECT_EQ(CurrentName(*table_), "X.MOD");
    }
    table_->Idle();
    auto other = OpenCatalogue(path_);
    other->SetIndex("FileName");
    other->SeekKey("X.MOD");
    GetParam().apply(*other);
  }

  void ExpectBothRefused() {
    ExpectError([&] { table_->UpdateRecord(Noted("X.MOD", "mine").Bytes()); },
                ErrorText(ErrorCode::kRecordChanged), ErrorKind::kRecord);
    ExpectError([&] { table_->DeleteRecord(); }, ErrorText(ErrorCode::kRecordChanged),
                ErrorKind::kRecord);
    EXPECT_EQ(Rows(path_), GetParam().rows) << "nothing was written";
    EXPECT_EQ(table_->RecordCount(), static_cast<std::int32_t>(GetParam().rows.size()));
  }

  TempDir dir_;
  std::string path_ = dir_.File("TROVANE.DBZ");
  std::unique_ptr<Table> table_;
};

TEST_P(ChangedByAnotherProgram, UpdateAndDeleteAreRefusedAndWriteNothing) {
  ShowXWhileTheOtherChangesIt(true);
  ExpectBothRefused();

  // Read again, the record is this program's to change.
  table_->MoveLast();
  const std::string last = CurrentName(*table_);
  table_->UpdateRecord(Noted(last, "mine").Bytes());
  Names rows = GetParam().rows;
  rows.back() = last + "/mine";
  EXPECT_EQ(Rows(path_), rows);
  table_->DeleteRecord();
  rows.pop_back();
  EXPECT_EQ(Rows(path_), rows);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedByAnotherProgram, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

class ChangedUnread : public ChangedByAnotherProgram {};

TEST_P(ChangedUnread, UpdateAndDeleteAreRefusedAndWriteNothing) {
  // The place a seek found is all this program read: a change of the record's key, or another
  // record in its place, is seen all the same.
  ShowXWhileTheOtherChangesIt(false);
  ExpectBothRefused();
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedUnread, ::testing::ValuesIn(SeenByKey()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChangedByAnotherProcess, DeleteIsRefusedAndTheOtherProgramsRecordStays) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  FillCatalogue(path, std::vector<TrackRecord>{Noted("A.MOD", "a"), Noted("X.MOD", "x")});
  AnotherProcess other([&] {
    auto table = OpenCatalogue(path);
    table->SetIndex("FileName");
    table->SeekKey("X.MOD");
    table->DeleteRecord();
    table->InsertRecord(Noted("Y.MOD", "added").Bytes());
  });
  auto table = OpenCatalogue(path);
  table->SetIndex("FileName");
  table->MoveLast();
  EXPECT_EQ(CurrentName(*table), "X.MOD");
  table->Idle();
  ASSERT_EQ(other.Run(), "exit 0");
  ExpectError([&] { table->DeleteRecord(); }, ErrorText(ErrorCode::kRecordChanged),
              ErrorKind::kRecord);
  ExpectError([&] { table->UpdateRecord(Noted("X.MOD", "mine").Bytes()); },
              ErrorText(ErrorCode::kRecordChanged), ErrorKind::kRecord);
  EXPECT_EQ(Rows(path), (Names{"A.MOD/a", "Y.MOD/added"}));
}

// A catalogue as the first version of the file wrote it, without the highest row id given out.
void MakeFirstFormat(const std::string& path) {
  Connection(path, SQLITE_OPEN_READWRITE).Execute("ALTER TABLE trovane_table DROP COLUMN last_id");
}

class RowIds : public ::testing::TestWithParam<bool> {};

TEST_P(RowIds, AreNeverGivenAgainNotEvenAfterReopening) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  FillCatalogue(path, std::vector<TrackRecord>{Noted("A.MOD", "a"), Noted("X.MOD", "x")});
  if (GetParam()) MakeFirstFormat(path);

  auto table = OpenCatalogue(path);
  table->SetIndex("FileName");
  table->MoveLast();
  EXPECT_EQ(CurrentName(*table), "X.MOD");
  table->Idle();
  {
    auto other = OpenCatalogue(path);
    other->SetIndex("FileName");
    other->MoveLast();
    other->DeleteRecord();
  }
  OpenCatalogue(path)->InsertRecord(Noted("Y.MOD", "added").Bytes());  // a fresh start
  ExpectError([&] { table->DeleteRecord(); }, ErrorText(ErrorCode::kRecordChanged),
              ErrorKind::kRecord);
  EXPECT_EQ(Rows(path), (Names{"A.MOD/a", "Y.MOD/added"}));
  EXPECT_EQ(CheckIntegrity(*table), "ok");
}

INSTANTIATE_TEST_SUITE_P(Formats, RowIds, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FirstFormat" : "Current"; });

TEST(RowIds, AFirstFormatCatalogueGoesOnWorkingAfterItsUpgrade) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  FillCatalogue(path, std::vector<TrackRecord>{Noted("B.MOD", "b"), Noted("C.MOD", "c")});
  MakeFirstFormat(path);
  {
    auto table = OpenCatalogue(path);
    EXPECT_EQ(Rows(path), (Names{"B.MOD/b", "C.MOD/c"})) << "read before any write";
    table->InsertRecord(Noted("A.MOD", "a").Bytes());
    table->SetIndex("FileName");
    EXPECT_EQ(NamesInOrder(*table), (Names{"A.MOD", "B.MOD", "C.MOD"}));
  }
  auto table = OpenCatalogue(path);
  EXPECT_EQ(CheckIntegrity(*table), "ok");
  EXPECT_EQ(table->RecordCount(), 3);
}

// --- Another program's import ----------------------------------------------------------------

// Reads one byte from `fd` within `seconds`; -1 when none came.
int ReadByte(int fd, int seconds) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, seconds * 1000) != 1) return -1;
  unsigned char byte = 0;
  return read(fd, &byte, 1) == 1 ? byte : -1;
}

// A count that two processes share.
class SharedCount {
 public:
  SharedCount() {
    void* memory = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("mmap");
    count_ = new (memory) std::atomic<int>(0);
  }
  ~SharedCount() { munmap(count_, sizeof(std::atomic<int>)); }
  SharedCount(const SharedCount&) = delete;
  SharedCount& operator=(const SharedCount&) = delete;
  std::atomic<int>& operator*() { return *count_; }

 private:
  std::atomic<int>* count_;
};

TEST(AnotherProgramsImport, LetsAWriteInAtItsNextGroupCommit) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  FillCatalogue(path, std::vector<TrackRecord>{Noted("FIRST.MOD", "")});
  SharedCount commits;  // the import's group commits so far
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  // An import that never pauses of itself: grouped inserts as fast as they go, until it is
  // told to stop (exit 0) or a minute has passed (exit 1). It counts its commits by watching
  // the count that other programs see.
  AnotherProcess importer([&] {
    auto table = OpenCatalogue(path);
    auto watcher = OpenCatalogue(path);
    std::int32_t seen = watcher->RecordCount();
    table->BeginGroup();
    const auto begun = std::chrono::steady_clock::now();
    for (int i = 0;; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "I%07d.MOD", i);
      table->InsertRecord(Noted(name, "").Bytes());
      if (i % 32 != 0) continue;
      if (const std::int32_t now = watcher->RecordCount(); now != seen) {
        seen = now;
        ++*commits;
      }
      if (ReadByte(stop[0], 0) != -1) break;
      if (std::chrono::steady_clock::now() - begun > std::chrono::minutes(1)) {
        throw std::runtime_error("never told to stop");
      }
    }
    table->EndGroup();
  });
  importer.Go();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (*commits < 2 && std::chrono::steady_clock::now() < deadline) {
    usleep(1000);
  }
  ASSERT_GE(*commits, 2) << "the import got under way";

  auto table = OpenCatalogue(path);
  for (const char* name : {"MINE1.MOD", "MINE2.MOD", "MINE3.MOD"}) {
    const int before = *commits;
    ASSERT_NO_THROW(table->InsertRecord(Noted(name, "").Bytes())) << name;
    // It may have come just too late for one commit, not for two.
    EXPECT_LE(*commits - before, 2) << name << " waited for the import's later groups";
  }
  ASSERT_EQ(write(stop[1], "x", 1), 1);
  EXPECT_EQ(importer.Wait(), "exit 0") << "the import was still running when the writes got in";
  table->SetIndex("FileName");
  table->SeekKey("MINE");
  EXPECT_EQ(CurrentName(*table), "MINE1.MOD");
  EXPECT_EQ(CheckIntegrity(*table), "ok");
  close(stop[0]);
  close(stop[1]);
}

}  // namespace
}  // namespace trovane
