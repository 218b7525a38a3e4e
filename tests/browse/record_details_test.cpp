// The details box: everything kept of the record on show, module texts included as stored, or
// why a record has no module facts.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browse/record_details.h"
#include "support/command_test.h"
#include "support/module_writer.h"

namespace trovane {
namespace {

using Details = CommandTest;

// Matches whole lines only, so each expected string must include its label and the padding after
// it exactly.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(Details, AModuleShowsEveryFactItsWholeTitleAndItsTexts) {
  const std::filesystem::path modules = dir.path() / "mods";
  std::filesystem::create_directory(modules);
  ModulePlan plan;
  plan.format = ModuleFormat::kIt;
  plan.title = "pingus - level (snow)";
  plan.samples = 2;
  // The checks below expect the carriage return to split this message into two stored lines, while
  // the escape and bell bytes stay inside the second line.
  plan.message = "made in the snow\r\x1b[2J\x07 bell";
  plan.sample_names = {"greetings to all"};
  WriteModuleFile((modules / "a very long file name.it").string(), plan);
  Start();
  // Queues the answer to the directory prompt before the click that raises it; AllAnswered then
  // shows that the prompt was really asked.
  toolkit.AnswerInput("IMPORT", modules.string());
  Click(ControlId::mnuDataReadDirectory);
  ASSERT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();

  Click(ControlId::mnuDataDetails);
  ASSERT_EQ(toolkit.details().size(), 1u);
  EXPECT_EQ(toolkit.details().back().title, kDetailsTitle);
  const std::vector<std::string>& lines = toolkit.details().back().lines;
  EXPECT_TRUE(HasLine(lines, "File name:    a very long file name.it"));
  EXPECT_TRUE(HasLine(lines, "Path:         " + (modules / "a very long file name.it").string()));
  EXPECT_TRUE(HasLine(lines, "Title:        pingus - level (snow)"));
  EXPECT_TRUE(HasLine(lines, "Subsongs:     1"));
  EXPECT_TRUE(HasLine(lines, "made in the snow"));
  // Stored as the file gave it; the box draws the control bytes as pictures.
  EXPECT_TRUE(HasLine(lines, "\x1b[2J\x07 bell"));
  EXPECT_TRUE(HasLine(lines, "greetings to all"));
  // This message is short, so no cut notice may appear.
  EXPECT_FALSE(HasLine(lines, "Module text:  cut at 8 KB"));
  // Only the prefix is matched, because this test does not fix what follows "it (".
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Format:       it (", 0) == 0;
  }));
}

TEST(DetailLines, SayWhyThereAreNoFactsAndWhenTheTextWasCut) {
  TrackRecord record;
  record.FileName.Set("TYPED.MOD");
  // An empty path with no facts is how a record typed by hand is described.
  EXPECT_TRUE(HasLine(DetailLines(record, "", std::nullopt),
                      "Typed by hand: this record has no module facts."));
  EXPECT_TRUE(HasLine(DetailLines(record, "", std::nullopt), "File name:    TYPED.MOD"));
  RecordFacts facts;
  facts.format = "xm";
  facts.text_cut = true;
  // 3723400 ms is 3723.4 s, or 1 h 2 min 3.4 s, shown as 1:02:03 with the fraction dropped.
  facts.total_ms = 3723400;
  const auto lines = DetailLines(record, "/m/x.xm", facts);
  EXPECT_TRUE(HasLine(lines, "Module text:  cut at 8 KB"));
  EXPECT_TRUE(HasLine(lines, "All subsongs: 1:02:03"));
  // The name shown comes from the path, not from the record's TYPED.MOD.
  EXPECT_TRUE(HasLine(lines, "File name:    x.xm"));
}

}  // namespace
}  // namespace trovane
