/*
 * Tests how LocateCatalogue picks the catalogue's path and how MakeCatalogueDirectory prepares it.
 * The cases follow this order: a non-empty TROVANE_DB as given, then an existing TROVANE.DBZ
 * beside the program, then an absolute XDG_DATA_HOME or a non-empty HOME, then the place beside
 * the program even when no file is there. The current directory is used only when the program's
 * directory is unknown. Locating only reads; MakeCatalogueDirectory is a separate step that makes
 * missing data-home directories with mode 0700 and raises a catalogue error naming any directory
 * it cannot make.
 */
#include "catalogue/catalogue_path.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "errors.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using Source = CatalogueLocation::Source;

class CatalogueLocationTest : public ::testing::Test {
 protected:
  // Both directories must exist first: the beside-program file is written into program, and
  // LookingMakesNothing asks whether program is empty.
  CatalogueLocationTest() {
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(home);
  }
  // An empty file is enough, since only its existence is tested.
  void PutCatalogueBesideTheProgram() const { std::ofstream(program / "TROVANE.DBZ") << ""; }

  // Declared before program and home, since members initialize in declaration order and both paths
  // are built from dir.path().
  TempDir dir;
  std::filesystem::path program = dir.path() / "bin";
  std::filesystem::path home = dir.path() / "home";
};

TEST_F(CatalogueLocationTest, FollowsTheRuleInItsOrder) {
  const std::string besides = (program / "TROVANE.DBZ").string();
  const std::string in_home = (home / ".local/share/trovane/TROVANE.DBZ").string();
  const std::string data = (dir.path() / "data").string();
  // A null pointer stands for an unset variable and "" for one set to empty; the cases expect both
  // to be treated alike.
  const struct {
    const char* what;
    const char* trovane_db;
    const char* xdg_data_home;
    const char* home;
    bool beside_exists;
    std::string path;
    Source source;
  } cases[] = {
      {"TROVANE_DB first", "/else/CAT.DBZ", data.c_str(), home.c_str(), true, "/else/CAT.DBZ",
       Source::kEnvironment},
      {"a relative TROVANE_DB as it stands", "cat.dbz", nullptr, home.c_str(), false, "cat.dbz",
       Source::kEnvironment},
      {"an empty TROVANE_DB is unset", "", nullptr, home.c_str(), true, besides,
       Source::kBesideProgram},
      {"a portable install", nullptr, data.c_str(), home.c_str(), true, besides,
       Source::kBesideProgram},
      {"XDG_DATA_HOME", nullptr, data.c_str(), home.c_str(), false, data + "/trovane/TROVANE.DBZ",
       Source::kDataHome},
      {"HOME", nullptr, nullptr, home.c_str(), false, in_home, Source::kDataHome},
      {"an empty XDG_DATA_HOME is unset", nullptr, "", home.c_str(), false, in_home,
       Source::kDataHome},
      {"a relative XDG_DATA_HOME is unset", nullptr, "data", home.c_str(), false, in_home,
       Source::kDataHome},
      {"neither XDG_DATA_HOME nor HOME", nullptr, nullptr, nullptr, false, besides,
       Source::kBesideProgram},
      {"an empty HOME is unset", "", "", "", false, besides, Source::kBesideProgram},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first so that a file made for one case cannot make the next case find a portable
    // install.
    std::filesystem::remove(program / "TROVANE.DBZ");
    if (c.beside_exists) PutCatalogueBesideTheProgram();
    const CatalogueLocation location =
        LocateCatalogue({c.trovane_db, c.xdg_data_home, c.home, program.string()});
    EXPECT_EQ(location.path, c.path);
    EXPECT_EQ(location.source, c.source);
  }
}

// With an empty program directory, the bare name in the current directory is what remains, yet a
// HOME still takes precedence over it.
TEST_F(CatalogueLocationTest, WithoutTheProgramsDirectoryTheCurrentOneIsTheLastResort) {
  EXPECT_EQ(LocateCatalogue({nullptr, nullptr, nullptr, ""}).path, "TROVANE.DBZ");
  EXPECT_EQ(LocateCatalogue({nullptr, nullptr, nullptr, ""}).source, Source::kCurrentDirectory);
  EXPECT_EQ(LocateCatalogue({nullptr, nullptr, home.c_str(), ""}).source, Source::kDataHome);
}

// Locating a data-home path creates neither its directories nor any file beside the program.
TEST_F(CatalogueLocationTest, LookingMakesNothing) {
  LocateCatalogue({nullptr, nullptr, home.c_str(), program.string()});
  EXPECT_FALSE(std::filesystem::exists(home / ".local"));
  EXPECT_TRUE(std::filesystem::is_empty(program));
}

TEST_F(CatalogueLocationTest, TheDataDirectoryIsMadeForItsOwnerAlone) {
  const CatalogueLocation location =
      LocateCatalogue({nullptr, nullptr, home.c_str(), program.string()});
  MakeCatalogueDirectory(location);
  MakeCatalogueDirectory(location);  // a second time finds it there
  for (const auto& made : {home / ".local", home / ".local/share", home / ".local/share/trovane"}) {
    SCOPED_TRACE(made.string());
    struct stat st {};
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Masking with 0777 drops the file type bits, leaving only permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700U);
  }
  EXPECT_FALSE(std::filesystem::exists(location.path)) << "the catalogue is made by its opening";
}

// A directory already present is not chmodded, so its 0750 survives the call.
TEST_F(CatalogueLocationTest, AnExistingDataDirectoryKeepsItsMode) {
  std::filesystem::create_directories(home / ".local/share/trovane");
  chmod((home / ".local/share/trovane").c_str(), 0750);
  MakeCatalogueDirectory(LocateCatalogue({nullptr, nullptr, home.c_str(), program.string()}));
  struct stat st {};
  ASSERT_EQ(stat((home / ".local/share/trovane").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750U);
}

// Only a data-home location gets directories made; a TROVANE_DB or beside-program path is left
// alone, so its missing parent stays missing.
TEST_F(CatalogueLocationTest, OtherLocationsAreLeftAlone) {
  const std::string elsewhere = (dir.path() / "missing/CAT.DBZ").string();
  MakeCatalogueDirectory({elsewhere, Source::kEnvironment});
  MakeCatalogueDirectory({(dir.path() / "missing/TROVANE.DBZ").string(), Source::kBesideProgram});
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

// A regular file where XDG_DATA_HOME points makes the trovane subdirectory impossible to create;
// the error names that directory, not the catalogue file.
TEST_F(CatalogueLocationTest, ADataDirectoryThatCannotBeMadeIsAnErrorNamingIt) {
  std::ofstream(dir.path() / "file") << "in the way";
  const std::string data = (dir.path() / "file").string();
  try {
    MakeCatalogueDirectory(LocateCatalogue({nullptr, data.c_str(), nullptr, program.string()}));
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kCatalogue);
    EXPECT_STREQ(error.what(), "Path not found");
    EXPECT_EQ(error.path(), data + "/trovane");
  }
}

}  // namespace
}  // namespace trovane
