// Creating and opening the catalogue file, and what a crash leaves behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/file_publish.h"
#include "catalogue/sqlite_handle.h"
#include "support/catalogue_probes.h"
#include "table_test_support.h"

namespace trovane {
namespace {

using testing::ExpectError;
using testing::ExpectFileError;
using testing::FileBytes;
using testing::NamesInOrder;
using testing::TempDir;
using testing::Track;
using testing::Trimmed;
using testing::WriteFileBytes;
using Names = std::vector<std::string>;

const Names kAllIndexes = {"FileName", "FileSize", "FileDate",  "TrackTitle",
                           "Source",   "Quality",  "PlayTime"};

void ExpectWholeCatalogue(const std::string& path) {
  auto table = Table::OpenTable(path, kCatalogueTable, CatalogueLayout());
  EXPECT_EQ(table->IndexNames(), kAllIndexes) << path;
  for (const std::string& index : kAllIndexes)
    table->SetIndex(index);
  EXPECT_EQ(CheckIntegrity(*table), "ok") << path;
}

TEST(CatalogueFile, FirstOpenCreatesEveryIndexAndLaterOpensCreateNothing) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  {
    auto table = OpenCatalogue(path);
    EXPECT_EQ(table->IndexNames(), kAllIndexes);
    EXPECT_EQ(table->RecordCount(), 0);
    table->InsertRecord(Track("A.MOD").Bytes());
  }
  const std::string before = FileBytes(path);
  {
    auto table = OpenCatalogue(path);
    EXPECT_EQ(table->IndexNames(), kAllIndexes);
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
  EXPECT_EQ(table->IndexNames(), kAllIndexes);
  table->InsertRecord(Track("A.MOD").Bytes());
  table.reset();
  ExpectWholeCatalogue(path);
}

TEST(CatalogueFile, CreatingInAMissingDirectoryFails) {
  TempDir dir;
  const std::string path = dir.File("nowhere/TROVANE.DBZ");
  ExpectFileError([&] { OpenCatalogue(path); }, ErrorText(ErrorCode::kPathNotFound), path);
}

TEST(CatalogueFile, ASymbolicLinkThatLeadsNowhereYetIsWhereTheCatalogueIsMade) {
  TempDir dir;
  const std::string link = dir.File("TROVANE.DBZ");
  std::filesystem::create_directory(dir.File("data"));
  std::filesystem::create_symlink("data/REAL.DBZ", link);
  OpenCatalogue(link)->InsertRecord(Track("A.MOD").Bytes());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  ExpectWholeCatalogue(dir.File("data/REAL.DBZ"));
  EXPECT_EQ(OpenCatalogue(link)->RecordCount(), 1);
}

// Runs `open` in a child process: what it raised, as "text: path", "opened", or "still waiting"
// when it has not returned within ten seconds (the child is then killed).
std::string OutcomeInAChild(const std::function<void()>& open) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    std::string outcome = "opened";
    try {
      open();
    } catch (const Error& error) {
      outcome = std::string(error.what()) + ": " + error.path();
    } catch (...) {
      outcome = "something else was raised";
    }
    const bool written = ::write(out[1], outcome.data(), outcome.size()) ==
                         static_cast<ssize_t>(outcome.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(out[1]);
  std::string outcome;
  pollfd ready{out[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
      outcome = "still waiting";
      ::kill(pid, SIGKILL);
      break;
    }
    char buffer[512];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  return outcome;
}

// What is at the catalogue's path, set up in `dir` at `path`.
struct NotACatalogue {
  const char* what;
  std::function<void(const TempDir& dir, const std::string& path)> make;
  std::string_view error;
};

// Nothing but a regular file is a catalogue: each of these is refused at once, naming the path,
// and nothing is made in its place.
TEST(CatalogueFile, AnythingButARegularFileIsRefusedAtOnce) {
  const NotACatalogue cases[] = {
      {"a directory", [](const TempDir&, const std::string& path) {
         std::filesystem::create_directory(path);
       }, ErrorText(ErrorCode::kAccessError)},
      {"a FIFO with no writer", [](const TempDir&, const std::string& path) {
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       }, ErrorText(ErrorCode::kAccessError)},
      {"a socket", [](const TempDir&, const std::string& path) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(path.size(), sizeof address.sun_path);
         path.copy(address.sun_path, path.size());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       }, ErrorText(ErrorCode::kAccessError)},
      {"a device", [](const TempDir&, const std::string& path) {
         std::filesystem::create_symlink("/dev/zero", path);
       }, ErrorText(ErrorCode::kAccessError)},
      {"a loop of symbolic links", [](const TempDir& dir, const std::string& path) {
         std::filesystem::create_symlink(dir.File("OTHER"), path);
         std::filesystem::create_symlink(path, dir.File("OTHER"));
       }, ErrorText(ErrorCode::kAccessError)},
      {"a path through a file", [](const TempDir& dir, const std::string&) {
         WriteFileBytes(dir.File("plain"), "x");
       }, ErrorText(ErrorCode::kPathNotFound)},
  };
  for (const NotACatalogue& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = std::string(c.what) == "a path through a file"
                                 ? dir.File("plain/TROVANE.DBZ")
                                 : dir.File("TROVANE.DBZ");
    c.make(dir, path);
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      before.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(OutcomeInAChild([&] { OpenCatalogue(path); }), std::string(c.error) + ": " + path);
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      after.push_back(entry.path().filename().string());
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "something was made beside it";
  }
}

// --- What a crash while making a catalogue leaves ---------------------------------------------

// A process id that no process has: a child's, once it has ended and been reaped.
pid_t GoneProcessId() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

std::vector<std::string> FileNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CatalogueFile, AStartRemovesWhatACreatorThatIsGoneLeftAndNothingElse) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  const std::string gone = std::to_string(GoneProcessId());
  const std::string alive = std::to_string(::getpid());
  const Names removed = {
      "TROVANE.DBZ.new-" + gone + "-1f2e3d",     "TROVANE.DBZ.new-" + gone + "-1f2e3d-wal",
      "TROVANE.DBZ.new-" + gone + "-1f2e3d-shm", "TROVANE.DBZ.new-" + gone + "-77-journal",
      "TROVANE.DBZ.new-" + gone + "-aa-wal",  // its own file already removed
  };
  const Names kept = {
      "TROVANE.DBZ.new-" + alive + "-1f2e3d",  // a creator still at work
      "TROVANE.DBZ.new-" + alive + "-1f2e3d-wal",
      "TROVANE.DBZ.new-" + gone + "-beef",  // locked: a creator in another process id namespace
      "OTHER.DBZ.new-" + gone + "-1f2e3d",  // another catalogue's
      "TROVANE.DBZ.new-" + gone,            // not a name a creator makes
      "TROVANE.DBZ.new-" + gone + "-xyz",
      "TROVANE.DBZ.new-x-1f2e3d",
      "TROVANE.DBZ.bak",
  };
  for (const std::string& name : removed)
    WriteFileBytes(dir.File(name), "left");
  for (const std::string& name : kept)
    WriteFileBytes(dir.File(name), "kept");
  const int held = ::open(dir.File("TROVANE.DBZ.new-" + gone + "-beef").c_str(), O_RDWR);
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_len = 1;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &byte), 0);

  OpenCatalogue(path);
  Names expected = kept;
  expected.push_back("TROVANE.DBZ");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FileNames(dir), expected);
  ::close(held);
}

TEST(CatalogueFile, ACreatorAtWorkHoldsItsTemporaryFile) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  {
    const SiblingTempFile temp(path);
    // Seen from a process whose id is not the creator's: only the lock tells it is at work.
    const std::string foreign = path + ".new-" + std::to_string(GoneProcessId()) + "-abc";
    std::filesystem::rename(temp.name(), foreign);
    EXPECT_EQ(OutcomeInAChild([&] { RemoveAbandonedTempFiles(path); }), "opened");
    EXPECT_TRUE(std::filesystem::exists(foreign));
  }
  EXPECT_EQ(OutcomeInAChild([&] { RemoveAbandonedTempFiles(path); }), "opened");
  EXPECT_EQ(FileNames(dir), Names{});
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
    const Names files = Files();
    ExpectFileError([&] { OpenCatalogue(path_); }, text, path_);
    EXPECT_EQ(FileBytes(path_), before);
    EXPECT_EQ(Files(), files) << "something was left beside it";
  }
  Names Files() const {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs SQL on the file as another program would.
  void RunSql(const std::string& sql) {
    Connection(path_, SQLITE_OPEN_READWRITE).Execute(sql);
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
  ExpectRefused(ErrorText(ErrorCode::kNeedsRepair));
}

TEST_F(UnusableFile, DamagedHeader) {
  MakeCatalogue();
  Patch(16, std::string("\x00\x03", 2));  // a page size that cannot be
  ExpectRefused(ErrorText(ErrorCode::kNeedsRepair));
}

TEST_F(UnusableFile, CutShort) {
  MakeCatalogue();
  WriteFileBytes(path_, FileBytes(path_).substr(0, 1000));
  ExpectRefused(ErrorText(ErrorCode::kNeedsRepair));
}

TEST_F(UnusableFile, AnotherSortKeyVersion) {
  MakeCatalogue();
  Patch(60, std::string("\x00\x00\x00\x63", 4));  // PRAGMA user_version lives at offset 60
  ExpectRefused(ErrorText(ErrorCode::kNeedsRepair));
}

TEST_F(UnusableFile, NoTableMod) {
  Table::CreateTable(path_, "OTHER", CatalogueLayout(), {});
  ExpectRefused(ErrorText(ErrorCode::kTableNotFound));
}

TEST_F(UnusableFile, AnotherColumnLayout) {
  std::vector<std::uint8_t> layout = CatalogueLayout();
  layout[3] = 14;  // FileName 14 characters wide instead of 15
  Table::CreateTable(path_, kCatalogueTable, layout, {});
  ExpectRefused(ErrorText(ErrorCode::kTypeMismatch));
}

TEST_F(UnusableFile, SomeOtherProgramsDatabase) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs the sqlite3 command";
  }
  ASSERT_EQ(std::system(("sqlite3 '" + path_ + "' 'CREATE TABLE songs(x)'").c_str()), 0);
  ExpectRefused(ErrorText(ErrorCode::kTableNotFound));
  // A table MOD that another program made is not laid out as the catalogue's.
  ASSERT_EQ(std::system(("sqlite3 '" + path_ + "' 'CREATE TABLE MOD(x)'").c_str()), 0);
  ExpectRefused(ErrorText(ErrorCode::kTypeMismatch));
}

// This engine makes no triggers and no views: a file holding one was changed by something else,
// and a trigger would run inside every write.
TEST_F(UnusableFile, ATriggerOrAViewPutThereBySomethingElse) {
  MakeCatalogue();
  RunSql("CREATE TRIGGER stamp AFTER INSERT ON MOD BEGIN UPDATE MOD SET Notes = 'x'; END");
  ExpectRefused(ErrorText(ErrorCode::kTypeMismatch));
  RunSql("DROP TRIGGER stamp; CREATE VIEW titles AS SELECT TrackTitle FROM MOD");
  ExpectRefused(ErrorText(ErrorCode::kTypeMismatch));
  RunSql("DROP VIEW titles");
  ExpectWholeCatalogue(path_);  // and without them it is a catalogue again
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
  EXPECT_EQ(CheckIntegrity(*table), "ok");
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
      EXPECT_EQ(table->IndexNames(), kAllIndexes);
    }
  }
  // The next start removes what the killed creator left.
  OpenCatalogue(name(acknowledged));
  for (const std::string& file : FileNames(dir)) {
    EXPECT_EQ(file.find(".new-"), std::string::npos) << file << " was left";
  }
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledCreator, ::testing::Bool());

}  // namespace
}  // namespace trovane
