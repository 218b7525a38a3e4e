// Creating and opening the catalogue file, and what a crash leaves behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "table_test_support.h"

namespace trovane {
namespace {

using testing::ExpectError;
using testing::FileBytes;
using testing::NamesInOrder;
using testing::TempDir;
using testing::Track;
using testing::Trimmed;
using testing::WriteFileBytes;
using Names = std::vector<std::string>;

const Names kSixIndexes = {"FileName", "FileSize", "FileDate", "TrackTitle", "Source", "Quality"};

void ExpectWholeCatalogue(const std::string& path) {
  auto table = Table::OpenTable(path, kCatalogueTable, CatalogueLayout());
  EXPECT_EQ(table->IndexNames(), kSixIndexes) << path;
  for (const std::string& index : kSixIndexes)
    table->SetIndex(index);
  EXPECT_EQ(table->CheckIntegrity(), "ok") << path;
}

TEST(CatalogueFile, FirstOpenCreatesTheSixIndexesAndLaterOpensCreateNothing) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  {
    auto table = OpenCatalogue(path);
    EXPECT_EQ(table->IndexNames(), kSixIndexes);
    EXPECT_EQ(table->RecordCount(), 0);
    table->InsertRecord(Track("A.MOD").Bytes());
  }
  const std::string before = FileBytes(path);
  {
    auto table = OpenCatalogue(path);
    EXPECT_EQ(table->IndexNames(), kSixIndexes);
    EXPECT_EQ(table->RecordCount(), 1);
  }
  EXPECT_EQ(FileBytes(path), before) << "opening an existing catalogue wrote to it";
  // Nothing is left beside the catalogue after a clean close.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files, Names{"TROVANE.DBZ"});
}

TEST(CatalogueFile, AnEmptyFileBecomesANewCatalogue) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  WriteFileBytes(path, "");
  auto table = OpenCatalogue(path);
  EXPECT_EQ(table->IndexNames(), kSixIndexes);
  table->InsertRecord(Track("A.MOD").Bytes());
  table.reset();
  ExpectWholeCatalogue(path);
}

TEST(CatalogueFile, CreatingInAMissingDirectoryFails) {
  TempDir dir;
  ExpectError([&] { OpenCatalogue(dir.File("nowhere/TROVANE.DBZ")); }, error_text::kPathNotFound);
}

// Each way an existing file can be unusable, and the error it gives; the file must stay
// byte for byte as it was.
class UnusableFile : public ::testing::Test {
 protected:
  // A whole catalogue with one row, closed.
  void MakeCatalogue() {
    auto table = OpenCatalogue(path_);
    table->InsertRecord(Track("A.MOD").Bytes());
  }
  void ExpectRefused(std::string_view text) {
    const std::string before = FileBytes(path_);
    ExpectError([&] { OpenCatalogue(path_); }, text);
    EXPECT_EQ(FileBytes(path_), before);
  }
  void Patch(std::size_t offset, std::string_view bytes) {
    std::string contents = FileBytes(path_);
    contents.replace(offset, bytes.size(), bytes);
    WriteFileBytes(path_, contents);
  }

  TempDir dir_;
  std::string path_ = dir_.File("TROVANE.DBZ");
};

TEST_F(UnusableFile, NotADatabase) {
  WriteFileBytes(path_, "These are the notes of a music collection, not a database.\n");
  ExpectRefused(error_text::kNeedsRepair);
}

TEST_F(UnusableFile, DamagedHeader) {
  MakeCatalogue();
  Patch(16, std::string("\x00\x03", 2));  // a page size that cannot be
  ExpectRefused(error_text::kNeedsRepair);
}

TEST_F(UnusableFile, CutShort) {
  MakeCatalogue();
  WriteFileBytes(path_, FileBytes(path_).substr(0, 1000));
  ExpectRefused(error_text::kNeedsRepair);
}

TEST_F(UnusableFile, AnotherSortKeyVersion) {
  MakeCatalogue();
  Patch(60, std::string("\x00\x00\x00\x63", 4));  // PRAGMA user_version lives at offset 60
  ExpectRefused(error_text::kNeedsRepair);
}

TEST_F(UnusableFile, NoTableMod) {
  Table::CreateTable(path_, "OTHER", CatalogueLayout(), {});
  ExpectRefused(error_text::kTableNotFound);
}

TEST_F(UnusableFile, AnotherColumnLayout) {
  std::vector<std::uint8_t> layout = CatalogueLayout();
  layout[3] = 14;  // FileName 14 characters wide instead of 15
  Table::CreateTable(path_, kCatalogueTable, layout, {});
  ExpectRefused(error_text::kTypeMismatch);
}

TEST_F(UnusableFile, SomeOtherProgramsDatabase) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs the sqlite3 command";
  }
  ASSERT_EQ(std::system(("sqlite3 '" + path_ + "' 'CREATE TABLE songs(x)'").c_str()), 0);
  ExpectRefused(error_text::kTableNotFound);
  // A table MOD that another program made is not laid out as the catalogue's.
  ASSERT_EQ(std::system(("sqlite3 '" + path_ + "' 'CREATE TABLE MOD(x)'").c_str()), 0);
  ExpectRefused(error_text::kTypeMismatch);
}

// A child process that writes and reports each call that returned, one int per call, through
// a pipe; killed with SIGKILL once the parent has read `acknowledgements` of them.
class Child {
 public:
  template <typename Work>
  explicit Child(Work&& work) {
    if (::pipe(pipe_) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_[0]);
      const int out = pipe_[1];
      try {
        work([out](int done) {
          if (::write(out, &done, sizeof done) != sizeof done) ::_exit(3);
        });
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(pipe_[1]);
  }
  ~Child() {
    if (pipe_[0] >= 0) ::close(pipe_[0]);
  }

  // Reads one acknowledgement; false when the child has ended.
  bool Read(int& done) { return ::read(pipe_[0], &done, sizeof done) == sizeof done; }

  // Kills the child and returns how many acknowledgements it sent in all.
  int Kill(int read_so_far) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended on its own, status " << status;
    int done = 0;
    while (Read(done))
      ++read_so_far;
    return read_so_far;
  }

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// The child's writes in a cycle of four: insert X<i>, insert Y<i>, retitle Y<i>, delete Y<i>.
// What the table holds after the first `n` of them, name to title.
std::map<std::string, std::string> StateAfter(int n) {
  std::map<std::string, std::string> state;
  for (int op = 0; op < n; ++op) {
    const std::string cycle = std::to_string(op / 4);
    switch (op % 4) {
      case 0:
        state["X" + cycle] = "";
        break;
      case 1:
        state["Y" + cycle] = "";
        break;
      case 2:
        state["Y" + cycle] = "RETITLED";
        break;
      case 3:
        state.erase("Y" + cycle);
        break;
    }
  }
  return state;
}

void WriteForever(const std::string& path, const std::function<void(int)>& acknowledge) {
  auto table = OpenCatalogue(path);
  for (int op = 0;; ++op) {
    const std::string cycle = std::to_string(op / 4);
    switch (op % 4) {
      case 0:
        table->InsertRecord(Track("X" + cycle).Bytes());
        break;
      case 1:
        table->InsertRecord(Track("Y" + cycle).Bytes());
        break;
      case 2:
        table->UpdateRecord(Track("Y" + cycle, 0, "RETITLED").Bytes());
        break;
      case 3:
        table->DeleteRecord();
        break;
    }
    acknowledge(op);
  }
}

class KilledWriter : public ::testing::TestWithParam<int> {};

TEST_P(KilledWriter, LosesNoWriteWhoseCallReturned) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  OpenCatalogue(path);  // created before the child starts, so the kill hits writes
  Child child(
      [&](const std::function<void(int)>& acknowledge) { WriteForever(path, acknowledge); });
  int done = 0;
  for (int read = 0; read < GetParam(); ++read)
    ASSERT_TRUE(child.Read(done));
  const int acknowledged = child.Kill(GetParam());

  auto table = OpenCatalogue(path);
  EXPECT_EQ(table->CheckIntegrity(), "ok");
  std::map<std::string, std::string> found;
  table->SetIndex("FileName");
  for (table->MoveFirst(); !table->AtEnd(); table->MoveNext()) {
    const TrackRecord record = testing::Current(*table);
    found[Trimmed(record.FileName.View())] = Trimmed(record.TrackTitle.View());
  }
  // The call in flight when the kill came may or may not have been committed.
  EXPECT_TRUE(found == StateAfter(acknowledged) || found == StateAfter(acknowledged + 1))
      << acknowledged << " writes acknowledged, " << found.size() << " rows found";
  EXPECT_EQ(table->RecordCount(), static_cast<std::int32_t>(found.size()));
}

INSTANTIATE_TEST_SUITE_P(AfterSomeWrites, KilledWriter, ::testing::Values(1, 6, 23, 40));

// Waits, with a deadline, until a file whose name starts with `prefix` appears in `dir`.
bool WaitForFileStartingWith(const std::string& dir, const std::string& prefix) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
    }
  }
  return false;
}

// Creates catalogues cat0, cat1, ... one after another until killed; where the kill lands
// depends on the parameter: right after an acknowledgement, or once the next one's temporary
// file exists.
class KilledCreator : public ::testing::TestWithParam<bool> {};

TEST_P(KilledCreator, LeavesNoHalfMadeCatalogue) {
  TempDir dir;
  const auto name = [&](int i) { return dir.File("cat" + std::to_string(i)); };
  Child child([&](const std::function<void(int)>& acknowledge) {
    for (int i = 0;; ++i) {
      OpenCatalogue(name(i));
      acknowledge(i);
    }
  });
  const int kRounds = 3;
  int done = 0;
  for (int read = 0; read < kRounds; ++read)
    ASSERT_TRUE(child.Read(done));
  if (GetParam()) {
    EXPECT_TRUE(WaitForFileStartingWith(dir.path(), "cat" + std::to_string(kRounds) + "."));
  }
  const int acknowledged = child.Kill(kRounds);

  for (int i = 0; i <= acknowledged; ++i) {
    SCOPED_TRACE(name(i));
    if (i < acknowledged) {
      ExpectWholeCatalogue(name(i));
    } else if (std::filesystem::exists(name(i))) {
      ExpectWholeCatalogue(name(i));
    } else {
      auto table = OpenCatalogue(name(i));  // a later start simply creates it
      EXPECT_EQ(table->IndexNames(), kSixIndexes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledCreator, ::testing::Bool());

}  // namespace
}  // namespace trovane
