// Importing a directory whose files are catalogued already: by their paths, unchanged files
// are skipped without a question and without being read, changed ones brought up to date; a
// name is asked about only when the catalogue holds that very name.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "import/content_hash.h"
#include "support/command_test.h"
#include "support/module_files.h"
#include "support/module_writer.h"

namespace trovane {
namespace {

// 1994-03-07 14:05:09 UTC
constexpr std::time_t kMarch1994 = 763049109;

std::string Trimmed(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

class Rescan : public CommandTest {
 protected:
  void SetUp() override {
    UseTimeZone("UTC");
    std::filesystem::create_directory(modules);
  }
  std::string Module(std::string_view name) const { return (modules / name).string(); }
  void Import(const std::string& directory) {
    toolkit.AnswerInput("IMPORT", directory);
    Click(ControlId::mnuDataReadDirectory);
  }
  // The record whose path is `file_path`, and its side fields.
  struct Found {
    TrackRecord record;
    SideFields side;
  };
  std::optional<Found> ByPath(const std::string& file_path) const {
    const auto table = OpenCatalogue(path);
    if (!table->SeekPath(file_path)) return std::nullopt;
    Found found;
    table->RetrieveRecord(found.record.Bytes());
    found.side = table->RetrieveSideFields();
    return found;
  }

  std::filesystem::path modules = dir.path() / "mods";
};

TEST_F(Rescan, EveryImportedRecordKeepsItsAbsoluteNormalisedPathAndContentHash) {
  WriteModule(Module("A.MOD"), std::string("a\0", 2), kMarch1994);
  Start();
  // The path as the user typed it, with "." and ".." in it.
  Import((modules / ".." / "mods" / ".").string() + "/");
  const std::optional<Found> found = ByPath(Module("A.MOD"));
  ASSERT_TRUE(found.has_value()) << Rows();
  ASSERT_TRUE(found->side.content_hash.has_value());
  EXPECT_EQ(*found->side.content_hash, HashFile(Module("A.MOD")).bytes);
  // The record on show, and the path below the form.
  EXPECT_EQ(toolkit.PathRow(), Module("A.MOD"));
}

TEST_F(Rescan, AnUnchangedDirectoryIsSkippedWithoutAQuestionAndNoFileIsRead) {
  for (const char* name : {"A.MOD", "B.MOD", "C.MOD"})
    WriteModule(Module(name), std::string(name) + '\0', kMarch1994);
  Start();
  Import(modules.string());
  ASSERT_EQ(Rows(), "A.MOD/A.MOD B.MOD/B.MOD C.MOD/C.MOD");

  // New bytes of the same length under the same date: read, the title would change.
  WriteModule(Module("B.MOD"), std::string("X.MOD") + '\0', kMarch1994);
  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "A.MOD/A.MOD B.MOD/B.MOD C.MOD/C.MOD");
  EXPECT_EQ(toolkit.Results().back(),
            "Imported 3 files: 0 added, 0 updated, 3 skipped, 0 not read");
}

TEST_F(Rescan, AChangedFileIsBroughtUpToDateKeepingSourceNotesAndQuality) {
  ModulePlan plan;
  plan.format = ModuleFormat::kXm;
  plan.title = "first mix";
  plan.instruments = 2;
  WriteModuleFile(Module("song.xm"), plan);
  WriteModule(Module("plain.mod"), std::string("plain\0", 6), kMarch1994);
  Start();
  toolkit.SetText(ControlId::txtSource, "tagged once");
  toolkit.SetText(ControlId::txtNotes, "my notes");
  toolkit.SetText(ControlId::cmbQuality, "8");
  toolkit.SetText(ControlId::txtPatterns, "12");
  Import(modules.string());
  ASSERT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();

  plan.title = "second mix";
  plan.patterns = 5;
  plan.orders = 5;
  WriteModuleFile(Module("song.xm"), plan);
  WriteModule(Module("plain.mod"), std::string("plainer\0", 8), kMarch1994 + 86400);
  toolkit.SetText(ControlId::txtSource, "another tag");
  toolkit.SetText(ControlId::txtNotes, "other notes");
  toolkit.SetText(ControlId::cmbQuality, "2");
  toolkit.SetText(ControlId::txtPatterns, "34");
  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "plain.mod/plainer song.xm/second mix");
  EXPECT_EQ(toolkit.Results().back(),
            "Imported 2 files: 0 added, 2 updated, 0 skipped, 0 not read");

  const std::optional<Found> song = ByPath(Module("song.xm"));
  ASSERT_TRUE(song.has_value());
  EXPECT_EQ(Trimmed(song->record.Patterns.View()), "5");
  EXPECT_EQ(Trimmed(song->record.Source.View()), "tagged once");
  EXPECT_EQ(Trimmed(song->record.Notes.View()), "my notes");
  EXPECT_EQ(song->record.Quality, 8);
  EXPECT_EQ(*song->side.content_hash, HashFile(Module("song.xm")).bytes);
  // A file that is not a module keeps the counts its record had.
  const std::optional<Found> plain = ByPath(Module("plain.mod"));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->record.FileSize, 8);
  EXPECT_EQ(Trimmed(plain->record.FileDate.View()), "03-08-1994");
  EXPECT_EQ(Trimmed(plain->record.Patterns.View()), "12");
  EXPECT_EQ(Trimmed(plain->record.Source.View()), "tagged once");
}

TEST_F(Rescan, ModuleFactsAreStoredBesideTheRecordAndFollowAChangedFile) {
  ModulePlan plan;
  plan.format = ModuleFormat::kXm;
  plan.title = "pingus: level (snow)";  // the whole 20-byte field
  plan.instruments = 2;
  plan.sample_names = {"greetings to all"};
  WriteModuleFile(Module("snow.xm"), plan);
  WriteModule(Module("plain.mod"), std::string("plain\0", 6), kMarch1994);
  Start();
  Import(modules.string());
  ASSERT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();

  std::optional<Found> song = ByPath(Module("snow.xm"));
  ASSERT_TRUE(song.has_value());
  EXPECT_EQ(Trimmed(song->record.TrackTitle.View()), "pingus: level (snow");
  std::optional<RecordFacts> facts = RecordFactsOf(song->side);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->format, "xm");
  EXPECT_EQ(facts->full_title, "pingus: level (snow)");
  EXPECT_EQ(facts->channels, 4);
  EXPECT_EQ(facts->subsongs, 1);
  EXPECT_EQ(facts->sample_names, "greetings to all\nsample 2");
  EXPECT_EQ(facts->instrument_names, "instrument 1\ninstrument 2");
  const std::optional<Found> plain = ByPath(Module("plain.mod"));
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(RecordFactsOf(plain->side).has_value()) << "not a module the library reads";

  plan.title = "pingus: level (rain)";
  plan.sample_names = {"farewell"};
  plan.patterns = 3;  // a size of its own, so the file is seen to have changed
  plan.orders = 7;
  WriteModuleFile(Module("snow.xm"), plan);
  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  song = ByPath(Module("snow.xm"));
  ASSERT_TRUE(song.has_value());
  facts = RecordFactsOf(song->side);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->full_title, "pingus: level (rain)");
  EXPECT_EQ(facts->sample_names, "farewell\nsample 2");
  EXPECT_NEAR(static_cast<double>(facts->total_ms.value_or(0)), ModulePlaySeconds(plan) * 1000,
              2);
}

// Twenty files of a directory whose names share their first 15 characters: cut to the stored
// width they were all one name, and every file after the first was asked about.
TEST_F(Rescan, LongNamesSharingTheirFirstFifteenCharactersAreNeverAskedAbout) {
  std::vector<std::string> rows;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "trance_groove_1" + std::to_string(i) + "_remix.mod";
    WriteModule(Module(name), "tune " + std::to_string(i) + '\0', kMarch1994);
  }
  Start();
  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(toolkit.Results().back(),
            "Imported 20 files: 20 added, 0 updated, 0 skipped, 0 not read");

  // A copy of one of them elsewhere is that very name: asked about.
  const auto other = dir.path() / "other";
  std::filesystem::create_directory(other);
  std::filesystem::copy_file(Module("trance_groove_17_remix.mod"),
                             other / "TRANCE_GROOVE_17_REMIX.MOD");
  toolkit.AnswerMessage("Duplicate", Answer::kNo,
                        "TRANCE_GROOVE_17_REMIX.MOD is already in the database - add it again?");
  Import(other.string());
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
}

TEST_F(Rescan, ThePathRowFollowsTheRecordOnShow) {
  WriteModule(Module("A.MOD"), std::string("a\0", 2), kMarch1994);
  WriteModule(Module("B.MOD"), std::string("b\0", 2), kMarch1994);
  Fill({MakeRecord("C.MOD", "typed")});
  Start();
  EXPECT_EQ(toolkit.PathRow(), "") << "a record typed by hand has no path";
  Import(modules.string());
  EXPECT_EQ(toolkit.PathRow(), Module("B.MOD"));
  Click(ControlId::mnuDataTop);
  EXPECT_EQ(toolkit.PathRow(), Module("A.MOD"));
  Click(ControlId::cmdNext);
  EXPECT_EQ(toolkit.PathRow(), Module("B.MOD"));
  Click(ControlId::cmdNext);
  EXPECT_EQ(toolkit.PathRow(), "");
  Click(ControlId::cmdPrevious);
  EXPECT_EQ(toolkit.PathRow(), Module("B.MOD"));
  Click(ControlId::cmdClear);
  EXPECT_EQ(toolkit.PathRow(), "");
  toolkit.AnswerInput("Search", "a.mod");
  Click(ControlId::mnuSearchFileName);
  EXPECT_EQ(toolkit.PathRow(), Module("A.MOD"));
  Type(MakeRecord("D.MOD", "typed too"));
  Click(ControlId::mnuDataAdd);
  EXPECT_EQ(toolkit.PathRow(), "");
}

}  // namespace
}  // namespace trovane
