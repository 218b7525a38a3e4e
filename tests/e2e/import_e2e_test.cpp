// Imports as the user sees them on screen: what the form shows before and after, and what the
// records then hold.
#include <sys/stat.h>

#include <filesystem>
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

class ImportEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(modules); }

  PtySession::Options Options(std::vector<std::string> args = {}) const {
    PtySession::Options options;
    options.env["TROVANE_DB"] = catalogue;
    options.env["TZ"] = "UTC";
    options.args = std::move(args);
    return options;
  }
  std::string Module(std::string_view name) const { return (modules / name).string(); }

  // Data > Read Directory, the directory typed into the IMPORT box.
  static void ReadDirectory(PtySession& session, const std::string& directory) {
    session.Send(K::Alt('D'));
    ASSERT_TRUE(session.WaitForText("Read Directory")) << session.Screen();
    for (int i = 0; i < 4; ++i)
      session.Send(K::kDown);
    session.Send(K::kEnter);
    ASSERT_TRUE(session.WaitForText("IMPORT")) << session.Screen();
    session.Send(directory);
    session.Send(K::kEnter);
  }
  // Every record in file-name order, as name/title with trailing blanks cut.
  std::vector<std::string> Stored() const {
    const auto table = OpenCatalogue(catalogue);
    table->SetIndex("FileName");
    std::vector<std::string> rows;
    for (table->MoveFirst(); !table->AtEnd(); table->MoveNext()) {
      TrackRecord record;
      table->RetrieveRecord(record.Bytes());
      auto trimmed = [](std::string_view text) {
        return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
      };
      rows.push_back(trimmed(record.FileName.View()) + "/" + trimmed(record.TrackTitle.View()));
    }
    return rows;
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
  std::filesystem::path modules = dir.path() / "mods";
};

// On a first start every field held the record buffer's zero bytes, invisible on screen: a
// name typed there was stored with them, and the later import of that file asked nothing.
TEST_F(ImportEndToEnd, ANameTypedOnAFirstStartIsAskedAboutByALaterImport) {
  WriteModule(Module("alpha.mod"), std::string("Alpha\0", 6), kMarch1994);
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  session.Send("alpha.mod");
  ASSERT_TRUE(session.WaitForText("alpha.mod")) << session.Screen();
  session.Send(K::Ctrl('A'));
  ReadDirectory(session, modules.string());
  ASSERT_TRUE(session.WaitForText("alpha.mod is already in the database")) << session.Screen();
  session.Send("n");
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("is already"); }));
  QuitAnsweringYes(session);
  EXPECT_EQ(Stored(), std::vector<std::string>{"alpha.mod/"});
}

// A second import left by Cancel showed the first file's name beside the last added file's
// facts, and Ctrl+U then wrote them into the first file's record.
TEST_F(ImportEndToEnd, AnImportLeftByCancelShowsTheRecordItStoppedOnAndUpdateKeepsIt) {
  WriteModule(Module("area1-game2.mod"), std::string("first game\0", 11), kMarch1994);
  WriteModule(Module("area3-game.mod"), std::string("third game\0", 11), kMarch1994 + 3600);
  PtySession session(Options({modules.string()}));
  ASSERT_TRUE(session.WaitForText("first game")) << session.Screen();
  session.Send(K::Ctrl('B'));
  ASSERT_TRUE(session.WaitForText("third game")) << session.Screen();
  ReadDirectory(session, modules.string());
  ASSERT_TRUE(session.WaitForText("area1-game2.mod is already in the database"))
      << session.Screen();
  session.Send(K::kEscape);
  ASSERT_TRUE(session.WaitForText("Exit the Import Process?")) << session.Screen();
  session.Send("y");
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Exit the Import"); }));
  EXPECT_TRUE(session.ScreenHas("area1-game2.mod")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("first game")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("14:05:08")) << session.Screen();
  EXPECT_FALSE(session.ScreenHas("third game")) << session.Screen();

  session.Send(K::Ctrl('U'));
  QuitAnsweringYes(session);
  EXPECT_EQ(Stored(),
            (std::vector<std::string>{"area1-game2.mod/first game", "area3-game.mod/third game"}));
}

// A module file that has become a FIFO since the listing held open() for ever, with the
// catalogue's write lock, and the screen never answered again.
TEST_F(ImportEndToEnd, AModuleFileThatBecomesAFifoIsReportedAndTheImportGoesOn) {
  WriteModule(Module("X.MOD"), std::string("x\0", 2), kMarch1994);
  PtySession session(Options({modules.string()}));
  ASSERT_TRUE(session.WaitForText("X.MOD")) << session.Screen();
  WriteModule(Module("Y.MOD"), std::string("why\0", 4), kMarch1994);
  ReadDirectory(session, modules.string());
  ASSERT_TRUE(session.WaitForText("X.MOD is already in the database")) << session.Screen();
  std::filesystem::remove(Module("X.MOD"));
  ASSERT_EQ(mkfifo(Module("X.MOD").c_str(), 0644), 0);
  session.Send("y");
  ASSERT_TRUE(session.WaitForText("Path/File access error")) << session.Screen();
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitForText("why")) << "the import goes on with the next file\n"
                                          << session.Screen();
  QuitAnsweringYes(session);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"X.MOD/x", "Y.MOD/why"}));
}

// Data > Read Directory Tree, the entry above the last (Play) of the drop-down, walks the
// subdirectories too.
TEST_F(ImportEndToEnd, ReadDirectoryTreeImportsTheSubdirectoriesToo) {
  std::filesystem::create_directories(modules / "sub");
  WriteModule(Module("top.mod"), std::string("top tune\0", 9), kMarch1994);
  WriteModule((modules / "sub" / "inner.xm").string(), std::string("inner tune\0", 11), kMarch1994);
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  session.Send(K::Alt('D'));
  ASSERT_TRUE(session.WaitForText("Read Directory Tree")) << session.Screen();
  session.Send(K::kUp);  // from the first entry round to the last
  session.Send(K::kUp);
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitForText("IMPORT TREE")) << session.Screen();
  session.Send(modules.string());
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitForText("inner.xm")) << session.Screen();
  QuitAnsweringYes(session);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"inner.xm/inner tune", "top.mod/top tune"}));
}

}  // namespace
}  // namespace trovane
