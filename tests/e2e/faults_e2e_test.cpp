// The real program under attack: killed in the middle of an import, started on damaged
// catalogues, run twice on one catalogue, and ended by SIGTERM, SIGHUP, SIGINT and SIGQUIT.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/sqlite_handle.h"
#include "e2e/session_steps.h"
#include "support/catalogue_probes.h"
#include "support/import_crash.h"
#include "support/module_set.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;
using namespace std::chrono_literals;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> FilesIn(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

PtySession::Options WithCatalogue(const std::string& catalogue) {
  PtySession::Options options;
  options.env["TROVANE_DB"] = catalogue;
  return options;
}

// --- SIGKILL part way through an import ---------------------------------------------------------

TEST(ImportKilled, TheCatalogueStaysWholeKeepsEveryCommittedRowAndTheImportCanBeRunAgain) {
  TempDir dir;
  constexpr int kFiles = 10000;
  const CrashSetup setup = MakeCrashSetup(TROVANE_EXE, dir.path(), kFiles);
  const int earlier = static_cast<int>(setup.earlier.size());
  bool killed_mid_import = false;
  using Moment = KillPoint::Moment;
  for (const KillPoint& kill :
       {KillPoint{1, Moment::kStopped, 0us}, KillPoint{2500, Moment::kWorking, 1500us},
        KillPoint{5000, Moment::kNextCommit, 0us}}) {
    SCOPED_TRACE("killed " + std::string(MomentName(kill.moment)) + " once " +
                 std::to_string(kill.after_rows) + " rows were committed");
    const CrashOutcome outcome = RunImportCrash(setup, dir.File("TROVANE.DBZ"), kill);
    ASSERT_EQ(outcome.failure, "");
    const CatalogueState& killed = outcome.after_kill;
    EXPECT_EQ(killed.integrity, "ok");
    EXPECT_EQ(killed.check.problem, "");
    EXPECT_GE(killed.check.imported, outcome.seen) << "a committed row is lost";
    EXPECT_EQ(killed.count, killed.rows) << "the stored row count";
    killed_mid_import = killed_mid_import || killed.check.imported < kFiles;

    // Started again on the same directory: every file that got in is catalogued by its path
    // and skipped without a question.
    EXPECT_EQ(outcome.rerun_questions, 0);
    EXPECT_EQ(outcome.rerun_boxes, std::vector<std::string>{});
    const CatalogueState& done = outcome.after_rerun;
    EXPECT_EQ(done.integrity, "ok");
    EXPECT_EQ(done.check.problem, "");
    EXPECT_EQ(done.check.imported, kFiles);
    EXPECT_EQ(done.count, kFiles + earlier);
  }
  EXPECT_TRUE(killed_mid_import) << "every kill came after the import had ended";
}

// --- Damaged catalogues --------------------------------------------------------------------------

class DamagedCatalogue : public ::testing::Test {
 protected:
  // A sound catalogue of 300 rows, spread over many pages.
  void MakeCatalogue() {
    std::vector<TrackRecord> records;
    for (int i = 0; i < 300; ++i) {
      records.push_back(MakeRecord("SONG" + std::to_string(i) + ".MOD", "title", i));
    }
    FillCatalogue(catalogue, records);
    size = std::filesystem::file_size(catalogue);
  }

  void Truncate(std::uintmax_t bytes) { std::filesystem::resize_file(catalogue, bytes); }
  void Overwrite(std::size_t offset, std::string_view bytes) {
    std::string content = ReadBytes(catalogue);
    content.replace(offset, bytes.size(), bytes);
    WriteBytes(catalogue, content);
  }
  // A database the stock SQLite library made, in place of the catalogue.
  void Stock(const std::string& sql) {
    std::filesystem::remove(catalogue);
    Connection(catalogue, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).Execute(sql);
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
  std::uintmax_t size = 0;
};

TEST_F(DamagedCatalogue, IsReportedAndLeftByteForByteAsItWas) {
  const struct {
    const char* what;
    std::function<void()> damage;
    std::string_view error;
  } cases[] = {
      {"cut at 100 bytes", [&] { Truncate(100); }, ErrorText(ErrorCode::kNeedsRepair)},
      {"cut at half a page", [&] { Truncate(2048); }, ErrorText(ErrorCode::kNeedsRepair)},
      {"cut in the middle", [&] { Truncate(size / 2 + 1000); }, ErrorText(ErrorCode::kNeedsRepair)},
      {"header overwritten", [&] { Overwrite(0, "NOT A DATABASE!!"); },
       ErrorText(ErrorCode::kNeedsRepair)},
      {"schema text overwritten",
       [&] {
         const std::string content = ReadBytes(catalogue);
         const auto at = content.find("CREATE TABLE \"MOD\"");
         ASSERT_NE(at, std::string::npos);
         Overwrite(at, "CREATE TABBY");
       },
       ErrorText(ErrorCode::kNeedsRepair)},
      {"a text file", [&] { WriteBytes(catalogue, "song list\nSONG.MOD\n"); },
       ErrorText(ErrorCode::kNeedsRepair)},
      {"a sort-key format of another version",
       [&] { Connection(catalogue, SQLITE_OPEN_READWRITE).Execute("PRAGMA user_version = 99"); },
       ErrorText(ErrorCode::kNeedsRepair)},
      {"another program's database", [&] { Stock("CREATE TABLE songs(name TEXT)"); },
       ErrorText(ErrorCode::kTableNotFound)},
      {"a table MOD of other columns made by another program",
       [&] { Stock("CREATE TABLE MOD(Name TEXT, Size INTEGER)"); },
       ErrorText(ErrorCode::kTypeMismatch)},
      {"a table MOD of another layout",
       [&] {
         std::filesystem::remove(catalogue);
         auto layout = CatalogueLayout();
         layout[3] = 12;  // FileName 12 characters wide instead of 15
         Table::CreateTable(catalogue, kCatalogueTable, layout, kCatalogueIndexes);
       },
       ErrorText(ErrorCode::kTypeMismatch)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeCatalogue();
    c.damage();
    const std::string before = ReadBytes(catalogue);
    const auto files = FilesIn(dir.path());

    PtySession session(WithCatalogue(catalogue));
    ASSERT_TRUE(session.WaitForText("Press any key to return to system")) << session.Screen();
    // The report's first line names the file and where its path came from; it may wrap.
    std::string flat = session.Screen();
    std::erase(flat, '\n');
    EXPECT_NE(flat.find(std::string(c.error) + ": " + catalogue +
                        " (from TROVANE_DB) in module TROVANE  at address"),
              std::string::npos)
        << session.Screen();
    EXPECT_FALSE(session.WaitForExit(100ms).has_value()) << "it did not wait for a key";
    session.Send("x");
    EXPECT_EQ(session.WaitForExit(), 255);
    EXPECT_FALSE(session.AlternateScreen());

    EXPECT_TRUE(ReadBytes(catalogue) == before) << "the file was changed";
    EXPECT_EQ(FilesIn(dir.path()), files) << "files were left beside it";
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(catalogue + suffix);
  }
}

// --- Two instances on one catalogue --------------------------------------------------------------

class TwoInstances : public ::testing::Test {
 protected:
  static void Ready(PtySession& session) {
    ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  }
  // Types a name and a size into the first two fields, leaving the focus on the name. The focus
  // must be on the name field; Tab and Shift+Tab select the whole text, so typing replaces it.
  static void Type(PtySession& session, std::string_view name, std::string_view size) {
    session.Send(K::kTab);
    session.Send(K::kBackTab);
    session.Send(name);
    session.Send(K::kTab);
    session.Send(size);
    session.Send(K::kBackTab);
  }
  // Counts the records, which also shows that every key before was handled without a box.
  static void ExpectCount(PtySession& session, int count) {
    session.Send(K::Ctrl('R'));
    const std::string text = std::to_string(count) + " Records Total";
    ASSERT_TRUE(session.WaitForText(text)) << "expected " << text << "\n" << session.Screen();
    session.Send(K::kEnter);
    ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Records Total"); }));
  }
  static void ExpectError(PtySession& session, std::string_view error) {
    ASSERT_TRUE(session.WaitForText(error, 15s)) << session.Screen();
    session.Send(K::kEnter);
    ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas(error); }));
  }
  // Every row as NAME=size, in file-name order.
  std::vector<std::string> Rows() {
    const auto table = OpenCatalogue(catalogue);
    EXPECT_EQ(CheckIntegrity(*table), "ok");
    std::vector<std::string> rows;
    for (const ModuleFile& row : ReadCatalogueRows(*table)) {
      rows.push_back(row.name + "=" + std::to_string(row.size));
    }
    return rows;
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
};

TEST_F(TwoInstances, EditingInTurnLosesNoAcknowledgedWrite) {
  // Both start at once on a catalogue that does not exist yet: one creates it, both use it.
  PtySession a(WithCatalogue(catalogue));
  PtySession b(WithCatalogue(catalogue));
  Ready(a);
  Ready(b);

  Type(a, "A1.MOD", "1");
  a.Send(K::Ctrl('A'));
  ExpectCount(a, 1);
  Type(b, "B1.MOD", "1");
  b.Send(K::Ctrl('A'));
  ExpectCount(b, 2);
  Type(a, "A2.MOD", "2");
  a.Send(K::Ctrl('A'));
  ExpectCount(a, 3);
  Type(b, "B2.MOD", "2");
  b.Send(K::Ctrl('A'));
  ExpectCount(b, 4);

  Type(a, "A2.MOD", "222");  // the added record is current: update it
  a.Send(K::Ctrl('U'));
  ExpectCount(a, 4);
  b.Send(K::Ctrl('D'));  // delete B2, current in b
  ASSERT_TRUE(b.WaitForText("Delete This Record?")) << b.Screen();
  b.Send("y");
  ExpectCount(b, 3);

  // The unique key holds across the two programs.
  Type(a, "SAME.MOD", "5");
  a.Send(K::Ctrl('A'));
  ExpectCount(a, 4);
  Type(b, "SAME.MOD", "5");
  b.Send(K::Ctrl('A'));
  ExpectError(b, "Duplicate value for unique index");
  ExpectCount(b, 4);

  // A record one program deleted cannot be brought back by the other's update, and neither
  // that update nor a delete reaches the record added after it.
  Type(a, "ZGONE.MOD", "9");
  a.Send(K::Ctrl('A'));
  ExpectCount(a, 5);
  b.Send(K::Ctrl('B'));  // the last in file-name order
  ASSERT_TRUE(b.WaitForText("ZGONE.MOD")) << b.Screen();
  a.Send(K::Ctrl('D'));
  ASSERT_TRUE(a.WaitForText("Delete This Record?")) << a.Screen();
  a.Send("y");
  ExpectCount(a, 4);
  Type(a, "ZNEW.MOD", "11");
  a.Send(K::Ctrl('A'));
  ExpectCount(a, 5);
  Type(b, "ZGONE.MOD", "10");
  b.Send(K::Ctrl('U'));
  ExpectError(b, "Record changed by another program");
  EXPECT_TRUE(b.ScreenHas("ZGONE.MOD")) << "the form keeps what was typed\n" << b.Screen();
  b.Send(K::Ctrl('D'));
  ASSERT_TRUE(b.WaitForText("Delete This Record?")) << b.Screen();
  b.Send("y");
  ExpectError(b, "Record changed by another program");
  ExpectCount(b, 5);

  QuitAnsweringYes(a);
  QuitAnsweringYes(b);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A1.MOD=1", "A2.MOD=222", "B1.MOD=1", "SAME.MOD=5",
                                               "ZNEW.MOD=11"}));
}

TEST_F(TwoInstances, ACatalogueHeldByAnotherWriterIsReportedBusyAndTheFormKeepsWhatWasTyped) {
  FillCatalogue(catalogue, std::vector<TrackRecord>{MakeRecord("FIRST.MOD")});
  PtySession a(WithCatalogue(catalogue));
  Ready(a);
  {
    Connection other(catalogue, SQLITE_OPEN_READWRITE);
    other.Execute("BEGIN IMMEDIATE");
    Type(a, "BUSY.MOD", "77");
    a.Send(K::Ctrl('A'));
    ExpectError(a, "Database is busy");
    EXPECT_TRUE(a.ScreenHas("BUSY.MOD")) << a.Screen();
    EXPECT_TRUE(a.ScreenHas("77 ")) << a.Screen();
    ExpectCount(a, 1);  // reading goes on meanwhile
    other.Execute("ROLLBACK");
  }
  a.Send(K::Ctrl('A'));  // the same form, once the other writer is gone
  ExpectCount(a, 2);
  QuitAnsweringYes(a);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"BUSY.MOD=77", "FIRST.MOD=0"}));
}

// --- Signals from outside ------------------------------------------------------------------------

struct SignalCase {
  int signal;
  const char* name;
};
// SIGINT and SIGQUIT come only from outside (kill): Ctrl+C and Ctrl+\ typed at the keyboard
// are keys. All four end the program alike.
constexpr SignalCase kSignals[] = {
    {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}};

TEST(Signals, AtTheFormInABoxOrInADropDownTheProgramCommitsRestoresTheTerminalAndEnds) {
  enum class State { kForm, kBox, kDropDown };
  const struct {
    State state;
    const char* name;
  } states[] = {{State::kForm, " at the form"},
                {State::kBox, " with a box open"},
                {State::kDropDown, " with a drop-down open"}};
  for (const SignalCase& s : kSignals) {
    for (const auto& state : states) {
      SCOPED_TRACE(std::string(s.name) + state.name);
      TempDir dir;
      const std::string catalogue = dir.File("TROVANE.DBZ");
      PtySession session(WithCatalogue(catalogue));
      ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
      session.Send(K::kTab);
      session.Send(K::kBackTab);  // the name field, its text selected
      session.Send("KEPT.MOD");
      session.Send(K::Ctrl('A'));
      session.Send(K::Ctrl('R'));
      ASSERT_TRUE(session.WaitForText("1 Records Total")) << session.Screen();
      if (state.state != State::kBox) {
        session.Send(K::kEnter);
        ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Records Total"); }));
      }
      if (state.state == State::kDropDown) {
        session.Send(K::Alt('R'));
        ASSERT_TRUE(session.WaitForText("Print Collection")) << session.Screen();
      }
      EXPECT_TRUE(session.AlternateScreen());
      kill(session.pid(), s.signal);
      EXPECT_EQ(session.WaitForExit(), 128 + s.signal);
      EXPECT_FALSE(session.AlternateScreen());
      EXPECT_FALSE(LeftCursorHidden(session.Output()));
      // The catalogue was closed, not abandoned: its last user removes the log file.
      EXPECT_FALSE(std::filesystem::exists(catalogue + "-wal"));
      const auto table = OpenCatalogue(catalogue);
      EXPECT_EQ(CheckIntegrity(*table), "ok");
      const auto rows = ReadCatalogueRows(*table);
      ASSERT_EQ(rows.size(), 1U);
      EXPECT_EQ(rows[0].name, "KEPT.MOD");
    }
  }
}

// The program blocks the terminal's signals to read them itself; a spooler it starts must not
// inherit that, or SIGTERM and a closed terminal would never end a stuck print job.
TEST(Signals, APrintSpoolerStartsWithNoSignalBlockedOrIgnored) {
  TempDir dir;
  // bash, unlike dash, leaves the signal mask it inherits as it finds it.
  const std::filesystem::path bin = dir.path() / "bin";
  std::filesystem::create_directory(bin);
  const std::string seen = dir.File("spooler-signals");
  WriteBytes((bin / "lp").string(),
             "#!/bin/bash\ngrep -E '^Sig(Blk|Ign):' /proc/self/status > \"$SPOOLER_SIGNALS\"\n"
             "cat > /dev/null\n");
  std::filesystem::permissions(bin / "lp", std::filesystem::perms::owner_all);
  PtySession::Options options = WithCatalogue(dir.File("TROVANE.DBZ"));
  options.env["PATH"] = bin.string() + ":/usr/bin:/bin";
  options.env["SPOOLER_SIGNALS"] = seen;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  session.Send(K::Alt('R'));
  ASSERT_TRUE(session.WaitForText("File List")) << session.Screen();
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitForText("Send the File List Where?")) << session.Screen();
  session.Send(K::kEnter);  // PRN
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Send the File List Where?"); }));
  ASSERT_TRUE(session.WaitFor([&] { return ReadBytes(seen).find("SigIgn") != std::string::npos; }))
      << session.Screen();
  // Each a mask in hexadecimal, bit n - 1 for signal n. glibc keeps signals 32 and 33 for its
  // own threads and leaves them ignored across posix_spawn; no program can use them.
  std::istringstream masks(ReadBytes(seen));
  std::string label;
  std::uint64_t blocked = 0;
  std::uint64_t ignored = 0;
  masks >> label >> std::hex >> blocked >> label >> ignored;
  EXPECT_EQ(blocked, 0U) << ReadBytes(seen);
  EXPECT_EQ(ignored & ~std::uint64_t{0x180000000}, 0U) << ReadBytes(seen);
  session.Send(K::Alt('Q'));
  ASSERT_TRUE(session.WaitForText("Quit?")) << session.Screen();
  session.Send("y");
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(Signals, InTheMiddleOfALongImportTheProgramKeepsWhatItCommittedAndEnds) {
  TempDir dir;
  constexpr int kFiles = 10000;
  const auto files = WriteModuleSet(dir.path() / "many", "M", kFiles);
  for (const SignalCase& s : kSignals) {
    SCOPED_TRACE(s.name);
    const std::string catalogue = dir.File(std::string(s.name) + ".DBZ");
    CommittedRows committed(catalogue);
    PtySession child(CrashChild(TROVANE_EXE, dir.path() / "many", {{"TROVANE_DB", catalogue}}));
    // Once the catalogue is made, in slices, so that the import spans several group commits.
    ASSERT_TRUE(child.DrainUntil([&] { return committed.Count() >= 0; }, 20s));
    int seen = -1;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (seen < 1000 && std::chrono::steady_clock::now() < deadline) {
      child.RunSlice(kImportSlices);
      seen = committed.Count();
    }
    ASSERT_GE(seen, 1000);
    committed.Close();
    child.Signal(s.signal);
    child.Signal(SIGCONT);
    const auto status = child.Wait();
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "killed by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 128 + s.signal);
    EXPECT_FALSE(LeftInAlternateScreen(child.Output()));
    EXPECT_FALSE(LeftCursorHidden(child.Output()));
    EXPECT_FALSE(std::filesystem::exists(catalogue + "-wal"));

    const auto table = OpenCatalogue(catalogue);
    EXPECT_EQ(CheckIntegrity(*table), "ok");
    const auto rows = ReadCatalogueRows(*table);
    const ImportCheck check = CheckImportedRows(rows, {}, files);
    EXPECT_EQ(check.problem, "");
    EXPECT_GE(check.imported, seen) << "a committed row is lost";
    EXPECT_LT(check.imported, kFiles) << "the import went on after the signal";
    EXPECT_EQ(table->RecordCount(), check.imported);
  }
}

}  // namespace
}  // namespace trovane
