/*
 * Runs the Export command through the form and reads back the CSV it writes. Records follow the
 * current index. Afterwards the table stands past the end and the form is blank. An empty answer
 * writes nothing, and a failing destination shows an error box naming it.
 */
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/command_test.h"

namespace trovane {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ExportReportTest : public CommandTest {
 protected:
  void Export(const std::string& answer) {
    toolkit.AnswerInput("Export", answer);
    Click(ControlId::mnuReportsExport);
  }
  std::string out = dir.File("catalogue.csv");
};

// The file-size index orders B (1), C (2), A (3). B's title byte 0x84 is written as ä.
TEST_F(ExportReportTest, WritesTheCsvInTheCurrentOrderAndLeavesNoRecordOnTheForm) {
  Fill({MakeRecord("B.MOD", "b\x84", 1), MakeRecord("A.MOD", "", 3), MakeRecord("C.MOD", "", 2)});
  Start();
  Click(ControlId::mnuIndexFileSize);
  Export(out);
  EXPECT_EQ(ReadFile(out),
            "FileName,FileSize,FileDate,FileTime,TrackTitle,Patterns,Instruments,PlayTime,"
            "Source,Notes,Quality,Path,FullName,Format,FormatName,Tracker,Artist,Channels,"
            "Subsongs,TotalPlayTime,FullTitle,Message,SampleNames,InstrumentNames,ModuleTextCut\r\n"
            "B.MOD,1,,,b\u00E4,,,,,,0,,,,,,,,,,,,,,\r\nC.MOD,2,,,,,,,,,0,,,,,,,,,,,,,,\r\n"
            "A.MOD,3,,,,,,,,,0,,,,,,,,,,,,,,\r\n");
  // The walk leaves the table past its end with no record on the form.
  EXPECT_TRUE(app.table->AtEnd());
  EXPECT_EQ(toolkit.GetText(ControlId::txtFileName), "");
}

TEST_F(ExportReportTest, AnEmptyAnswerWritesNothingAndAFullDiskIsReported) {
  Fill({MakeRecord("A.MOD")});
  Start();
  Export("");
  // An empty answer leaves the table where it stood.
  EXPECT_FALSE(app.table->AtEnd());
  // The box must show this message and path; AllAnswered fails if it never appeared.
  toolkit.AnswerMessage("Error", Answer::kOk, "Disk full\n/dev/full");
  Export("/dev/full");
  EXPECT_TRUE(toolkit.AllAnswered());
}

}  // namespace
}  // namespace trovane
