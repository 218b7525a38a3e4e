// Copies, moves and files gone, as the user meets them: two identical copies are two records
// and one group of the duplicates report; a moved file keeps its record; and Remove Missing
// Records takes out the records of exactly the files that are gone.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/track_record.h"
#include "e2e/session_steps.h"
#include "support/module_files.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

// 1994-03-07 14:05:09 UTC
constexpr std::time_t kMarch1994 = 763049109;
// Fixed screen rows read by the tests: row 23 carries the shown record's path (with "missing: "
// before it when the file is gone, and all blanks once the record is removed), and row 24 is the
// status line that reports imports, updates and removals.
constexpr int kPathRow = 23;
constexpr int kStatusRow = 24;

// Drops trailing blanks from a fixed-width field. On an all-blank field find_last_not_of gives
// npos, and npos + 1 wraps to 0, so the result is empty; for "SAME.MOD  " the last non-blank is at
// 7, so eight characters are kept.
std::string Trimmed(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

class CopiesAndMissingEndToEnd : public ::testing::Test {
 protected:
  // Each session gets the temporary catalogue through TROVANE_DB and UTC as its zone, so the times
  // written with kMarch1994 read the same on every machine; args are the directories the program
  // imports at start-up.
  PtySession::Options Options(std::vector<std::string> args = {}) const {
    PtySession::Options options;
    options.env["TROVANE_DB"] = catalogue;
    options.env["TZ"] = "UTC";
    options.args = std::move(args);
    return options;
  }
  // Creates the subdirectory before naming the file in it, so WriteModule and rename can write
  // there; the same call later yields the expected path text for comparing records and reports.
  std::string In(std::string_view directory, std::string_view name) const {
    std::filesystem::create_directories(dir.path() / directory);
    return (dir.path() / directory / name).string();
  }
  std::string Directory(std::string_view directory) const {
    return (dir.path() / directory).string();
  }
  static bool StatusSays(const PtySession& session, std::string_view text) {
    return session.Row(kStatusRow).find(text) != std::string::npos;
  }
  // Opens the Data drop-down and chooses its entry `down` steps below the first.
  static void DataEntry(PtySession& session, int down, std::string_view then_shown) {
    // Waits for "Read Directory" as the sign that the drop-down is open before moving down;
    // callers count on the menu's order, with 4 reaching the import dialog and 11 reaching Remove
    // Missing Records.
    session.Send(K::Alt('D'));
    ASSERT_TRUE(session.WaitForText("Read Directory")) << session.Screen();
    for (int i = 0; i < down; ++i)
      session.Send(K::kDown);
    session.Send(K::kEnter);
    ASSERT_TRUE(session.WaitForText(then_shown)) << session.Screen();
  }
  // Every record in file-name order as name=path, or name=(typed) without a path.
  std::vector<std::string> Stored() const {
    // Opens the catalogue file after the session has quit, so the check is of what reached disk,
    // not of the screen; a record whose side fields hold no path shows as "(typed)".
    const auto table = OpenCatalogue(catalogue);
    table->SetIndex("FileName");
    std::vector<std::string> rows;
    for (table->MoveFirst(); !table->AtEnd(); table->MoveNext()) {
      TrackRecord record;
      table->RetrieveRecord(record.Bytes());
      const std::optional<std::string> path = table->RetrieveSideFields().path;
      rows.push_back(Trimmed(record.FileName.View()) + "=" + path.value_or("(typed)"));
    }
    return rows;
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
};

TEST_F(CopiesAndMissingEndToEnd, TwoIdenticalCopiesAreTwoRecordsAndOneDuplicatesGroup) {
  // Both copies have the same bytes and time, so importing the second one raises the
  // already-in-the-database prompt; answering y keeps it, which is why the status line reports 2
  // added.
  WriteModule(In("one", "SAME.MOD"), std::string("same tune\0", 10), kMarch1994);
  WriteModule(In("two", "SAME.MOD"), std::string("same tune\0", 10), kMarch1994);
  PtySession session(Options({Directory("one"), Directory("two")}));
  ASSERT_TRUE(session.WaitForText("SAME.MOD is already in the database")) << session.Screen();
  session.Send("y");
  // The two directories named at start-up are one import.
  ASSERT_TRUE(session.WaitFor([&] { return StatusSays(session, "Imported 2 files: 2 added"); }))
      << session.Screen();

  // Reports > Duplicates..., the fourth entry, written to a file.
  const std::string report = dir.File("dups.txt");
  session.Send(K::Alt('R'));
  ASSERT_TRUE(session.WaitForText("Duplicates...")) << session.Screen();
  for (int i = 0; i < 3; ++i)
    session.Send(K::kDown);
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitForText("Send the duplicates report")) << session.Screen();
  session.Send(report);
  session.Send(K::kEnter);
  // The status line counts records, not groups: the two copies make 2 records in the report.
  ASSERT_TRUE(session.WaitFor([&] { return StatusSays(session, "Duplicates: 2 records to"); }))
      << session.Screen();
  QuitAnsweringYes(session);

  // Two rows with the same file name, each with its own directory, prove the copies were stored as
  // separate records.
  EXPECT_EQ(Stored(), (std::vector<std::string>{"SAME.MOD=" + In("one", "SAME.MOD"),
                                                "SAME.MOD=" + In("two", "SAME.MOD")}));
  std::ifstream in(report, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string written = text.str();
  EXPECT_NE(written.find("  2 files\r\n"), std::string::npos) << written;
  // Each group in the report ends in a count line such as "  2 files"; the first and last " files"
  // being at the same position proves there is exactly one group.
  EXPECT_EQ(written.find(" files\r\n"), written.rfind(" files\r\n")) << "one group\n" << written;
  EXPECT_NE(written.find(In("one", "SAME.MOD")), std::string::npos) << written;
  EXPECT_NE(written.find(In("two", "SAME.MOD")), std::string::npos) << written;
}

TEST_F(CopiesAndMissingEndToEnd, AMovedFileKeepsItsRecordAndItsSource) {
  WriteModule(In("old", "GROOVE.MOD"), std::string("groove\0", 7), kMarch1994);
  PtySession session(Options({Directory("old")}));
  ASSERT_TRUE(session.WaitFor([&] { return StatusSays(session, "Imported 1 file: 1 added"); }))
      << session.Screen();
  // Source is the ninth field in tab order: typed over, then Update.
  for (int i = 0; i < 8; ++i)
    session.Send(K::kTab);
  session.Send("from a friend");
  ASSERT_TRUE(session.WaitForText("from a friend")) << session.Screen();
  // Ctrl+U saves the typed Source before the file moves, so the test can later see that the moved
  // record kept it.
  session.Send(K::Ctrl('U'));
  ASSERT_TRUE(session.WaitFor([&] { return StatusSays(session, "Updated GROOVE.MOD"); }))
      << session.Screen();

  // mv keeps the modification time.
  std::filesystem::create_directories(dir.path() / "new");
  // A rename within one directory tree leaves the file's bytes and modification time unchanged,
  // which is why the re-import under new/ should report it as moved.
  std::filesystem::rename(In("old", "GROOVE.MOD"), In("new", "GROOVE.MOD"));
  // The fifth entry of Data opens the IMPORT dialog; the directory typed next names where to look,
  // and Enter starts the import.
  DataEntry(session, 4, "IMPORT");
  session.Send(Directory("new"));
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitFor([&] { return StatusSays(session, "1 moved"); }))
      << session.Screen();
  EXPECT_NE(session.Row(kPathRow).find(In("new", "GROOVE.MOD")), std::string::npos)
      << session.Screen();
  QuitAnsweringYes(session);

  // A single row with the new path shows that the existing record's path was changed instead of a
  // second record being added; SeekPath then finds that record by its new path, with Source still
  // "from a friend".
  EXPECT_EQ(Stored(), std::vector<std::string>{"GROOVE.MOD=" + In("new", "GROOVE.MOD")});
  const auto table = OpenCatalogue(catalogue);
  ASSERT_TRUE(table->SeekPath(In("new", "GROOVE.MOD")));
  TrackRecord record;
  table->RetrieveRecord(record.Bytes());
  EXPECT_EQ(Trimmed(record.Source.View()), "from a friend");
}

TEST_F(CopiesAndMissingEndToEnd, RemoveMissingRecordsRemovesExactlyTheFilesThatAreGone) {
  for (const char* name : {"A.MOD", "B.MOD", "C.MOD", "D.MOD"}) {
    WriteModule(In("mods", name), std::string(name) + '\0', kMarch1994);
  }
  PtySession session(Options({Directory("mods")}));
  ASSERT_TRUE(session.WaitFor([&] { return StatusSays(session, "Imported 4 files: 4 added"); }))
      << session.Screen();
  // B and D are deleted only after the import, so their records stay in the catalogue but point at
  // nothing.
  std::filesystem::remove(In("mods", "B.MOD"));
  std::filesystem::remove(In("mods", "D.MOD"));
  // The record on show is D.MOD, the last imported: shown again, its row says the file is gone.
  session.Send(K::Ctrl('T'));
  session.Send(K::Ctrl('B'));
  ASSERT_TRUE(session.WaitFor([&] {
    return session.Row(kPathRow).find("missing: " + In("mods", "D.MOD")) != std::string::npos;
  })) << session.Screen();

  // The last entry of Data, after Details...
  DataEntry(session, 11, "Remove 2 records whose files are missing?");
  session.Send("y");
  ASSERT_TRUE(session.WaitFor([&] {
    return StatusSays(session, "Removed 2 records whose files are missing");
  })) << session.Screen();
  // The shown record, D.MOD, was among those removed, so the path row is left all blanks;
  // find_first_not_of(' ') returns npos.
  EXPECT_EQ(session.Row(kPathRow).find_first_not_of(' '), std::string::npos) << session.Screen();
  QuitAnsweringYes(session);

  // Only A and C remain, exactly the files still on disk, in file-name order.
  EXPECT_EQ(Stored(), (std::vector<std::string>{"A.MOD=" + In("mods", "A.MOD"),
                                                "C.MOD=" + In("mods", "C.MOD")}));
}

}  // namespace
}  // namespace trovane
