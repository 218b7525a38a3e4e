// Imports as the user sees them on screen: what the form shows before and after, and what the
// records then hold.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/track_record.h"
#include "e2e/session_steps.h"
#include "support/module_files.h"
#include "support/module_writer.h"
#include "support/module_set.h"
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
  // A second copy of the same files: the same names at other paths.
  const std::filesystem::path copy = dir.path() / "copy";
  std::filesystem::copy(modules, copy);
  ReadDirectory(session, copy.string());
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
// catalogue's write lock, and the screen never answered again. The files are read ahead of the
// questions, but never more than a small window ahead: the question about the first file holds
// the reading back, and the FIFO comes two hundred files later.
TEST_F(ImportEndToEnd, AModuleFileThatBecomesAFifoIsReportedAndTheImportGoesOn) {
  const std::filesystem::path first = dir.path() / "first";
  std::filesystem::create_directory(first);
  WriteModule((first / "A.MOD").string(), std::string("first a\0", 8), kMarch1994);
  PtySession session(Options({first.string()}));
  ASSERT_TRUE(session.WaitForText("first a")) << session.Screen();
  WriteModule(Module("A.MOD"), std::string("second a\0", 9), kMarch1994);
  for (int i = 0; i < 200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.MOD", i);
    WriteModule(Module(name), std::string("filler\0", 7), kMarch1994);
  }
  WriteModule(Module("X.MOD"), std::string("x\0", 2), kMarch1994);
  WriteModule(Module("Y.MOD"), std::string("why\0", 4), kMarch1994);
  ReadDirectory(session, modules.string());
  ASSERT_TRUE(session.WaitForText("A.MOD is already in the database")) << session.Screen();
  std::filesystem::remove(Module("X.MOD"));
  ASSERT_EQ(mkfifo(Module("X.MOD").c_str(), 0644), 0);
  session.Send("y");
  ASSERT_TRUE(session.WaitForText("Path/File access error")) << session.Screen();
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitForText("why")) << "the import goes on with the next file\n"
                                          << session.Screen();
  QuitAnsweringYes(session);
  const std::vector<std::string> stored = Stored();
  ASSERT_EQ(stored.size(), 203u);
  EXPECT_EQ(std::vector<std::string>(stored.begin(), stored.begin() + 2),
            (std::vector<std::string>{"A.MOD/first a", "A.MOD/second a"}));
  EXPECT_EQ(stored.back(), "Y.MOD/why");
}

// A long import shows how far it has got on the last row, Escape asks whether to stop, Yes
// stops it keeping what was added, and the result stays on the last row until the next key.
TEST_F(ImportEndToEnd, TheStatusLineShowsProgressAndResultAndEscapeStopsTheImport) {
  const std::filesystem::path first = dir.path() / "first";
  WriteModuleSet(first, "A", 1, "first ");
  PtySession session(Options({first.string()}));
  ASSERT_TRUE(session.WaitFor([&] {
    return session.Row(24).find("Imported 1 file: 1 added, 0 updated, 0 skipped, 0 not read") !=
           std::string::npos;
  })) << session.Screen();

  // Enough files that the import is still running when the key arrives, however fast the
  // machine; the question about the first holds it until the screen is checked.
  constexpr int kFiles = 30000;
  WriteModuleSet(modules, "A", 1, "second ");
  WriteModuleSet(modules, "M", kFiles);
  ReadDirectory(session, modules.string());
  ASSERT_TRUE(session.WaitForText("A00000.MOD is already in the database")) << session.Screen();
  // Escape typed right behind the answer: the box takes the answer, the import the Escape.
  session.Send("y");
  session.Send(K::kEscape);
  ASSERT_TRUE(session.WaitForText("Stop the import?")) << session.Screen();
  // The progress line stands below the question.
  EXPECT_NE(session.Row(24).find("Importing "), std::string::npos) << session.Screen();
  EXPECT_NE(session.Row(24).find(" of 30,001"), std::string::npos) << session.Screen();
  session.Send("y");
  ASSERT_TRUE(session.WaitFor([&] {
    return session.Row(24).find("Import stopped after ") != std::string::npos;
  })) << session.Screen();
  EXPECT_NE(session.Row(24).find(" of 30,001 files: "), std::string::npos) << session.Screen();
  QuitAnsweringYes(session);
  const std::size_t stored = Stored().size();
  EXPECT_GE(stored, 2u);
  EXPECT_LT(stored, static_cast<std::size_t>(kFiles) + 2) << "the import went on to its end";
}

// A tree of long names sharing their first 15 characters imports with no question; imported
// again it asks nothing and says every file was skipped. The path of the record on show stands
// below the form.
TEST_F(ImportEndToEnd, ATreeOfLongNamesImportsWithoutQuestionsAndASecondImportSkipsIt) {
  int disc = 0;
  for (const char* sub : {"", "disc one/", "disc two/"}) {
    std::filesystem::create_directories(modules / sub);
    ++disc;
    for (int i = 0; i < 5; ++i) {
      const std::string name = std::string(sub) + "trance_groove_1_disc" + std::to_string(disc) +
                               "_take" + std::to_string(i) + ".mod";
      WriteModule(Module(name), "disc " + std::to_string(disc) + " take " + std::to_string(i) + '\0',
                  kMarch1994);
    }
  }
  PtySession session(Options({"-r", modules.string()}));
  ASSERT_TRUE(session.WaitFor([&] {
    return session.Row(24).find("Imported 15 files: 15 added, 0 updated, 0 skipped, 0 not read") !=
           std::string::npos;
  })) << session.Screen();
  // The first record in file-name order; its path on row 23.
  EXPECT_NE(session.Row(23).find(modules.string() + "/"), std::string::npos) << session.Screen();
  EXPECT_NE(session.Row(23).find("trance_groove_1_disc1_take0.mod"), std::string::npos)
      << session.Screen();

  session.Send(K::Alt('D'));
  ASSERT_TRUE(session.WaitForText("Read Directory Tree")) << session.Screen();
  session.Send(K::kUp);
  session.Send(K::kUp);
  session.Send(K::kUp);
  session.Send(K::kUp);  // past Remove Missing Records, the last, Details and Play
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitForText("IMPORT TREE")) << session.Screen();
  session.Send(modules.string());
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitFor([&] {
    return session.Row(24).find("Imported 15 files: 0 added, 0 updated, 15 skipped, 0 not read") !=
           std::string::npos;
  })) << session.Screen();
  EXPECT_FALSE(session.ScreenHas("is already")) << session.Screen();
  QuitAnsweringYes(session);
  EXPECT_EQ(Stored().size(), 15u);
}

// Data > Read Directory Tree, the entry above Play in the drop-down, walks the subdirectories
// too.
TEST_F(ImportEndToEnd, ReadDirectoryTreeImportsTheSubdirectoriesToo) {
  std::filesystem::create_directories(modules / "sub");
  WriteModule(Module("top.mod"), std::string("top tune\0", 9), kMarch1994);
  // A real module: a file named .xm that no format knows is no module at all.
  ModulePlan inner;
  inner.title = "inner tune";
  WriteModuleFile((modules / "sub" / "inner.xm").string(), inner);
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  session.Send(K::Alt('D'));
  ASSERT_TRUE(session.WaitForText("Read Directory Tree")) << session.Screen();
  session.Send(K::kUp);  // from the first entry round to the last (Remove Missing Records)
  session.Send(K::kUp);  // Details
  session.Send(K::kUp);  // Play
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
