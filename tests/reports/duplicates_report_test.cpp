/*
 * Tests for the duplicates report. Rows go straight into the catalogue with their path and content
 * hash, the program starts, and the menu command runs with its destination already answered. The
 * output file is then compared byte for byte. Records are grouped by content hash, the largest
 * group comes first, and each group has a heading of the hash in hex and its count. A record
 * without a path shows its file name instead, and records with no hash, or whose hash is unique,
 * are left out. A destination named like prndups.txt is paged with form feeds, and a group never
 * straddles two pages.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "support/command_test.h"
#include "support/module_writer.h"

namespace trovane {
namespace {

// Reads in binary and returns the bytes unchanged, so the report's \r\n line ends and any stray
// control byte compare exactly.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every byte is 0x11 except the first, so two hashes are equal exactly when their first bytes are;
// Hash(0x0B) heads its group as 0b11111111111111.
ContentHashBytes Hash(std::uint8_t first) {
  ContentHashBytes hash{};
  hash.fill(0x11);
  hash[0] = first;
  return hash;
}

class DuplicatesReportTest : public CommandTest {
 protected:
  // A record and the two side fields stored beside it; nullopt stores no path or no hash.
  struct Row {
    TrackRecord record;
    std::optional<std::string> path;
    std::optional<ContentHashBytes> hash;
  };
  // The table is released when the function returns, so the rows are written before the program
  // opens the catalogue.
  void Store(std::initializer_list<Row> rows) {
    const std::unique_ptr<Table> table = OpenCatalogue(path);
    for (const Row& row : rows) table->InsertRecord(row.record.Bytes(), {row.path, row.hash});
  }
  // The answer is queued before the click because the command asks for its destination while the
  // click runs.
  void Report(const std::string& answer) {
    toolkit.AnswerInput("Duplicates", answer);
    Click(ControlId::mnuReportsDuplicates);
  }
  std::string out = dir.File("dups.txt");
};

TEST_F(DuplicatesReportTest, ListsEachGroupLargestFirstWithPathsSizesAndTitles) {
  // Three 0x0B copies come before the two 0xAA ones, and copies keep their insertion order.
  // LONE.MOD's unique hash and TYPED.MOD's missing hash keep both out. B3.MOD has no path, so its
  // file name stands in the Path column.
  Store({
      {MakeRecord("A.MOD", "tune a", 1000), "/m/a.mod", Hash(0xAA)},
      {MakeRecord("B.MOD", "tune b", 2000), "/m/b.mod", Hash(0x0B)},
      {MakeRecord("A2.MOD", "tune a", 1000), "/copy/a.mod", Hash(0xAA)},
      {MakeRecord("LONE.MOD", "alone", 5), "/m/lone.mod", Hash(0x01)},
      {MakeRecord("B2.MOD", "tune b", 2000), "/copy/b.mod", Hash(0x0B)},
      {MakeRecord("B3.MOD", "tune b", 2000), std::nullopt, Hash(0x0B)},
      {MakeRecord("TYPED.MOD"), std::nullopt, std::nullopt},
  });
  Start();
  Report(out);
  EXPECT_EQ(ReadFile(out),
            "   File Size  Track Title           Path\r\n"
            "------------  --------------------  --------------------\r\n"
            "\r\n"
            "0b11111111111111  3 files\r\n"
            "       2,000  tune b                /m/b.mod\r\n"
            "       2,000  tune b                /copy/b.mod\r\n"
            "       2,000  tune b                B3.MOD\r\n"
            "\r\n"
            "aa11111111111111  2 files\r\n"
            "       1,000  tune a                /m/a.mod\r\n"
            "       1,000  tune a                /copy/a.mod\r\n");
}

TEST_F(DuplicatesReportTest, SaysSoWhenThereAreNoneAndNeverSendsAControlCode) {
  Store({{MakeRecord("A.MOD"), "/m/a.mod", Hash(1)}, {MakeRecord("B.MOD"), "/m/b.mod", Hash(2)}});
  Start();
  Report(out);
  EXPECT_EQ(ReadFile(out), "No duplicates\r\n");

  // C.MOD shares Hash(1) with A.MOD, so this run has a group whose title and path carry escape
  // sequences and BEL; neither may reach the file.
  Store({{MakeRecord("C.MOD", "\x1b[2J"), "/m/\x1b]0;x\x07.mod", Hash(1)}});
  Report(out);
  const std::string text = ReadFile(out);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
}

TEST_F(DuplicatesReportTest, APrinterGetsPagesThatNeverSplitAGroup) {
  // 20 groups of 3: 5 lines each, so a page of 54 lines holds 10 of them after its heading.
  std::vector<Row> rows;
  {
    // Opened in its own block so the table closes before Start. Hash(g) gives each g its own group
    // of three.
    const std::unique_ptr<Table> table = OpenCatalogue(path);
    for (int g = 0; g < 20; ++g) {
      for (int c = 0; c < 3; ++c) {
        const std::string name = "G" + std::to_string(g) + "C" + std::to_string(c) + ".MOD";
        table->InsertRecord(MakeRecord(name).Bytes(),
                            {"/m/" + name, Hash(static_cast<std::uint8_t>(g))});
      }
    }
  }
  Start();
  Report(dir.File("prndups.txt"));
  const std::string text = ReadFile(dir.File("prndups.txt"));
  std::vector<std::string> pages;
  std::size_t start = 0;
  // Each page is the text up to the next form feed; afterwards start is just past the last one.
  for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1) {
    pages.push_back(text.substr(start, ff - start));
  }
  // Only the closing \r\n follows the last form feed.
  EXPECT_EQ(start, text.size() - 2) << "the report ends with a form feed";
  ASSERT_EQ(pages.size(), 2U);
  for (const std::string& page : pages) {
    EXPECT_NE(page.find("   File Size  Track Title"), std::string::npos);
    // Every group on the page is whole: its header and three copies.
    std::size_t groups = 0, copies = 0;
    // Counts group headings; ++at steps past each match so the next find moves on.
    for (std::size_t at = 0; (at = page.find(" 3 files", at)) != std::string::npos; ++at) ++groups;
    for (std::size_t at = 0; (at = page.find("/m/G", at)) != std::string::npos; ++at) ++copies;
    EXPECT_EQ(copies, 3 * groups);
  }
}

// copy_file makes identical bytes and so one content hash for both imports. other.xm differs in
// its title, so its bytes differ too and it joins no group.
TEST_F(DuplicatesReportTest, ListsTwoCopiesOfOneModuleImportedFromTwoDirectories) {
  const std::string first = dir.File("first"), second = dir.File("second");
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  ModulePlan plan;
  plan.format = ModuleFormat::kXm;
  plan.instruments = 2;
  plan.title = "same tune";
  WriteModuleFile(first + "/tune.xm", plan);
  std::filesystem::copy_file(first + "/tune.xm", second + "/copy of tune.xm");
  plan.title = "another tune";
  WriteModuleFile(second + "/other.xm", plan);
  Start();
  toolkit.AnswerInput("IMPORT", first);
  Click(ControlId::mnuDataReadDirectory);
  toolkit.AnswerInput("IMPORT", second);
  Click(ControlId::mnuDataReadDirectory);
  ASSERT_EQ(app.table->RecordCount(), 3);

  Report(out);
  const std::string text = ReadFile(out);
  EXPECT_NE(text.find("  2 files\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("same tune             " + first + "/tune.xm\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("same tune             " + second + "/copy of tune.xm\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("other.xm"), std::string::npos) << text;
  EXPECT_TRUE(toolkit.AllAnswered());
}

}  // namespace
}  // namespace trovane
