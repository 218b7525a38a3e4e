// What the import takes from inside the files (titles, counts and play times of modules of
// every format), what it shows on the status line while it runs and when it ends, how Escape
// stops it, and the answers that hold for the rest of an import.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "import/module_analysis.h"
#include "support/command_test.h"
#include "support/module_files.h"
#include "support/module_set.h"
#include "support/module_writer.h"

namespace trovane {
namespace {

// 1994-03-07 14:05:09 UTC
constexpr std::time_t kMarch1994 = 763049109;

std::string Trimmed(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

// A record as the catalogue holds it, its text fields without trailing blanks.
struct Stored {
  std::string title, patterns, instruments, play_time, source;
  friend bool operator==(const Stored&, const Stored&) = default;
};

void PrintTo(const Stored& s, std::ostream* out) {
  *out << "{" << s.title << " | " << s.patterns << " | " << s.instruments << " | "
       << s.play_time << " | " << s.source << "}";
}

class ModuleImport : public CommandTest {
 protected:
  void SetUp() override {
    UseTimeZone("UTC");
    std::filesystem::create_directory(modules);
  }
  std::string Module(std::string_view name) const { return (modules / name).string(); }
  void Import() {
    toolkit.AnswerInput("IMPORT", modules.string());
    Click(ControlId::mnuDataReadDirectory);
  }
  // The fields the import fills of the first record named `name`.
  Stored Record(std::string_view name) const {
    const auto table = OpenCatalogue(path);
    table->SetIndex("FileName");
    table->SeekKey(name);
    TrackRecord record;
    if (table->AtEnd()) return {};
    table->RetrieveRecord(record.Bytes());
    if (Trimmed(record.FileName.View()) != name) return {};
    return {Trimmed(record.TrackTitle.View()), Trimmed(record.Patterns.View()),
            Trimmed(record.Instruments.View()), Trimmed(record.PlayTime.View()),
            Trimmed(record.Source.View())};
  }
  void TypeCounts() {
    toolkit.SetText(ControlId::txtPatterns, "77");
    toolkit.SetText(ControlId::txtInstruments, "88");
    toolkit.SetText(ControlId::txtPlayTime, "9:99");
    toolkit.SetText(ControlId::txtSource, "tagged");
  }

  std::filesystem::path modules = dir.path() / "mods";
};

ModulePlan Plan(ModuleFormat format, std::string title, int patterns, int orders, int samples,
                int instruments) {
  ModulePlan plan;
  plan.format = format;
  plan.title = std::move(title);
  plan.patterns = patterns;
  plan.orders = orders;
  plan.samples = samples;
  plan.instruments = instruments;
  return plan;
}

// An XM named like a MOD was stored with its header's first bytes, "Extended Module: ar", as
// its title, and every file took the form's counts, whatever record was on show.
TEST_F(ModuleImport, EachModuleGivesItsOwnTitleAndCountsWhateverItsNameSays) {
  const ModulePlan xm = Plan(ModuleFormat::kXm, "Area One", 3, 4, 2, 2);
  const ModulePlan s3m = Plan(ModuleFormat::kS3m, "Scream song", 5, 7, 4, 0);
  const ModulePlan it = Plan(ModuleFormat::kIt, "Impulse \x84 tune long title", 2, 3, 6, 5);
  ModulePlan mod = Plan(ModuleFormat::kMod, "pro tracker", 2, 3, 5, 0);
  mod.speed = 3;
  WriteModuleFile(Module("area1-game2.mod"), xm);
  WriteModuleFile(Module("b.s3m"), s3m);
  WriteModuleFile(Module("c.it"), it);
  WriteModuleFile(Module("d.mod"), mod);
  Start();
  TypeCounts();
  Import();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();

  const auto facts = [](const ModulePlan& plan, std::string title) {
    return Stored{std::move(title), std::to_string(plan.patterns),
                  std::to_string(ModuleInstrumentCount(plan)),
                  PlayTimeText(ModulePlaySeconds(plan)), "tagged"};
  };
  EXPECT_EQ(Record("area1-game2.mod"), facts(xm, "Area One"));
  EXPECT_EQ(Record("b.s3m"), facts(s3m, "Scream song"));
  // A title longer than 19 characters is cut there; the module library's text comes back in
  // code page 437 ("ä" is 0x84 there).
  EXPECT_EQ(Record("c.it"), facts(it, "Impulse \x84 tune long"));
  EXPECT_EQ(Record("d.mod"), facts(mod, "pro tracker"));
  EXPECT_EQ(Record("d.mod").play_time, "0:12");  // 3 orders of 64 rows at speed 3, tempo 125
}

// A text file named readme.xm took the form's counts, and a piece of an XM was titled
// "Extended Module: Ma". A file no format knows is left out unless it is named as a MOD; one a
// format knows but the library cannot load is a damaged module, named by its title field.
TEST_F(ModuleImport, NotModulesAreLeftOutDamagedModulesKeepTheirTitleAndModFilesTheOldRules) {
  const ModulePlan xm = Plan(ModuleFormat::kXm, "good one", 3, 4, 2, 2);
  WriteModuleFile(Module("a.xm"), xm);
  const auto write = [&](std::string_view name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(Module(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  write("b.xm", WriteDamagedModule(xm, ModuleDamage::kWrongMagic));
  std::vector<std::uint8_t> piece = WriteModuleBytes(Plan(ModuleFormat::kXm, "Mangled", 3, 4, 2, 2));
  piece.resize(100);
  write("piece.xm", piece);
  WriteModule(Module("readme.it"), "This is not a module at all, only words.\n", kMarch1994);
  WriteModule(Module("c.mod"), std::string("plain\0", 6), kMarch1994);
  WriteModule(Module("MOD.plain"), std::string("amiga\0", 6), kMarch1994);
  Start();
  TypeCounts();
  Import();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Record("a.xm").patterns, "3");
  EXPECT_EQ(Record("b.xm"), Stored{});
  EXPECT_EQ(Record("readme.it"), Stored{});
  EXPECT_EQ(Record("piece.xm"), (Stored{"Mangled", "", "", "", "tagged"}));
  // The title from the first bytes (up to the first NUL, at most 19), the counts as the form
  // showed them when the import began, not as the module before them left them.
  EXPECT_EQ(Record("c.mod"), (Stored{"plain", "77", "88", "9:99", "tagged"}));
  EXPECT_EQ(Record("MOD.plain"), (Stored{"amiga", "77", "88", "9:99", "tagged"}));
  ASSERT_FALSE(toolkit.Results().empty());
  EXPECT_EQ(toolkit.Results().back(),
            "Imported 6 files: 3 added, 0 updated, 0 skipped, 0 not read, 1 damaged, "
            "2 not modules");
}

TEST_F(ModuleImport, TheStatusLineShowsTheListingTheProgressAndTheResult) {
  WriteModuleSet(modules, "M", 3);
  Fill({MakeRecord("M00001.MOD", "by hand")});
  WriteModule(Module("BIG.MOD"), "");
  std::filesystem::resize_file(Module("BIG.MOD"), 3'000'000'000);  // sparse: "Overflow"
  Start();
  toolkit.AnswerMessage("Error", Answer::kOk, "Overflow\n" + Module("BIG.MOD"));
  toolkit.AnswerMessage("Duplicate", Answer::kNo);
  Import();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  const std::vector<std::string>& progress = toolkit.Progress();
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), "Listing\u2026 0 files");
  EXPECT_EQ(progress[1], "Listing\u2026 4 files");
  EXPECT_EQ(progress[2], "Importing 1 of 4: BIG.MOD");
  EXPECT_EQ(toolkit.Results(),
            std::vector<std::string>{"Imported 4 files: 2 added, 0 updated, 1 skipped, 1 not read"});
}

// Escape pressed while the first file is in hand (during its question, here) is seen before
// the second file: the first is stored, the others are not.
void PressEscapeDuringTheFirstQuestion(ScriptedToolkit& toolkit) {
  toolkit.SetIdleHook([&toolkit] {
    if (toolkit.boxes().size() == 1) toolkit.PressEscape();  // only the IMPORT box so far
  });
}

TEST_F(ModuleImport, EscapeAsksAndYesStopsKeepingWhatWasAdded) {
  WriteModuleSet(modules, "M", 5);
  Fill({MakeRecord("M00000.MOD", "by hand")});
  Start();
  PressEscapeDuringTheFirstQuestion(toolkit);
  toolkit.AnswerMessage("Duplicate", Answer::kYes);
  toolkit.AnswerMessage("Stop", Answer::kYes, "Stop the import?");
  Import();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "M00000.MOD/by hand M00000.MOD/title 00000");
  EXPECT_EQ(toolkit.Results(), std::vector<std::string>{
                                   "Import stopped after 1 of 5 files: 1 added"});
  EXPECT_EQ(ShownName(), "M00000.MOD");
  EXPECT_EQ(Text(ControlId::txtTrackTitle).substr(0, 11), "title 00000");
}

TEST_F(ModuleImport, EscapeAnsweredNoGoesOn) {
  WriteModuleSet(modules, "M", 3);
  Fill({MakeRecord("M00000.MOD", "by hand")});
  Start();
  PressEscapeDuringTheFirstQuestion(toolkit);
  toolkit.AnswerMessage("Duplicate", Answer::kNo);
  toolkit.AnswerMessage("Stop", Answer::kNo, "Stop the import?");
  Import();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "M00000.MOD/by hand M00001.MOD/title 00001 M00002.MOD/title 00002");
  EXPECT_EQ(toolkit.Results(), std::vector<std::string>{
                                   "Imported 3 files: 2 added, 0 updated, 1 skipped, 0 not read"});
}

TEST_F(ModuleImport, EscapeDuringTheListingStopsBeforeAnyFileIsStored) {
  // The listing tells its progress every hundred files or so.
  WriteModuleSet(modules, "M", 450);
  Start();
  toolkit.PressEscapeAfterRefreshes(1);
  toolkit.AnswerMessage("Stop", Answer::kYes, "Stop the import?");
  Import();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), "");
  ASSERT_EQ(toolkit.Results().size(), 1u);
  EXPECT_EQ(toolkit.Results()[0].substr(0, 21), "Import stopped after ");
  EXPECT_NE(toolkit.Results()[0].find(": nothing stored"), std::string::npos)
      << toolkit.Results()[0];
}

// Answers that hold for the rest of the import: one question or one error box, then none.
struct RestOfImport {
  const char* name;
  Answer first;
  const char* rows;
  int boxes;  // message boxes opened
};

void PrintTo(const RestOfImport& c, std::ostream* out) {
  *out << c.name;
}

class AnswersForTheRest : public ModuleImport,
                          public ::testing::WithParamInterface<RestOfImport> {};

TEST_P(AnswersForTheRest, HoldForEveryRemainingQuestionOfThisImportOnly) {
  for (const char* name : {"A.MOD", "B.MOD", "C.MOD"})
    WriteModule(Module(name), std::string(name) + " new" + '\0', kMarch1994);
  Fill({MakeRecord("A.MOD", "old a"), MakeRecord("B.MOD", "old b"), MakeRecord("C.MOD", "old c")});
  Start();
  toolkit.AnswerMessage("Duplicate", GetParam().first,
                        "A.MOD is already in the database - add it again?");
  Import();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), GetParam().rows);
  EXPECT_EQ(static_cast<int>(toolkit.boxes().size()), 1 + GetParam().boxes);
  EXPECT_EQ(toolkit.boxes()[1].style, BoxStyle::kYesNoCancelAll);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswersForTheRest,
    ::testing::Values(
        RestOfImport{"YesToAll", Answer::kYesToAll,
                     "A.MOD/A.MOD new A.MOD/old a B.MOD/B.MOD new B.MOD/old b C.MOD/C.MOD new "
                     "C.MOD/old c",
                     1},
        RestOfImport{"NoToAll", Answer::kNoToAll, "A.MOD/old a B.MOD/old b C.MOD/old c", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleImport, AnswersForTheRestEndWithTheImport) {
  WriteModule(Module("A.MOD"), std::string("new\0", 4), kMarch1994);
  Fill({MakeRecord("A.MOD", "old")});
  Start();
  toolkit.AnswerMessage("Duplicate", Answer::kNoToAll);
  Import();
  const auto second = dir.path() / "again";
  std::filesystem::create_directory(second);
  WriteModule((second / "A.MOD").string(), std::string("again\0", 6), kMarch1994);
  toolkit.AnswerMessage("Duplicate", Answer::kNo);
  toolkit.AnswerInput("IMPORT", second.string());
  Click(ControlId::mnuDataReadDirectory);
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
}

TEST_F(ModuleImport, SkipErrorsReportsNoMoreErrorsButCountsThem) {
  WriteModule(Module("A.MOD"), std::string("a\0", 2), kMarch1994);
  for (const char* name : {"B.MOD", "C.MOD", "D.MOD"}) {
    WriteModule(Module(name), "");
    std::filesystem::resize_file(Module(name), 3'000'000'000);
  }
  WriteModule(Module("E.MOD"), std::string("e\0", 2), kMarch1994);
  Start();
  toolkit.AnswerMessage("Error", Answer::kSkipErrors, "Overflow\n" + Module("B.MOD"));
  Import();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(toolkit.boxes().back().style, BoxStyle::kOkSkipErrors);
  EXPECT_EQ(Rows(), "A.MOD/a E.MOD/e");
  EXPECT_EQ(toolkit.Results(), std::vector<std::string>{
                                   "Imported 5 files: 2 added, 0 updated, 0 skipped, 3 not read"});
}

}  // namespace
}  // namespace trovane
