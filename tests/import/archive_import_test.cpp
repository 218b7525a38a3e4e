// Modules inside archives: read from zip, 7z, tar (plain and compressed) and lha archives met by
// an import, catalogued by archive and member, and left unopened on a re-scan while unchanged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "import/content_hash.h"
#include "import/directory_import.h"
#include "import/module_listing.h"
#include "support/archive_writer.h"
#include "support/command_test.h"
#include "support/module_files.h"
#include "support/module_writer.h"

namespace trovane {
namespace {

// 1994-03-07 14:05:08 UTC: even seconds, as a record keeps them.
constexpr std::time_t kMarch1994 = 763049108;

std::string Trimmed(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

std::vector<std::uint8_t> Xm(const std::string& title, int patterns = 2) {
  ModulePlan plan;
  plan.format = ModuleFormat::kXm;
  plan.title = title;
  plan.instruments = 2;
  plan.patterns = patterns;
  plan.orders = patterns;
  return WriteModuleBytes(plan);
}

ContentHashBytes HashOf(const std::vector<std::uint8_t>& bytes) {
  return HashBytes(std::as_bytes(std::span(bytes))).bytes;
}

class ArchiveImport : public CommandTest {
 protected:
  void SetUp() override {
    UseTimeZone("UTC");
    std::filesystem::create_directory(modules);
  }
  std::string In(std::string_view name) const { return (modules / name).string(); }
  void Import(const std::string& directory) {
    toolkit.AnswerInput("IMPORT", directory);
    Click(ControlId::mnuDataReadDirectory);
  }
  struct Found {
    TrackRecord record;
    SideFields side;
  };
  // Every record that is a member of an archive, with its side fields, in the order added.
  std::vector<Found> Members() const {
    const auto table = OpenCatalogue(path);
    std::vector<Found> found;
    for (table->MoveFirst(); !table->AtEnd(); table->MoveNext()) {
      Found one;
      table->RetrieveRecord(one.record.Bytes());
      one.side = table->RetrieveSideFields();
      if (ArchiveMemberOf(one.side)) found.push_back(one);
    }
    return found;
  }

  std::filesystem::path modules = dir.path() / "mods";
};

struct KindCase {
  const char* file;
  ArchiveKind kind;
  bool lha = false;
};

// Every kind of archive gives the same record of the module inside it, and leaves out what is
// no module, a nested archive (counted), and a directory entry.
TEST_F(ArchiveImport, EveryKindOfArchiveCataloguesItsModuleMembersAsFiles) {
  const std::vector<std::uint8_t> song = Xm("deep inside");
  const std::vector<ArchiveFile> files{
      {"music/", {}, kMarch1994, true},
      {"music/song.xm", song, kMarch1994},
      {"music/readme.txt", {'h', 'i'}, kMarch1994},
      {"inner.zip", ArchiveBytes(ArchiveKind::kZip, {{"x.mod", song, kMarch1994}}), kMarch1994},
  };
  const KindCase cases[] = {
      {"pack.zip", ArchiveKind::kZip},        {"pack.7z", ArchiveKind::kSevenZip},
      {"pack.tar", ArchiveKind::kTar},        {"pack.TAR.GZ", ArchiveKind::kTarGz},
      {"pack.tar.bz2", ArchiveKind::kTarBz2}, {"pack.tar.xz", ArchiveKind::kTarXz},
      {"pack.lha", ArchiveKind::kZip, true},
  };
  for (const KindCase& c : cases) {
    if (c.lha) {
      // Level-0 headers hold no directories, and the member is stored as it stands.
      WriteBytes(In(c.file), LhaBytes({{"music/song.xm", song, kMarch1994}}));
    } else {
      WriteArchive(In(c.file), c.kind, files);
    }
  }
  Start();
  // The same name in the next archives is asked about: yes, for all of them.
  toolkit.AnswerMessage("Duplicate", Answer::kYesToAll);
  Import(modules.string());
  ASSERT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(toolkit.Results().back(),
            "Imported 7 files: 7 added, 0 updated, 0 skipped, 0 not read; archives: 6 nested "
            "not opened, 7 read");
  const std::vector<Found> all = Members();
  ASSERT_EQ(all.size(), std::size(cases));
  std::vector<std::string> archives;
  for (const Found& found : all) {
    const std::optional<ArchiveMember> where = ArchiveMemberOf(found.side);
    SCOPED_TRACE(where->archive);
    archives.push_back(std::string(FileNameOf(where->archive)));
    EXPECT_EQ(where->member, "music/song.xm");
    EXPECT_FALSE(found.side.path.has_value()) << "a member has no path of its own";
    EXPECT_EQ(Trimmed(found.record.FileName.View()), "song.xm");
    EXPECT_EQ(found.record.FileSize, static_cast<std::int32_t>(song.size()));
    EXPECT_EQ(Trimmed(found.record.FileDate.View()), "03-07-1994");
    EXPECT_EQ(Trimmed(found.record.FileTime.View()), "14:05:08");
    EXPECT_EQ(Trimmed(found.record.TrackTitle.View()), "deep inside");
    EXPECT_EQ(Trimmed(found.record.Instruments.View()), "2");
    EXPECT_EQ(found.side.content_hash, HashOf(song));
    ASSERT_TRUE(RecordFactsOf(found.side).has_value());
    EXPECT_EQ(RecordFactsOf(found.side)->format, "xm");
  }
  EXPECT_EQ(archives, (std::vector<std::string>{"pack.7z", "pack.TAR.GZ", "pack.lha", "pack.tar",
                                                "pack.tar.bz2", "pack.tar.xz", "pack.zip"}));
  // The row below the form names the archive and the member.
  EXPECT_EQ(toolkit.PathRow(), In("pack.zip") + ": music/song.xm");
}

TEST_F(ArchiveImport, AnArchiveNamedAloneIsImportedAsADirectoryWouldBe) {
  WriteArchive(In("one.zip"), ArchiveKind::kZip, {{"a.xm", Xm("alone"), kMarch1994}});
  Start();
  ImportPaths(app, {In("one.zip")}, ListingDepth::kDirectory);
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  ASSERT_EQ(Members().size(), 1u);
  EXPECT_EQ(toolkit.Results().back(),
            "Imported 1 file: 1 added, 0 updated, 0 skipped, 0 not read; archives: 1 read");
}

TEST_F(ArchiveImport, AnUnchangedArchiveIsNotOpenedAndAChangedOneIsBroughtUpToDate) {
  const std::vector<std::uint8_t> first = Xm("first mix");
  WriteArchive(In("pack.zip"), ArchiveKind::kZip,
               {{"a.xm", first, kMarch1994}, {"b.xm", Xm("other"), kMarch1994}});
  struct stat entry {};
  ASSERT_EQ(stat(In("pack.zip").c_str(), &entry), 0);
  Start();
  toolkit.SetText(ControlId::txtSource, "tagged once");
  Import(modules.string());
  ASSERT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  ASSERT_EQ(Members().size(), 2u);

  // Bytes that are no archive, under the same size and time: opening it would be an error.
  std::vector<std::uint8_t> garbage(static_cast<std::size_t>(entry.st_size), 0x5A);
  WriteBytes(In("pack.zip"), garbage);
  const timespec times[2] = {entry.st_atim, entry.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, In("pack.zip").c_str(), times, 0), 0);
  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(toolkit.Results().back(),
            "Imported 2 files: 0 added, 0 updated, 2 skipped, 0 not read; archives: 1 unchanged");

  // A changed archive: one member changed, one unchanged, one new. The changed one keeps its
  // Source; the unchanged one is not asked about.
  const std::vector<std::uint8_t> second = Xm("second mix", 5);
  WriteArchive(In("pack.zip"), ArchiveKind::kZip,
               {{"a.xm", second, kMarch1994 + 86400},
                {"b.xm", Xm("other"), kMarch1994},
                {"c.xm", Xm("new one"), kMarch1994}});
  toolkit.SetText(ControlId::txtSource, "another tag");
  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(toolkit.Results().back(),
            "Imported 3 files: 1 added, 1 updated, 1 skipped, 0 not read; archives: 1 read");
  const std::vector<Found> members = Members();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(Trimmed(members[0].record.TrackTitle.View()), "second mix");
  EXPECT_EQ(Trimmed(members[0].record.Source.View()), "tagged once");
  EXPECT_EQ(members[0].side.content_hash, HashOf(second));
  EXPECT_EQ(Trimmed(members[2].record.Source.View()), "another tag");

  // And now unchanged again, every member's record knowing the archive as it is.
  Import(modules.string());
  EXPECT_EQ(toolkit.Results().back(),
            "Imported 3 files: 0 added, 0 updated, 3 skipped, 0 not read; archives: 1 unchanged");
}

TEST_F(ArchiveImport, ALooseModuleAndItsCopyInAnArchiveAreDuplicates) {
  const std::vector<std::uint8_t> song = Xm("twice");
  WriteBytes(In("song.xm"), song, kMarch1994);
  WriteArchive(In("pack.zip"), ArchiveKind::kZip, {{"sub/copy.xm", song, kMarch1994}});
  Start();
  Import(modules.string());
  ASSERT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  const std::string out = dir.File("dups.txt");
  toolkit.AnswerInput("Duplicates", out);
  Click(ControlId::mnuReportsDuplicates);
  ASSERT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  std::ifstream in(out, std::ios::binary);
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(report.find("  2 files\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  twice                 " + In("song.xm") + "\r\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("  twice                 " + In("pack.zip") + ": sub/copy.xm\r\n"),
            std::string::npos)
      << report;
}

// What an archive may hold or be that must not hurt: each is counted or reported, the import
// goes on, and nothing is written anywhere under a member's name.
TEST_F(ArchiveImport, HostileAndDamagedArchivesAreCountedOrReportedAndTheImportGoesOn) {
  const std::vector<std::uint8_t> song = Xm("safe");
  WriteArchive(In("a_climbing.tar"), ArchiveKind::kTar,
               {{"../../evil.xm", song, kMarch1994}, {"/etc/abs.xm", Xm("abs"), kMarch1994}});
  WriteArchive(In("b_locked.zip"), ArchiveKind::kZip, {{"secret.xm", song, kMarch1994}},
               "password");
  // Cut in the middle of its member's data.
  std::vector<std::uint8_t> whole =
      ArchiveBytes(ArchiveKind::kTar, {{"cut.xm", Xm("cut", 40), kMarch1994}});
  whole.resize(512 + 700);
  WriteBytes(In("c_truncated.tar"), whole);
  WriteBytes(In("d_garbage.7z"), std::vector<std::uint8_t>(3000, 0x37));
  WriteBytes(In("e_fine.zip"),
             ArchiveBytes(ArchiveKind::kZip, {{"fine.xm", Xm("fine"), kMarch1994}}));
  Start();
  toolkit.AnswerMessage("Error", Answer::kOk);  // the archive that is none
  Import(modules.string());
  ASSERT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(toolkit.boxes().back().path_row, In("d_garbage.7z"));
  EXPECT_NE(toolkit.LastMessage().find(In("d_garbage.7z")), std::string::npos)
      << toolkit.LastMessage();
  std::vector<std::string> keys;
  for (const Found& found : Members())
    keys.push_back(ArchiveMemberOf(found.side)->member);
  EXPECT_EQ(keys, (std::vector<std::string>{"evil.xm", "abs.xm", "fine.xm"}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil.xm"));
  EXPECT_EQ(toolkit.Results().back(),
            "Imported 3 files: 3 added, 0 updated, 0 skipped, 0 not read; archives: 1 damaged, "
            "1 damaged member skipped, 1 encrypted member skipped, 4 read");

  // A FIFO is never a directory's module or archive; named alone, it is refused unopened,
  // before anything waits for a writer.
  ASSERT_EQ(mkfifo(In("f_fifo.zip").c_str(), 0600), 0);
  toolkit.AnswerMessage("Error", Answer::kOk);
  ImportPaths(app, {In("f_fifo.zip")}, ListingDepth::kDirectory);
  ASSERT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(toolkit.LastMessage(), "Path/File access error\n" + In("f_fifo.zip"));
  EXPECT_EQ(Members().size(), 3u) << "nothing catalogued is lost";
}

}  // namespace
}  // namespace trovane
