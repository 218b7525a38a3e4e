/*
 * Drives the program through a pseudo-terminal with keystrokes and reads the screen back. One test
 * types a record field by field, adds it, is refused the same record twice, clears the form, adds
 * a second record, searches, and steps between the two. Another imports a directory named on the
 * command line, and a third writes the file list through the Reports menu to a file whose bytes
 * are compared exactly. Each test gets its own temporary catalogue through TROVANE_DB, and TZ=UTC
 * so that file times print the same on every machine.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/module_files.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

class EndToEnd : public ::testing::Test {
 protected:
  PtySession::Options Options() const {
    PtySession::Options options;
    options.env["TROVANE_DB"] = catalogue;
    options.env["TZ"] = "UTC";
    return options;
  }
  // Types one value into each field in tab order, starting at the focused one.
  static void TypeFields(PtySession& session, std::initializer_list<const char*> values) {
    // Tab is sent between values but not before the first, so the first value lands in the field
    // that already has focus.
    bool first = true;
    for (const char* value : values) {
      if (!first) session.Send(K::kTab);
      first = false;
      session.Send(value);
    }
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
};

TEST_F(EndToEnd, TypeAddCountRefuseADuplicateSearchAndWalk) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  // Eleven values, one for each field in tab order, from the file name through to quality.
  TypeFields(session, {"SONG.MOD", "1234", "05-17-1993", "14:05:08", "my tune", "12", "3:45", "31",
                       "Amiga", "fast", "7"});
  ASSERT_TRUE(session.WaitForText("Amiga"));
  // Adds the record, then asks for the record count, which must read 1.
  session.Send(K::Ctrl('A'));
  session.Send(K::Ctrl('R'));
  ASSERT_TRUE(session.WaitForText("1 Records Total")) << session.Screen();
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Records Total"); }));

  // Adding the same record a second time is refused by the unique index; once the message is
  // dismissed, the form still shows the record, with 1234 as its size.
  session.Send(K::Ctrl('A'));
  ASSERT_TRUE(session.WaitForText("Duplicate value for unique index")) << session.Screen();
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitFor([&] {
    return !session.ScreenHas("Duplicate value") && session.ScreenHas("1234 ");
  })) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("SONG.MOD"));
  EXPECT_TRUE(session.ScreenHas("my tune"));

  session.Send(K::Ctrl('C'));
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("SONG.MOD"); }));
  // Clear leaves the focus on the quality field: back to the first field.
  for (int i = 0; i < 10; ++i)
    session.Send(K::kBackTab);
  TypeFields(session, {"TUNE.MOD", "99"});
  session.Send(K::Ctrl('A'));
  ASSERT_TRUE(session.WaitForText("TUNE.MOD"));

  session.Send(K::Alt('S'));
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitForText("Search for what file name?")) << session.Screen();
  // The search is typed in lower case yet finds SONG.MOD, whose other fields, such as Amiga, are
  // shown again.
  session.Send("song");
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitForText("Amiga")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("SONG.MOD"));

  session.Send(K::Alt('N'));
  // Next and previous step between the two stored records, so each must appear in turn.
  ASSERT_TRUE(session.WaitForText("TUNE.MOD")) << session.Screen();
  session.Send(K::Alt('P'));
  ASSERT_TRUE(session.WaitForText("SONG.MOD")) << session.Screen();

  session.Send(K::Alt('Q'));
  ASSERT_TRUE(session.WaitForText("Quit?"));
  session.Send("Y");
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST_F(EndToEnd, ADirectoryOnTheCommandLineIsImportedAndTheFirstRecordShown) {
  const auto modules = dir.path() / "mods";
  std::filesystem::create_directory(modules);
  // ZED.MOD is written first, yet ALPHA.MOD is the record shown, so which record comes first does
  // not follow the order the files were written.
  WriteModule((modules / "ZED.MOD").string(), std::string("last\0", 5), 763049109);
  WriteModule((modules / "ALPHA.MOD").string(), std::string("first tune\0", 11), 763049109);
  auto options = Options();
  options.args = {modules.string()};
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("ALPHA.MOD")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("first tune"));
  EXPECT_TRUE(session.ScreenHas("03-07-1994"));
  EXPECT_TRUE(session.ScreenHas("14:05:08"));
  session.Send(K::Ctrl('R'));
  ASSERT_TRUE(session.WaitForText("2 Records Total")) << session.Screen();
}

TEST_F(EndToEnd, TheFileListIsWrittenToAFileThroughTheMenus) {
  const auto modules = dir.path() / "mods";
  std::filesystem::create_directory(modules);
  WriteModule((modules / "SONG.MOD").string(), std::string("my tune\0", 8), 737647508);
  auto options = Options();
  options.args = {modules.string()};
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("SONG.MOD")) << session.Screen();

  const std::string out = dir.File("list.txt");
  session.Send(K::Alt('R'));
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitForText("Send the File List Where?")) << session.Screen();
  session.Send(out);  // replaces the selected default, PRN
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Send the File List"); }));
  ASSERT_TRUE(session.WaitFor([&] { return std::filesystem::exists(out); }));

  std::string bytes;
  // The file can exist before the program has finished writing it, so it is read again until it
  // holds at least 3 * 73 bytes, enough for the header, the rule line and the one record.
  session.WaitFor([&] {
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return bytes.size() >= 3 * 73;
  });
  // Each line ends in CR LF; the size is padded on the left and the title on the right, both to
  // fixed widths.
  EXPECT_EQ(bytes,
            "File Name     File Size  File Date  File Time  Track Title            Q\r\n"
            "------------  ---------- ---------- ---------  --------------------  --\r\n"
            "SONG.MOD" +
                std::string(15, ' ') + "8 05-17-1993 14:05:08   my tune" + std::string(13, ' ') +
                "    \r\n");
}

}  // namespace
}  // namespace trovane
