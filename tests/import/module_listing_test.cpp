/*
 * Tests for listing module files: ModuleNameRule judges a name by its extension or a leading
 * "mod.", NormalisedAbsolutePath resolves "." and ".." as plain text against a current directory,
 * and ListModuleFiles walks one directory or a whole tree into a ModuleListing. A listing gathers
 * the paths found, an Error for each subdirectory it could not read, and a stopped flag, and
 * several calls may add to one listing in turn. The Listing fixture builds entries under a
 * temporary root, lists them with a default rule and compares paths with the root prefix removed.
 * A progress callback returning false stops the walk.
 */
#include "import/module_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/deep_directories.h"
#include "support/module_files.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// As the cases show, ".mod" and a leading "mod." match in any case even though "mod" is not in the
// list, "mod." and "modsong" do not, "a.s3m" fails because s3m is not listed here, and a trailing
// blank spoils an extension.
TEST(ModuleNameRule, TakesTheLibrarysExtensionsAndAmigaNamesInAnyCase) {
  const ModuleNameRule rule({"XM", "it", "mptm"});
  struct Case {
    const char* name;
    bool module;
  } cases[] = {
      {"song.xm", true},      {"SONG.XM", true}, {"a.It", true},      {"b.mptm", true},
      {"old.mod", true},      {"OLD.MOD", true}, {"MOD.intro", true}, {"mod.x", true},
      {"Mod.Song.txt", true}, {"mod.", false},   {"modsong", false},  {"a.xmx", false},
      {"xm", false},          {"a.", false},     {"a.xm.txt", false}, {"notes.txt", false},
      {"s3m.song", false},    {"a.s3m", false},  {"", false},         {"a.mod ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rule.Matches(c.name), c.module) << c.name;
  }
}

// With no list given the rule still takes every common tracker extension and a leading "mod.",
// while text, audio and archive names stay out.
TEST(ModuleNameRule, AsksTheModuleLibraryForTheCommonFormats) {
  const ModuleNameRule rule;
  for (const char* name : {"a.mod", "a.xm", "a.S3M", "a.it", "a.mptm", "a.mtm", "a.669", "a.MED",
                           "a.okt", "mod.amiga"}) {
    EXPECT_TRUE(rule.Matches(name)) << name;
  }
  for (const char* name : {"a.txt", "a.wav", "a.mp3", "a.zip", "a.tar"}) {
    EXPECT_FALSE(rule.Matches(name)) << name;
  }
}

// Each case is path, current directory and expected result: ".." never climbs above "/", an empty
// path or "." yields the current directory without its trailing slash, "no-such-link/.." collapses
// although nothing exists, "..b" and "..." are ordinary names, and non-UTF-8 bytes pass through
// unchanged.
TEST(NormalisedAbsolutePath, MakesThePathAbsoluteAndDropsDotsWithoutLookingAtTheDisk) {
  struct Case {
    std::string path, current, normalised;
  } cases[] = {
      {"a/./b/../c", "/cwd", "/cwd/a/c"},
      {"/x//y/", "/cwd", "/x/y"},
      {"..", "/cwd", "/"},
      {"../../../..", "/home/me", "/"},
      {"/../a", "/cwd", "/a"},
      {"", "/home/me", "/home/me"},
      {".", "/home/me/", "/home/me"},
      {"./", "/", "/"},
      {"/", "/cwd", "/"},
      {"a/..b/.../.c", "/c", "/c/a/..b/.../.c"},
      {"../x", "/home/me/./mods/", "/home/me/x"},
      {"songs with blanks /x.mod", "/cwd", "/cwd/songs with blanks /x.mod"},
      {"\xff\xfe/\xc3\xa9.mod", "/c", "/c/\xff\xfe/\xc3\xa9.mod"},
      {"no-such-link/../x", "/cwd", "/cwd/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalisedAbsolutePath(c.path, c.current), c.normalised)
        << c.path << " in " << c.current;
  }
}

// With one argument the process's own working directory is used, so the expectation is read from
// std::filesystem rather than fixed.
TEST(NormalisedAbsolutePath, ARelativePathIsTakenFromTheCurrentDirectory) {
  const std::string current = std::filesystem::current_path().string();
  EXPECT_EQ(NormalisedAbsolutePath("a/../b.mod"), current + "/b.mod");
  EXPECT_EQ(NormalisedAbsolutePath("/a/../b.mod"), "/b.mod");
}

class Listing : public ::testing::Test {
 protected:
  std::string Path(const std::string& relative) const { return root + "/" + relative; }
  void File(const std::string& relative) { WriteModule(Path(relative), std::string("t\0", 2)); }
  void Directory(const std::string& relative) {
    std::filesystem::create_directories(Path(relative));
  }
  // Every listed path below the root, without the root's own part.
  std::vector<std::string> Relative(const ModuleListing& listing) const {
    std::vector<std::string> paths;
    for (const std::string& path : listing.paths) {
      // rfind with position 0 returns 0 only when the path begins with the root plus "/", so a
      // path outside the root fails here before substr removes root.size() + 1 characters.
      EXPECT_EQ(path.rfind(root + "/", 0), 0U) << path;
      paths.push_back(path.substr(root.size() + 1));
    }
    return paths;
  }
  ModuleListing List(ListingDepth depth, const std::string& directory = {}) {
    ModuleListing listing;
    EXPECT_TRUE(ListModuleFiles(directory.empty() ? root : directory, depth, rule, listing));
    return listing;
  }

  TempDir dir;
  // Only a name inside the temporary directory; tests that need it on disk create it with
  // Directory("").
  std::string root = dir.File("root");
  ModuleNameRule rule;
};

// One tree with every kind of entry the walk meets.
TEST_F(Listing, ATreeGivesEachDirectorysFilesInByteOrderThenItsSubdirectoriesWhole) {
  Directory("");
  for (const char* name :
       {"b.xm", "A.S3M", "c.it", "d.mptm", "MOD.intro", "mod.x", "Zebra.mod", "a.mod", "B.mod",
        "\xc3\xa9.mod", "\xff.mod", "notes.txt", ".hidden.mod", "x.mod.txt"}) {
    File(name);
  }
  // The FIFO, the dangling link and the hidden entries are all absent from both expected listings,
  // while link.xm, which points at a regular file, is listed.
  ASSERT_EQ(mkfifo(Path("fifo.mod").c_str(), 0644), 0);
  std::filesystem::create_symlink("b.xm", Path("link.xm"));
  std::filesystem::create_symlink("missing.mod", Path("dangling.mod"));
  Directory(".hiddendir");
  File(".hiddendir/x.mod");
  Directory("sub1/deeper");
  File("sub1/z.mod");
  File("sub1/deeper/y.mod");
  // Links back up the tree, by any name: a walk that followed them would never end.
  std::filesystem::create_directory_symlink("..", Path("sub1/loop"));
  std::filesystem::create_directory_symlink(root, Path("sub1/deeper/loop.mod"));
  Directory("Sub0");
  File("Sub0/k.mod");
  Directory("empty");
  Directory("x.mod");  // a directory with a module's name is walked, not listed

  // Byte order puts upper case before lower case, and "\xc3\xa9" and "\xff" after all ASCII names;
  // notes.txt and x.mod.txt fail the rule.
  EXPECT_THAT(Relative(List(ListingDepth::kDirectory)),
              ElementsAre("A.S3M", "B.mod", "MOD.intro", "Zebra.mod", "a.mod", "b.xm", "c.it",
                          "d.mptm", "link.xm", "mod.x", "\xc3\xa9.mod", "\xff.mod"));
  // The root's files come first, then each subdirectory whole in byte order ("Sub0" before
  // "sub1"), and inside sub1 its own z.mod precedes deeper/y.mod; the looping directory links,
  // "empty" and the directory named x.mod add nothing.
  const ModuleListing tree = List(ListingDepth::kTree);
  EXPECT_THAT(Relative(tree),
              ElementsAre("A.S3M", "B.mod", "MOD.intro", "Zebra.mod", "a.mod", "b.xm", "c.it",
                          "d.mptm", "link.xm", "mod.x", "\xc3\xa9.mod", "\xff.mod", "Sub0/k.mod",
                          "sub1/z.mod", "sub1/deeper/y.mod"));
  EXPECT_TRUE(tree.unreadable.empty());
  EXPECT_FALSE(tree.stopped);
}

TEST_F(Listing, TheDirectoryNamedMayBeALinkAndMayEndInASlash) {
  Directory("sub");
  File("sub/a.mod");
  std::filesystem::create_directory_symlink(root, dir.File("link"));
  // The listed path keeps the link as given, minus the trailing slash, instead of the root it
  // points at.
  const ModuleListing listing = List(ListingDepth::kTree, dir.File("link") + "/");
  EXPECT_THAT(listing.paths, ElementsAre(dir.File("link") + "/sub/a.mod"));
}

TEST_F(Listing, SeveralDirectoriesMakeOneListingInTheOrderGiven) {
  Directory("one");
  Directory("two");
  File("one/b.mod");
  File("two/a.mod");
  ModuleListing listing;
  // The second call appends to the same listing, so entries follow the order of calls, not of
  // names.
  ASSERT_TRUE(ListModuleFiles(Path("two"), ListingDepth::kDirectory, rule, listing));
  ASSERT_TRUE(ListModuleFiles(Path("one"), ListingDepth::kTree, rule, listing));
  EXPECT_THAT(Relative(listing), ElementsAre("two/a.mod", "one/b.mod"));
  EXPECT_EQ(FileNameOf(listing.paths[0]), "a.mod");
}

TEST_F(Listing, ADirectoryNamedThatCannotBeReadThrowsWithItsPath) {
  Directory("");
  File("file.mod");
  // A missing directory, a regular file and a path below a missing directory all throw
  // kPathNotFound carrying the path exactly as passed.
  for (const std::string& path : {Path("missing"), Path("file.mod"), Path("missing/deeper")}) {
    ModuleListing listing;
    try {
      ListModuleFiles(path, ListingDepth::kTree, rule, listing);
      ADD_FAILURE() << path;
    } catch (const Error& error) {
      EXPECT_EQ(error.code(), ErrorCode::kPathNotFound) << path;
      EXPECT_EQ(error.path(), path) << "an error never names a path with a '/' at its end";
    }
  }
}

// A path longer than the system takes cannot be opened by anyone, root included.
TEST_F(Listing, ASubdirectoryThatCannotBeReadIsNotedAndTheWalkGoesOn) {
  Directory("a");
  Directory("z");
  File("a/first.mod");
  File("z/last.mod");
  const DeepDirectories deep(Path("a"), 4200, "deep.mod");
  const ModuleListing listing = List(ListingDepth::kTree);
  EXPECT_THAT(Relative(listing), ElementsAre("a/first.mod", "z/last.mod"));
  ASSERT_EQ(listing.unreadable.size(), 1U);
  const Error& error = listing.unreadable.front();
  EXPECT_EQ(error.code(), ErrorCode::kBadFileName);
  EXPECT_EQ(error.kind(), ErrorKind::kFile);
  ASSERT_FALSE(error.path().empty());
  EXPECT_NE(error.path().back(), '/');
  EXPECT_GE(error.path().size(), 4096U);
  // Appending "/" to the deepest path makes this prefix test succeed only when the error names a
  // whole directory of the chain, never a cut component.
  EXPECT_EQ((deep.deepest() + "/").rfind(error.path(), 0), 0U) << "not a directory of the chain";
}

TEST_F(Listing, AnUnreadableSubdirectoryIsNotedWithPermissionDenied) {
  // Root ignores the permission bits, so the locked directory would be read.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  Directory("locked");
  Directory("open");
  File("locked/q.mod");
  File("open/r.mod");
  ASSERT_EQ(chmod(Path("locked").c_str(), 0), 0);
  const ModuleListing listing = List(ListingDepth::kTree);
  // Permissions are restored before any expectation can fail, so the temporary tree can still be
  // removed.
  chmod(Path("locked").c_str(), 0755);
  EXPECT_THAT(Relative(listing), ElementsAre("open/r.mod"));
  ASSERT_EQ(listing.unreadable.size(), 1U);
  EXPECT_EQ(listing.unreadable.front().code(), ErrorCode::kPermissionDenied);
  EXPECT_EQ(listing.unreadable.front().path(), Path("locked"));
}

TEST_F(Listing, ProgressIsToldEveryHundredFilesOrSoAndCanStopTheListing) {
  Directory("a");
  Directory("b");
  for (int i = 0; i < 150; ++i) {
    File("a/" + std::to_string(1000 + i) + ".mod");
    File("b/" + std::to_string(1000 + i) + ".mod");
  }
  std::vector<std::size_t> told;
  ModuleListing listing;
  ASSERT_TRUE(ListModuleFiles(root, ListingDepth::kTree, rule, listing, [&](std::size_t files) {
    told.push_back(files);
    return true;
  }));
  EXPECT_EQ(listing.paths.size(), 300U);
  ASSERT_FALSE(told.empty());
  for (std::size_t i = 0; i < told.size(); ++i) {
    // Each report must be at least 100 files past the previous one; for the first, past zero.
    EXPECT_GE(told[i], (i == 0 ? 0 : told[i - 1]) + 100) << "told too often";
  }

  ModuleListing stopped;
  // A callback that answers false at its first report makes the call return false and set stopped,
  // leaving exactly the first 100 paths of the full walk.
  EXPECT_FALSE(
      ListModuleFiles(root, ListingDepth::kTree, rule, stopped, [](std::size_t) { return false; }));
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.paths.size(), 100U);
  EXPECT_THAT(stopped.paths, ElementsAreArray(listing.paths.begin(), listing.paths.begin() + 100));
}

}  // namespace
}  // namespace trovane
