// Imports of whole trees and of several paths in one run: Data > Read Directory Tree and the
// command line's paths, with and without -r.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/command_test.h"
#include "support/deep_directories.h"
#include "support/module_files.h"
#include "support/module_writer.h"

namespace trovane {
namespace {

class TreeImport : public CommandTest {
 protected:
  void SetUp() override { std::filesystem::create_directory(root); }
  std::string Path(const std::string& relative) const { return root + "/" + relative; }
  // A module whose title is `title`, so that Rows() says which file each record came from: a
  // MOD, which the module library knows by its content whatever its name says. A .txt file
  // holds the title alone.
  void File(const std::string& relative, const std::string& title) {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    if (relative.ends_with(".txt")) {
      WriteModule(Path(relative), title + '\0');
      return;
    }
    ModulePlan plan;
    plan.title = title;
    WriteModuleFile(Path(relative), plan);
  }
  // A small collection: module files of several formats at the top, in subdirectories, in a
  // hidden directory, and a link back to the top.
  void MakeTree() {
    File("top.xm", "top");
    File("MOD.amiga", "amiga");
    File("notes.txt", "not a module");
    File("sub/inner.s3m", "inner");
    File("sub/deeper/deep.it", "deep");
    File(".hidden/secret.mod", "hidden");
    std::filesystem::create_directory_symlink(root, Path("sub/loop"));
  }
  void ReadTree(const std::string& directory) {
    toolkit.AnswerInput("IMPORT TREE", directory);
    Click(ControlId::mnuDataReadDirectoryTree);
  }

  std::string root = dir.File("collection");
};

TEST_F(TreeImport, ReadDirectoryTreeImportsEveryModuleFileOfTheTree) {
  MakeTree();
  Start();
  ReadTree(root);
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "deep.it/deep inner.s3m/inner MOD.amiga/amiga top.xm/top");
  EXPECT_EQ(toolkit.boxes().front().title, "IMPORT TREE");
  EXPECT_EQ(toolkit.boxes().front().text, "");
  // The form shows the record the table stands on: the last one added, the deepest.
  EXPECT_EQ(ShownName(), "deep.it");
}

TEST_F(TreeImport, ReadDirectoryTakesTheTopLevelAloneAsBefore) {
  MakeTree();
  Start();
  toolkit.AnswerInput("IMPORT", root);
  Click(ControlId::mnuDataReadDirectory);
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "MOD.amiga/amiga top.xm/top");
}

TEST_F(TreeImport, AnEmptyAnswerOrAMissingDirectoryImportsNothing) {
  Start();
  ReadTree("");
  toolkit.AnswerMessage("Error", Answer::kOk, "Path not found\n" + Path("missing"));
  ReadTree(Path("missing"));
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Rows(), "");
}

// The questions come in the listing's order: a directory's files, then its subdirectories.
TEST_F(TreeImport, QuestionsComeInTheListingsOrder) {
  File("b.mod", "b");
  File("a/z.mod", "z");
  File("a/b/y.mod", "y");
  File("c/x.mod", "x");
  Fill({MakeRecord("b.mod", "by hand"), MakeRecord("x.mod", "by hand"),
        MakeRecord("y.mod", "by hand"), MakeRecord("z.mod", "by hand")});
  Start();
  for (const char* name : {"b.mod", "z.mod", "y.mod", "x.mod"}) {
    toolkit.AnswerMessage("Duplicate", Answer::kNo,
                          std::string(name) + " is already in the database - add it again?");
  }
  ReadTree(root);
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
}

TEST_F(TreeImport, AnUnreadableSubdirectoryIsReportedAndTheRestImported) {
  File("a/first.mod", "first");
  File("z/last.mod", "last");
  const DeepDirectories deep(Path("a"), 4200, "deep.mod");
  // The first directory of the chain whose path the system no longer takes.
  std::string unreadable = Path("a");
  while (unreadable.size() + 1 < 4096)
    unreadable += "/" + std::string(200, 'd');
  Start();
  toolkit.AnswerMessage("Error", Answer::kOk, "Bad file name\n" + unreadable);
  ReadTree(root);
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "first.mod/first last.mod/last");
}

TEST_F(TreeImport, ADirectoryWithoutReadPermissionIsReportedAndTheRestImported) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  File("locked/q.mod", "q");
  File("open/r.mod", "r");
  ASSERT_EQ(chmod(Path("locked").c_str(), 0), 0);
  Start();
  toolkit.AnswerMessage("Error", Answer::kOk, "Permission denied\n" + Path("locked"));
  ReadTree(root);
  chmod(Path("locked").c_str(), 0755);
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "r.mod/r");
}

TEST_F(TreeImport, TheCommandLinesDirectoriesAreWalkedWithDashR) {
  MakeTree();
  root = dir.File("elsewhere");
  File("other/one.mod", "one");
  File("other/more/two.mod", "two");
  File("single/alone.669", "alone");
  File("single/left.669", "left");
  app.start_paths = {dir.File("collection"), "", Path("single/alone.669"), Path("other")};
  app.start_trees = true;
  Start();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(),
            "alone.669/alone deep.it/deep inner.s3m/inner MOD.amiga/amiga one.mod/one top.xm/top "
            "two.mod/two");
  EXPECT_EQ(ShownName(), "alone.669") << "the first record in file-name order";
}

TEST_F(TreeImport, WithoutDashRTheCommandLinesDirectoriesGiveTheirOwnFilesOnly) {
  MakeTree();
  root = dir.File("elsewhere");
  File("other/one.mod", "one");
  File("other/more/two.mod", "two");
  app.start_paths = {dir.File("collection"), Path("other")};
  Start();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "MOD.amiga/amiga one.mod/one top.xm/top");
}

// One run: a path that cannot be listed is reported where it comes, and the paths after it
// are imported; a stop at a question leaves the rest alone.
TEST_F(TreeImport, SeveralPathsAreOneRunInTheOrderGiven) {
  File("first/a.mod", "a");
  File("second/a.mod", "second a");
  File("second/sub/b.mod", "b");
  File("third/c.mod", "c");
  app.start_paths = {Path("first"), Path("missing"), Path("second"), Path("third")};
  app.start_trees = true;
  toolkit.AnswerMessage("Error", Answer::kOk, "Path not found\n" + Path("missing"));
  toolkit.AnswerMessage("Duplicate", Answer::kCancel,
                        "a.mod is already in the database - add it again?");
  toolkit.AnswerMessage("Exit?", Answer::kYes);
  Start();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "a.mod/a");
}

TEST_F(TreeImport, ANameThatIsNoModuleFilesIsRefusedWhenNamedAlone) {
  File("notes.txt", "text");
  File("mod.tune", "amiga");
  File("song.MPTM", "mptm");
  app.start_paths = {Path("notes.txt"), Path("mod.tune"), Path("song.MPTM")};
  toolkit.AnswerMessage("Error", Answer::kOk, "Bad file name\n" + Path("notes.txt"));
  Start();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "mod.tune/amiga song.MPTM/mptm");
}

}  // namespace
}  // namespace trovane
