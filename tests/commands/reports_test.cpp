/*
 * Tests the File List and Print Collection reports through the form. Each test answers the
 * destination box, clicks the menu and compares the written bytes with lines that end in CRLF. A
 * destination named like a device is paged with form feeds and repeated headings. A plain file
 * gets no page breaks in the File List, and the Collection repeats its headings there without form
 * feeds. The Spooler fixture puts shell scripts named lp and lpr on PATH to capture what a printer
 * destination receives. LocaleScope sets the character encoding used when an error names its
 * destination.
 */
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "errors.h"
#include "reports/report_output.h"
#include "support/command_test.h"

namespace trovane {
namespace {

// Reads in binary so CR, LF and form feed bytes come back exactly as written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every line, the last included, gets CRLF, e.g. Lines({"a","b"}) is "a\r\nb\r\n".
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

// The header is 71 characters wide, the same width as the ruler and as kSongLine. Q is its last
// column.
const std::string kListHeader =
    "File Name     File Size  File Date  File Time  Track Title            Q";
const std::string kListRuler =
    "------------  ---------- ---------- ---------  --------------------  --";
// The collection headings leave out the quality column: the header stops after "Track Title" (58
// characters) and the ruler after that column's 20 dashes (67).
const std::string kCollectionHeader = kListHeader.substr(0, 58);
const std::string kCollectionRuler = kListRuler.substr(0, 67);
const std::string kFormFeed = "\f";

// The record both reports' worked examples start from.
TrackRecord SongRecord() {
  TrackRecord record = MakeRecord("SONG.MOD", "my tune", 123456, 7);
  record.FileDate.Set("05-17-1993");
  record.FileTime.Set("14:05:08");
  return record;
}

// The name takes 14 columns. The size is right-aligned in 10 with comma groups, followed by the
// date and the time. The title is padded to 20 characters from column 47, and the last four bytes
// hold quality 7.
const std::string kSongLine =
    "SONG.MOD      "
    "   123,456 05-17-1993 14:05:08   my tune" +
    std::string(13, ' ') + "  7 ";

// Each copy is renamed R00000.MOD, R00001.MOD and so on, so the row order and each name are known.
// The 10-character name fits the 16-byte buffer.
std::vector<TrackRecord> Numbered(int count, const TrackRecord& base) {
  std::vector<TrackRecord> records;
  for (int i = 0; i < count; ++i) {
    TrackRecord record = base;
    char name[16];
    std::snprintf(name, sizeof name, "R%05d.MOD", i);
    record.FileName.Set(name);
    records.push_back(record);
  }
  return records;
}

// How many times `part` occurs in `text`.
int Count(const std::string& text, const std::string& part) {
  // The search restarts one byte after each match, so overlapping matches count: Count("aaa",
  // "aa") is 2.
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Each helper queues the answer before clicking, so the scripted toolkit has it ready when the
// destination box opens.
class Reports : public CommandTest {
 protected:
  void FileList(const std::string& answer) {
    toolkit.AnswerInput("File List", answer);
    Click(ControlId::mnuReportsFileList);
  }
  void Collection(const std::string& answer) {
    toolkit.AnswerInput("Print Collection", answer);
    Click(ControlId::mnuPrintCollection);
  }
  std::string out = dir.File("out.txt");
  std::string device_file = dir.File("prnlist.txt");  // paged as a printer
};

// Besides the bytes, the test checks the box's prompt and its default answer, PRN. The report
// leaves the table at its end.
TEST_F(Reports, TheFileListOfTheWorkedExampleByteForByte) {
  Fill({SongRecord()});
  Start();
  FileList(out);
  EXPECT_EQ(toolkit.boxes().back().text, "Send the File List Where?");
  EXPECT_EQ(toolkit.boxes().back().default_answer, "PRN");
  // Checks that the expected line itself is as wide as the header and ruler.
  ASSERT_EQ(kSongLine.size(), 71u);
  EXPECT_EQ(ReadFile(out), Lines({kListHeader, kListRuler, kSongLine}));
  EXPECT_TRUE(app.table->AtEnd());
  EXPECT_EQ(ShownName(), "SONG.MOD") << "the form holds the last record written";
}

// The collection report cuts the record line at 67 bytes, adds one detail line for each group of
// filled fields, and ends with a form feed line.
TEST_F(Reports, TheCollectionReportOfTheWorkedExampleByteForByte) {
  TrackRecord record = SongRecord();
  record.Patterns.Set("12");
  record.PlayTime.Set("3:45");
  record.Source.Set("Amiga");
  record.Notes.Set("fast");
  Fill({record});
  Start();
  Collection(out);
  EXPECT_EQ(toolkit.boxes().back().text, "Send the collection report where?");
  EXPECT_EQ(ReadFile(out), Lines({kCollectionHeader, kCollectionRuler, kSongLine.substr(0, 67),
                                  "Patterns:  12 Play Time:  3:45      ",
                                  "Quality:  7  Source:  Amiga" + std::string(25, ' '),
                                  "Notes:  fast" + std::string(56, ' '), kFormFeed}));
}

// There are 53 records. The page breaks after the 53rd, so the file ends with a form feed, the
// headings again and a closing form feed. That gives 2 heading lines, 53 record lines and those 4
// lines.
TEST_F(Reports, FileListPaging) {
  const TrackRecord plain = MakeRecord("", "t", 1, 0);
  Fill(Numbered(53, plain));
  Start();
  // With an empty date and time the title still starts at column 47. Quality 0 leaves the last
  // columns blank, so the line is 71 bytes.
  const std::string line = "R00000.MOD  " + std::string(11, ' ') + "1" + std::string(23, ' ') +
                           "t" + std::string(23, ' ');
  FileList(device_file);
  std::string bytes = ReadFile(device_file);
  EXPECT_EQ(Count(bytes, "\f\r\n"), 2) << "a break after the 53rd line and a closing form feed";
  const std::string tail = Lines({kFormFeed, kListHeader, kListRuler, kFormFeed});
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  EXPECT_EQ(Count(bytes, "\r\n"), 2 + 53 + 4);
  EXPECT_EQ(bytes.substr(0, (kListHeader + "\r\n" + kListRuler + "\r\n").size() + 71),
            kListHeader + "\r\n" + kListRuler + "\r\n" + line);

  // A record less: no page break, and so no form feed at all.
  app.table->MoveLast();
  // With 52 records the page never breaks, and no closing form feed is written either.
  app.table->DeleteRecord();
  FileList(device_file);
  EXPECT_EQ(Count(ReadFile(device_file), "\f"), 0);
}

// An empty table writes only the headings. The Collection still ends with its form feed.
TEST_F(Reports, AnEmptyTableListsItsHeadingsOnlyAndAPlainFileIsNeverPaged) {
  Start();
  toolkit.SetText(ControlId::txtSource, "typed");
  FileList(device_file);
  EXPECT_EQ(ReadFile(device_file), Lines({kListHeader, kListRuler}));
  EXPECT_EQ(Text(ControlId::txtSource), "typed") << "an empty walk leaves the form alone";

  Collection(out);
  EXPECT_EQ(ReadFile(out), Lines({kCollectionHeader, kCollectionRuler, kFormFeed}));

  // The 1000 rows go straight into the table in one group, bypassing the form. A plain file still
  // gets one header and no form feed: 2 + 1000 lines.
  app.table->BeginGroup();
  for (const TrackRecord& record : Numbered(1000, MakeRecord("", "", 5, 3))) {
    app.table->InsertRecord(record.Bytes());
  }
  app.table->EndGroup();
  FileList(out);
  const std::string bytes = ReadFile(out);
  EXPECT_EQ(Count(bytes, kListHeader), 1);
  EXPECT_EQ(Count(bytes, "\f"), 0);
  EXPECT_EQ(Count(bytes, "\r\n"), 1002);
}

// A size too wide for its 10 columns is printed with a leading % and pushes the line wider. A
// 15-character name is cut to 12. Size 0 prints as "0". Quality 100 shows only its first two
// digits, and 0 or -2 leave the column blank.
TEST_F(Reports, QualityAndSizeColumnsOfTheFileList) {
  Fill({MakeRecord("A.MOD", "", 100000000, 100), MakeRecord("B.MOD", "", 1, -2),
        MakeRecord("C.MOD", "", 1, 0), MakeRecord("ABCDEFGHIJKLMNO", "", 0, 10)});
  Start();
  FileList(out);
  const std::string bytes = ReadFile(out);
  EXPECT_NE(bytes.find("ABCDEFGHIJKL           0"), std::string::npos);
  EXPECT_NE(bytes.find("A.MOD         %100,000,000 "), std::string::npos);
  EXPECT_NE(bytes.find(std::string(20, ' ') + "  10\r\n"), std::string::npos) << "100 shows as 10";
  EXPECT_EQ(Count(bytes, std::string(20, ' ') + "    \r\n"), 2) << "0 and -2 leave it blank";
}

// Each record fills a different set of detail fields. after() finds the record line by its name
// padded with 11 spaces and returns the line that follows it.
TEST_F(Reports, CollectionDetailLines) {
  const auto with = [](const char* name, const char* patterns, const char* play_time,
                       std::int16_t quality, const char* source, const char* notes) {
    TrackRecord record = MakeRecord(name, "", 1, quality);
    record.Patterns.Set(patterns);
    record.PlayTime.Set(play_time);
    record.Source.Set(source);
    record.Notes.Set(notes);
    return record;
  };
  Fill({with("A", "", "", 0, "", ""), with("B", "", "", 0, "Amiga", ""),
        with("C", "", "", 5, "", ""), with("D", "", "1:00", 0, "", ""),
        with("E", "128", "2:00", -2, "", "  late")});
  Start();
  Collection(out);
  const std::string bytes = ReadFile(out);
  const auto after = [&](const char* name) {
    const auto at = bytes.find(std::string(name) + std::string(11, ' '));
    const auto start = bytes.find("\r\n", at) + 2;
    return bytes.substr(start, bytes.find("\r\n", start) - start);
  };
  EXPECT_EQ(after("A").substr(0, 12), "B" + std::string(11, ' ')) << "A has its record line only";
  EXPECT_EQ(after("B"), "Source:  Amiga" + std::string(25, ' '));
  EXPECT_EQ(after("C"), "Quality:  5  ");
  EXPECT_EQ(after("D"), "Play Time:  1:00      ");
  // A three-digit pattern count leaves no space before "Play Time".
  EXPECT_EQ(after("E"), "Patterns:  128Play Time:  2:00      ");
  // Unlike the File List, the Collection prints a negative quality, and Notes keep their leading
  // spaces.
  EXPECT_NE(bytes.find("\r\nQuality: -2  \r\nNotes:    late" + std::string(54, ' ') + "\r\n"),
            std::string::npos);
}

TEST_F(Reports, ACollectionRecordIsNeverSplitAcrossPages) {
  TrackRecord full = MakeRecord("", "", 1, 1);
  full.Patterns.Set("1");
  full.Notes.Set("n");
  // Four lines each: after 13 records the counter is 54, so the 14th is written whole (58)
  // and the break comes before the 15th.
  Fill(Numbered(15, full));
  Start();
  Collection(device_file);
  std::string bytes = ReadFile(device_file);
  const std::string heading = Lines({kFormFeed, kCollectionHeader, kCollectionRuler});
  const auto at = bytes.find(heading);
  ASSERT_NE(at, std::string::npos);
  // The first thing after the second heading is the 15th record.
  EXPECT_EQ(bytes.compare(at + heading.size(), 10, "R00014.MOD"), 0);
  // Before the break there are 2 heading lines and the 14 records of 4 lines each.
  EXPECT_EQ(Count(bytes.substr(0, at), "\r\n"), 2 + 14 * 4);
  EXPECT_EQ(Count(bytes, "\f"), 2);

  // On a plain file the headings repeat at the same place, without the form feed.
  Collection(out);
  // On a plain file the form feed appears only once, at the very end.
  bytes = ReadFile(out);
  EXPECT_EQ(Count(bytes, kCollectionHeader), 2);
  EXPECT_EQ(Count(bytes, "\f"), 1);
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\f\r\n");

  // When the last record fills the page no heading follows it: just the closing form feed.
  app.table->MoveLast();
  // With 14 records the last one fills the page exactly.
  app.table->DeleteRecord();
  Collection(device_file);
  bytes = ReadFile(device_file);
  EXPECT_EQ(Count(bytes, kCollectionHeader), 1);
  EXPECT_EQ(Count(bytes, "\f"), 1);
}

// An empty answer cancels both reports. An existing file keeps its bytes, and the table is not
// walked to its end.
TEST_F(Reports, AnEmptyAnswerWritesNothingAndLeavesAFileAlone) {
  Fill({SongRecord()});
  Start();
  std::ofstream(out) << "keep me";
  FileList("");
  Collection("");
  EXPECT_EQ(ReadFile(out), "keep me");
  EXPECT_FALSE(app.table->AtEnd());
}

// Each destination that cannot be written gives one Error box with the error and the destination.
// Even when the destination is the catalogue or its -wal file, the catalogue's size stays the
// same, and browsing still works afterwards.
TEST_F(Reports, DestinationsThatCannotBeWrittenAreReportedAndTheProgramGoesOn) {
  Fill({SongRecord()});
  Start();
  const auto size = std::filesystem::file_size(path);
  const struct {
    std::string answer;
    std::string error;
  } cases[] = {
      {dir.File("missing/out.txt"), "Path not found\n" + dir.File("missing/out.txt")},
      {"/dev/full", "Disk full\n/dev/full"},
      {dir.path().string(), "Path/File access error\n" + dir.path().string()},
      {path, "Path/File access error\n" + path},  // the catalogue itself
      {path + "-wal", "Path/File access error\n" + path + "-wal"},
  };
  for (const auto& c : cases) {
    toolkit.AnswerMessage("Error", kAnswerOk, c.error);
    FileList(c.answer);
  }
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(std::filesystem::file_size(path), size);
  Click(ControlId::mnuDataTop);
  EXPECT_EQ(ShownName(), "SONG.MOD");
}

// Sets the locale's character type for one test, as the program does from the environment.
class LocaleScope {
 public:
  // The current name is copied into a string, because the pointer setlocale returns may be
  // overwritten by the next setlocale call.
  explicit LocaleScope(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    EXPECT_NE(std::setlocale(LC_CTYPE, name), nullptr) << name;
  }
  ~LocaleScope() { std::setlocale(LC_CTYPE, saved_.c_str()); }

 private:
  std::string saved_;
};

// The thrown error names the path converted to UTF-8, while the box repeats the bytes exactly as
// typed.
TEST_F(Reports, AnErrorNamesTheDestinationInTheLocalesEncodingAndTheBoxShowsItAsTyped) {
  const LocaleScope utf8("C.UTF-8");
  Start();
  const std::string typed = dir.path().string() + "/caf\x82/out.txt";  // code page 437
  try {
    ReportOutput::Open(typed, path);
    ADD_FAILURE() << "opened";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Path not found");
    EXPECT_EQ(error.path(), dir.path().string() + "/caf\u00E9/out.txt");
  }
  toolkit.AnswerMessage("Error", kAnswerOk, "Path not found\n" + typed);
  FileList(typed);
  EXPECT_TRUE(toolkit.AllAnswered());
}

class Spooler : public Reports {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(bin);
    saved_path_ = std::getenv("PATH");
    setenv("PATH", bin.c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }
  // Writes a /bin/sh script and marks it executable so it can be found on PATH.
  void StandIn(const char* name, const std::string& script) {
    const std::string file = (bin / name).string();
    std::ofstream(file) << "#!/bin/sh\n" << script;
    chmod(file.c_str(), 0755);
  }
  std::filesystem::path bin = dir.path() / "bin";
  std::string log = dir.File("spooled");

 private:
  std::string saved_path_;
};

// " prn: ", with spaces and a colon, means the printer. lp gets "-s -o raw" and reads the report's
// bytes unchanged on its standard input.
TEST_F(Spooler, PrnPrintsThroughLpWithTheReportsBytes) {
  StandIn("lp", "echo \"$@\" > " + log + ".args\n/bin/cat > " + log + "\necho request id\n");
  Fill({SongRecord()});
  Start();
  FileList(" prn: ");
  EXPECT_EQ(ReadFile(log + ".args"), "-s -o raw\n");
  EXPECT_EQ(ReadFile(log), Lines({kListHeader, kListRuler, kSongLine}));
}

// With only lpr on PATH, lpr gets "-l". "LPT1" also means the printer, and the Collection sent
// there carries one form feed.
TEST_F(Spooler, LprServesWhenThereIsNoLp) {
  StandIn("lpr", "echo \"$@\" > " + log + ".args\n/bin/cat > " + log + "\n");
  Fill({SongRecord()});
  Start();
  Collection("LPT1");
  EXPECT_EQ(ReadFile(log + ".args"), "-l\n");
  EXPECT_EQ(Count(ReadFile(log), "\f"), 1);
}

// With no spooler on PATH the box says "Device unavailable". When lp exits 1 it says "Device
// fault". Both boxes name the destination as typed.
TEST_F(Spooler, ARefusedJobOrNoSpoolerIsReported) {
  Fill({SongRecord()});
  Start();
  toolkit.AnswerMessage("Error", kAnswerOk, "Device unavailable\nPRN");
  FileList("PRN");
  StandIn("lp", "exit 1\n");
  toolkit.AnswerMessage("Error", kAnswerOk, "Device fault\nlpt1:");
  FileList("lpt1:");
  EXPECT_TRUE(toolkit.AllAnswered());
}

}  // namespace
}  // namespace trovane
