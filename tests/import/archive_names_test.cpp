// Which names are archives' the import looks inside, and how a member's name becomes its key.
#include "import/archive_names.h"

#include <gtest/gtest.h>

namespace trovane {
namespace {

TEST(ArchiveNames, ArchivesAreKnownByTheirEndingInAnyLetterCase) {
  const struct {
    const char* name;
    bool archive;
  } cases[] = {
      {"pack.zip", true},   {"PACK.ZIP", true}, {"a.lha", true},    {"a.LzH", true},
      {"a.7z", true},       {"a.tar", true},    {"a.tar.gz", true}, {"a.TGZ", true},
      {"a.tar.bz2", true},  {"a.tar.xz", true}, {"a.rar", true},    {".zip", false},
      {"song.mod", false},  {"a.gz", false},    {"a.bz2", false},   {"zip", false},
      {"a.zip.mod", false}, {"a.xz", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsArchiveName(c.name), c.archive) << c.name;
}

// A member's key never names a place outside a directory: an absolute name or one that climbs
// keeps only its last name.
TEST(ArchiveNames, AMemberThatIsAbsoluteOrClimbsIsKeyedByItsNameAlone) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"dir/song.mod", "dir/song.mod"},
      {"song.mod", "song.mod"},
      {"a..b/x..y.mod", "a..b/x..y.mod"},
      {"../../evil.mod", "evil.mod"},
      {"/etc/evil.mod", "evil.mod"},
      {"dir/../../evil.mod", "evil.mod"},
      {"T/..", "T"},
      {"../", "unnamed"},
      {"/", "unnamed"},
      {"..", "unnamed"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MemberKey(c.path), c.key) << c.path;
}

}  // namespace
}  // namespace trovane
