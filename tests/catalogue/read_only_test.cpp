// A catalogue that this user may read but not write: another user's file, a read-only medium,
// a directory where nothing may be made. It is browsed as usual, every change is refused with
// "Permission denied", and nothing is left beside it that could keep its owner from writing.
//
// The users are real: the tests run as root and fork processes that switch to other user ids
// (they are skipped otherwise).
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/sqlite_handle.h"
#include "support/catalogue_probes.h"
#include "support/immutable_directory.h"
#include "table_test_support.h"

namespace trovane {
namespace {

using testing::CurrentName;
using testing::FileBytes;
using testing::NamesInOrder;
using testing::TempDir;
using testing::Track;
using Names = std::vector<std::string>;

constexpr uid_t kOwner = 4242;    // the catalogue's owner: an ordinary user, not root
constexpr uid_t kReader = 65534;  // nobody: may read the owner's files, not write them

std::string Join(const Names& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

// A process of its own, running as user `uid` (root when 0): for each number the test sends,
// it runs `step` and answers with the text the step returns, or "raised <text>" for an error.
// Its memory is a copy of the test's, so a step may keep state (an open table) for the next.
class UserProcess {
 public:
  UserProcess(uid_t uid, std::function<std::string(int)> step) {
    if (::pipe(to_child_) != 0 || ::pipe(from_child_) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_child_[1]);
      ::close(from_child_[0]);
      if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(3);
      int number = 0;
      while (::read(to_child_[0], &number, sizeof number) == sizeof number && number >= 0) {
        std::string answer;
        try {
          answer = step(number);
        } catch (const Error& error) {
          answer = "raised " + std::string(error.what());
        } catch (const std::exception& error) {
          answer = "raised " + std::string(error.what());
        }
        const auto size = static_cast<std::uint32_t>(answer.size());
        if (::write(from_child_[1], &size, sizeof size) != sizeof size ||
            ::write(from_child_[1], answer.data(), size) != static_cast<ssize_t>(size)) {
          ::_exit(4);
        }
      }
      ::_exit(0);
    }
    ::close(to_child_[0]);
    ::close(from_child_[1]);
  }

  ~UserProcess() { End(); }
  UserProcess(const UserProcess&) = delete;
  UserProcess& operator=(const UserProcess&) = delete;

  // Runs step `number` and gives its answer; "no answer" when none comes within 30 seconds.
  std::string Run(int number) {
    if (::write(to_child_[1], &number, sizeof number) != sizeof number) return "no answer";
    std::uint32_t size = 0;
    if (!ReadAll(&size, sizeof size)) return "no answer";
    std::string answer(size, '\0');
    if (!ReadAll(answer.data(), size)) return "no answer";
    return answer;
  }

  // Lets the process end (its open tables close as the process exits) and waits for it.
  void End() {
    if (pid_ <= 0) return;
    const int stop = -1;
    if (::write(to_child_[1], &stop, sizeof stop) != sizeof stop) ::kill(pid_, SIGKILL);
    ::close(to_child_[1]);
    ::close(from_child_[0]);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Ends the process at once, as a crash would.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::close(to_child_[1]);
    ::close(from_child_[0]);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  bool ReadAll(void* out, std::size_t size) {
    auto* bytes = static_cast<char*>(out);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (size > 0) {
      pollfd ready{from_child_[0], POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      const ssize_t n = ::read(from_child_[0], bytes, size);
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int to_child_[2] = {-1, -1};
  int from_child_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// What a reader sees and what each change gives it: the names in each of two orders, a
// search, the count, the integrity check, and then the outcome of every kind of change, each
// as "text (path)".
std::string Browse(Table& table) {
  std::string seen;
  table.SetIndex("FileName");
  seen += "names " + Join(NamesInOrder(table));
  table.SetIndex("TrackTitle");
  seen += "; by title " + Join(NamesInOrder(table));
  table.SetIndex("FileName");
  table.SeekKey("B");
  seen += "; found " + CurrentName(table);
  seen += "; count " + std::to_string(table.RecordCount());
  seen += "; integrity " + CheckIntegrity(table);
  table.Idle();
  return seen;
}

std::string TryEveryChange(Table& table) {
  std::string outcomes;
  const auto attempt = [&](const char* what, const std::function<void()>& change) {
    table.SetIndex("FileName");
    table.SeekKey("B");
    std::string outcome = "done";
    try {
      change();
    } catch (const Error& error) {
      outcome = std::string(error.what()) + " (" + error.path() + ")";
    }
    outcomes += std::string(outcomes.empty() ? "" : "; ") + what + ": " + outcome;
  };
  attempt("add", [&] { table.InsertRecord(Track("NEW").Bytes()); });
  attempt("update", [&] { table.UpdateRecord(Track("B", 1, "RETITLED").Bytes()); });
  attempt("delete", [&] { table.DeleteRecord(); });
  attempt("import", [&] {
    table.BeginGroup();
    try {
      table.InsertRecord(Track("IMPORTED").Bytes());
    } catch (...) {
      table.EndGroup();
      throw;
    }
    table.EndGroup();
  });
  static constexpr std::string_view kColumns[] = {"Notes"};
  attempt("index", [&] { table.CreateIndex({"ByNotes", false, kColumns}); });
  return outcomes;
}

// Every change refused with "Permission denied" naming the file, and `note` (on a read-only
// mount, that no change of permissions would help) on its line below.
std::string Refusals(const std::string& path, const std::string& note = "") {
  const std::string refused = "Permission denied" + note + " (" + path + ")";
  return "add: " + refused + "; update: " + refused + "; delete: " + refused +
         "; import: " + refused + "; index: " + refused;
}

Names FilesIn(const std::filesystem::path& directory) {
  Names names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A directory every user may write in, holding the owner's catalogue of A, B and C.
class ReadOnlyCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as two other users";
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    std::filesystem::create_directory(shared_);
    std::filesystem::permissions(shared_, std::filesystem::perms(0777));
  }

  // The owner adds `names` to the catalogue (making it first when there is none), then quits.
  void OwnerWrites(const Names& names) {
    UserProcess owner(kOwner, [&](int) {
      auto table = OpenCatalogue(path_);
      for (const std::string& name : names) table->InsertRecord(Track(name, 0, "T" + name).Bytes());
      return CheckIntegrity(*table);
    });
    ASSERT_EQ(owner.Run(1), "ok");
  }

  TempDir dir_;
  std::filesystem::path shared_ = dir_.path() / "shared";
  std::string path_ = (shared_ / "TROVANE.DBZ").string();
  const std::string abc_ = "names A,B,C; by title A,B,C; found B; count 3; integrity ok";
};

TEST_F(ReadOnlyCatalogue, AReaderBrowsesIsRefusedEveryChangeAndLeavesNothingBehind) {
  OwnerWrites({"A", "B", "C"});
  {
    std::unique_ptr<Table> table;
    UserProcess reader(kReader, [&](int step) {
      if (step == 1) table = OpenCatalogue(path_);
      return step == 1 ? Browse(*table) : TryEveryChange(*table);
    });
    EXPECT_EQ(reader.Run(1), abc_);
    EXPECT_EQ(reader.Run(2), Refusals(path_));
    EXPECT_EQ(reader.Run(1), abc_) << "a refused change leaves the catalogue as it was";
  }
  EXPECT_EQ(FilesIn(shared_), Names{"TROVANE.DBZ"}) << "the reader left files beside it";

  // The owner goes on writing as before.
  UserProcess owner(kOwner, [&](int) {
    auto table = OpenCatalogue(path_);
    table->SetIndex("FileName");
    table->SeekKey("B");
    table->UpdateRecord(Track("B", 7, "UPDATED").Bytes());
    table->InsertRecord(Track("D").Bytes());
    return Join(NamesInOrder(*table)) + " " + CheckIntegrity(*table);
  });
  EXPECT_EQ(owner.Run(1), "A,B,C,D ok");
}

// A catalogue made before the side columns existed: a reader writes nothing to give it them,
// and reads every record as having no path and no hash; the owner's next opening adds them.
TEST_F(ReadOnlyCatalogue, AReaderOfACatalogueWithoutSideColumnsWritesNothing) {
  {
    UserProcess owner(kOwner, [&](int) {
      auto table = Table::CreateTable(path_, kCatalogueTable, CatalogueLayout(), kCatalogueIndexes);
      for (const std::string name : {"A", "B", "C"}) {
        table->InsertRecord(Track(name, 0, "T" + name).Bytes());
      }
      return CheckIntegrity(*table);
    });
    ASSERT_EQ(owner.Run(1), "ok");
  }
  const std::string original = FileBytes(path_);
  {
    std::unique_ptr<Table> table;
    UserProcess reader(kReader, [&](int step) {
      if (step == 1) {
        table = OpenCatalogue(path_);
        return Browse(*table);
      }
      table->SetIndex("FileName");
      table->SeekKey("B");
      std::string seen = table->RetrieveSideFields() == SideFields{} ? "none" : "some";
      seen += table->SeekPath("/B") ? ", found" : ", not found";
      int groups = 0;
      table->ForEachDuplicateGroup([&](std::span<const DuplicateRecord>) { ++groups; });
      return seen + ", groups " + std::to_string(groups) + ", on " + CurrentName(*table);
    });
    EXPECT_EQ(reader.Run(1), abc_);
    EXPECT_EQ(reader.Run(2), "none, not found, groups 0, on B");
  }
  EXPECT_EQ(FileBytes(path_), original) << "the reader changed the file";
  EXPECT_EQ(FilesIn(shared_), Names{"TROVANE.DBZ"});

  UserProcess owner(kOwner, [&](int) {
    auto table = OpenCatalogue(path_);
    table->InsertRecord(Track("D").Bytes(), SideFields{"/D", std::nullopt});
    return Join(NamesInOrder(*table)) + (table->SeekPath("/D") ? " found " : " lost ") +
           CheckIntegrity(*table);
  });
  EXPECT_EQ(owner.Run(1), "A,B,C,D found ok");
}

// A catalogue of the version before the module facts: a reader finds through its substring
// index as before, reads no facts and writes nothing; the owner's next opening adds them.
TEST_F(ReadOnlyCatalogue, AReaderOfACatalogueWithoutModuleFactsReadsItAsItIs) {
  const auto find = [](Table& table, std::string_view text) {
    const auto rows = table.RowsHolding(text, 10);
    return rows ? std::to_string(rows->size()) : std::string("?");
  };
  {
    UserProcess owner(kOwner, [&](int) {
      static constexpr std::array<std::string_view, 4> kEarlierSearched{"FileName", "TrackTitle",
                                                                        "Source", "Notes"};
      auto table = Table::CreateTable(path_, kCatalogueTable, CatalogueLayout(), kCatalogueIndexes,
                                      {.path = true, .content_hash = true,
                                       .searched = kEarlierSearched});
      for (const std::string name : {"A", "B", "C"}) {
        table->InsertRecord(Track(name, 0, "T" + name).Bytes(), SideFields{"/" + name, {}});
      }
      return CheckIntegrity(*table);
    });
    ASSERT_EQ(owner.Run(1), "ok");
  }
  const std::string original = FileBytes(path_);
  {
    std::unique_ptr<Table> table;
    UserProcess reader(kReader, [&](int step) {
      if (step == 1) {
        table = OpenCatalogue(path_);
        return Browse(*table);
      }
      table->SetIndex("FileName");
      table->SeekKey("B");
      const SideFields side = table->RetrieveSideFields();
      return *side.path + (side.plain.empty() ? " no facts" : " facts") + ", TB in " +
             find(*table, "TB");
    });
    EXPECT_EQ(reader.Run(1), abc_);
    EXPECT_EQ(reader.Run(2), "/B no facts, TB in 1");
  }
  EXPECT_EQ(FileBytes(path_), original) << "the reader changed the file";

  UserProcess owner(kOwner, [&](int) {
    auto table = OpenCatalogue(path_);
    SideFields side{"/D", {}};
    RecordFacts facts;
    facts.format = "it";
    facts.sample_names = "greetings";
    SetRecordFacts(side, facts);
    table->InsertRecord(Track("D").Bytes(), side);
    return Join(NamesInOrder(*table)) + ", TB in " + find(*table, "TB") + ", greetings in " +
           find(*table, "greetings") + " " + CheckIntegrity(*table);
  });
  EXPECT_EQ(owner.Run(1), "A,B,C,D, TB in 1, greetings in 1 ok");
}

TEST_F(ReadOnlyCatalogue, AReaderSeesWhatTheOwnerCommittedWhileTheOwnerWorks) {
  OwnerWrites({"A"});
  std::unique_ptr<Table> owner_table;
  UserProcess owner(kOwner, [&](int step) {
    if (step == 1) {
      owner_table = OpenCatalogue(path_);
      owner_table->InsertRecord(Track("B", 0, "TB").Bytes());  // in the log, not yet in the file
      owner_table->InsertRecord(Track("C", 0, "TC").Bytes());
    } else {
      owner_table->SetIndex("FileName");
      owner_table->SeekKey("A");
      owner_table->UpdateRecord(Track("A", 9, "TA").Bytes());
      owner_table->InsertRecord(Track("D").Bytes());
      owner_table.reset();
    }
    return std::string("done");
  });
  ASSERT_EQ(owner.Run(1), "done");
  {
    std::unique_ptr<Table> table;
    UserProcess reader(kReader, [&](int step) {
      if (step == 1) table = OpenCatalogue(path_);
      return step == 1 ? Browse(*table) : TryEveryChange(*table);
    });
    EXPECT_EQ(reader.Run(1), abc_);
    EXPECT_EQ(reader.Run(2), Refusals(path_));
  }
  EXPECT_EQ(owner.Run(2), "done") << "the owner goes on writing";
  owner.End();
  EXPECT_EQ(FilesIn(shared_), Names{"TROVANE.DBZ"});
}

// A reader that opened the catalogue while nobody else had it reads the file alone; the owner
// who comes and goes meanwhile cannot copy its log into the file under it, and the reader turns
// to the owner's log at its next wait.
TEST_F(ReadOnlyCatalogue, AReaderFollowsAnOwnerWhoStartsAfterIt) {
  OwnerWrites({"A", "B", "C"});
  std::unique_ptr<Table> table;
  UserProcess reader(kReader, [&](int step) {
    if (step == 1) table = OpenCatalogue(path_);
    if (step == 3) table->Idle();  // as before every wait for the user
    table->SetIndex("FileName");
    return Join(NamesInOrder(*table)) + " " + std::to_string(table->RecordCount());
  });
  ASSERT_EQ(reader.Run(1), "A,B,C 3");
  const std::string file_before = FileBytes(path_);

  OwnerWrites({"D"});  // opens, writes and quits while the reader reads
  EXPECT_TRUE(FileBytes(path_) == file_before) << "the owner's log was copied under the reader";
  EXPECT_EQ(reader.Run(2), "A,B,C 3") << "within one command the reader's view stays as it was";
  EXPECT_EQ(reader.Run(3), "A,B,C,D 4");

  std::unique_ptr<Table> owner_table;
  UserProcess owner(kOwner, [&](int) {
    owner_table = OpenCatalogue(path_);
    owner_table->InsertRecord(Track("E").Bytes());
    return std::string("done");
  });
  ASSERT_EQ(owner.Run(1), "done");
  EXPECT_EQ(reader.Run(3), "A,B,C,D,E 5");
  reader.End();
  owner.End();

  OwnerWrites({"F"});
  EXPECT_EQ(FilesIn(shared_), Names{"TROVANE.DBZ"});
}

// A reader's second view (the list window's) reads as the reader does, and once it is closed
// the reader's snapshot is still guarded: an owner who comes and goes meanwhile leaves the file
// alone.
TEST_F(ReadOnlyCatalogue, AReadersSecondViewKeepsItsLockWhenClosed) {
  OwnerWrites({"A", "B", "C"});
  std::unique_ptr<Table> table;
  UserProcess reader(kReader, [&](int step) {
    if (step == 1) {
      table = OpenCatalogue(path_);
      table->SetIndex("FileName");
      table->MoveFirst();
      std::unique_ptr<Table> view = table->OpenView();
      view->SetIndex("FileName");
      view->MoveLast();
      TrackRecord record;
      view->RetrieveRecord(record.Bytes());
      if (record.FileName.View().substr(0, 1) != "C") return std::string("view not on C");
    }
    table->SetIndex("FileName");
    return Join(NamesInOrder(*table));
  });
  ASSERT_EQ(reader.Run(1), "A,B,C");
  const std::string file_before = FileBytes(path_);
  OwnerWrites({"D"});
  EXPECT_TRUE(FileBytes(path_) == file_before) << "the view took the reader's lock with it";
  EXPECT_EQ(reader.Run(2), "A,B,C");
  reader.End();
}

// An earlier version opened such a catalogue as any SQLite reader does, making the log and its
// index as the reader's: what it left no longer keeps the owner from writing.
TEST_F(ReadOnlyCatalogue, WhatAReaderOfAnEarlierVersionLeftIsCleared) {
  OwnerWrites({"A", "B", "C"});
  {
    UserProcess earlier_reader(kReader, [&](int) {
      Connection db(path_, SQLITE_OPEN_READONLY);
      return std::to_string(db.QueryInt("SELECT count(*) FROM \"MOD\""));
    });
    ASSERT_EQ(earlier_reader.Run(1), "3");
  }
  ASSERT_EQ(FilesIn(shared_), (Names{"TROVANE.DBZ", "TROVANE.DBZ-shm", "TROVANE.DBZ-wal"}));
  OwnerWrites({"D"});
  EXPECT_EQ(FilesIn(shared_), Names{"TROVANE.DBZ"});
}

// A file the reader may write in a directory where it may not make files: its log could not
// be made, so it is read-only too.
TEST_F(ReadOnlyCatalogue, AWritableFileInADirectoryThatIsNotIsReadOnly) {
  OwnerWrites({"A", "B", "C"});
  ASSERT_EQ(::chown(path_.c_str(), kReader, kReader), 0);
  std::filesystem::permissions(shared_, std::filesystem::perms(0755));
  std::unique_ptr<Table> table;
  UserProcess reader(kReader, [&](int step) {
    if (step == 1) table = OpenCatalogue(path_);
    return step == 1 ? Browse(*table) : TryEveryChange(*table);
  });
  EXPECT_EQ(reader.Run(1), abc_);
  EXPECT_EQ(reader.Run(2), Refusals(path_));
  reader.End();
  EXPECT_EQ(FilesIn(shared_), Names{"TROVANE.DBZ"});
}

// Root, in a mount namespace of its own, with the catalogue's directory mounted read-only.
std::string OnAReadOnlyMount(const std::filesystem::path& directory,
                             const std::function<std::string()>& work) {
  UserProcess root(0, [&](int) -> std::string {
    if (::unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, directory.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0) {
      return "skip: cannot mount";
    }
    return work();
  });
  return root.Run(1);
}

TEST_F(ReadOnlyCatalogue, OnAReadOnlyMediumItIsBrowsedAndANewOneCannotBeMade) {
  OwnerWrites({"A", "B", "C"});
  const std::string other = (shared_ / "OTHER.DBZ").string();
  const std::string seen = OnAReadOnlyMount(shared_, [&] {
    std::string outcome;
    {
      auto table = OpenCatalogue(path_);
      outcome = Browse(*table) + " | " + TryEveryChange(*table);
    }
    try {
      OpenCatalogue(other);
    } catch (const Error& error) {
      outcome += " | new: " + std::string(error.what()) + " (" + error.path() + ")";
    }
    return outcome;
  });
  if (seen.rfind("skip", 0) == 0) GTEST_SKIP() << seen;
  EXPECT_EQ(seen, abc_ + " | " + Refusals(path_, "\nRead-only file system") +
                      " | new: Permission denied\nRead-only file system (" + other + ")");
  EXPECT_EQ(FilesIn(shared_), Names{"TROVANE.DBZ"});
}

// A medium written while the catalogue was open (the program crashed, or the medium was
// copied then): its log holds rows the file does not, and they are read through the log.
TEST_F(ReadOnlyCatalogue, OnAReadOnlyMediumWithALogTheLogIsRead) {
  OwnerWrites({"A"});
  {
    std::unique_ptr<Table> table;
    UserProcess crashing(kOwner, [&](int) {
      table = OpenCatalogue(path_);
      table->InsertRecord(Track("B", 0, "TB").Bytes());
      table->InsertRecord(Track("C", 0, "TC").Bytes());
      return std::string("done");
    });
    ASSERT_EQ(crashing.Run(1), "done");
    crashing.Kill();
  }
  const Names files = FilesIn(shared_);
  ASSERT_EQ(files, (Names{"TROVANE.DBZ", "TROVANE.DBZ-shm", "TROVANE.DBZ-wal"}));
  const std::string seen = OnAReadOnlyMount(shared_, [&] {
    auto table = OpenCatalogue(path_);
    return Browse(*table) + " | " + TryEveryChange(*table);
  });
  if (seen.rfind("skip", 0) == 0) GTEST_SKIP() << seen;
  EXPECT_EQ(seen, abc_ + " | " + Refusals(path_, "\nRead-only file system"));
  EXPECT_EQ(FilesIn(shared_), files);
}

TEST_F(ReadOnlyCatalogue, InAnImmutableDirectoryItIsBrowsedAndANewOneCannotBeMade) {
  OwnerWrites({"A", "B", "C"});
  const std::string other = (shared_ / "OTHER.DBZ").string();
  const ImmutableDirectory immutable(shared_);
  if (!immutable.set()) GTEST_SKIP() << "this file system cannot mark a directory immutable";
  std::string seen;
  {
    auto table = OpenCatalogue(path_);
    seen = Browse(*table) + " | " + TryEveryChange(*table);
  }
  EXPECT_EQ(seen, abc_ + " | " + Refusals(path_));
  testing::ExpectFileError([&] { OpenCatalogue(other); }, ErrorText(ErrorCode::kPermissionDenied),
                           other);
  EXPECT_EQ(FilesIn(shared_), Names{"TROVANE.DBZ"});
}

}  // namespace
}  // namespace trovane
