#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "commands.h"
#include "errors.h"
#include "reports/report_output.h"
#include "support/command_test.h"

namespace trovane {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

const std::string kListHeader =
    "File Name     File Size  File Date  File Time  Track Title            Q";
const std::string kListRuler =
    "------------  ---------- ---------- ---------  --------------------  --";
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

const std::string kSongLine =
    "SONG.MOD      "
    "   123,456 05-17-1993 14:05:08   my tune" +
    std::string(13, ' ') + "  7 ";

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
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

class Reports : public CommandTest {
 protected:
  void FileList(const std::string& answer) {
    toolkit.AnswerInput("File List", answer);
    Click(ControlId::mnuReportsFileList);
  }
  void Collection(const std::string& answer) {
    toolkit.AnswerInput("Print Collection", answer);
    Click(ControlId::mnuReportsPrintCollection);
  }
  std::string out = dir.File("out.txt");
  std::string device_file = dir.File("prnlist.txt");  // paged as a printer
};

// Sets the locale's character type for one test, as the program does from the environment.
class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    EXPECT_NE(std::setlocale(LC_CTYPE, name), nullptr) << name;
  }
  ~LocaleScope() { std::setlocale(LC_CTYPE, saved_.c_str()); }

 private:
  std::string saved_;
};

TEST_F(Reports, TheFileListOfTheWorkedExampleByteForByte) {
  Fill({SongRecord()});
  Start();
  FileList(out);
  EXPECT_EQ(toolkit.boxes().back().text, "Send the File List Where?");
  EXPECT_EQ(toolkit.boxes().back().default_answer, "PRN");
  ASSERT_EQ(kSongLine.size(), 71u);
  EXPECT_EQ(ReadFile(out), Lines({kListHeader, kListRuler, kSongLine}));
  EXPECT_EQ(ShownName(), "SONG.MOD") << "the form holds the last record written";
  EXPECT_FALSE(app.table->AtEnd()) << "and the table stands on it, so Update means it";
}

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

TEST_F(Reports, FileListPaging) {
  const TrackRecord plain = MakeRecord("", "t", 1, 0);
  Fill(Numbered(53, plain));
  Start();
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
  app.table->DeleteRecord();
  FileList(device_file);
  EXPECT_EQ(Count(ReadFile(device_file), "\f"), 0);
}

TEST_F(Reports, AnEmptyTableListsItsHeadingsOnlyAndAPlainFileIsNeverPaged) {
  Start();
  toolkit.SetText(ControlId::txtSource, "typed");
  FileList(device_file);
  EXPECT_EQ(ReadFile(device_file), Lines({kListHeader, kListRuler}));
  EXPECT_EQ(Text(ControlId::txtSource), "typed") << "an empty walk leaves the form alone";

  Collection(out);
  EXPECT_EQ(ReadFile(out), Lines({kCollectionHeader, kCollectionRuler, kFormFeed}));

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
  EXPECT_EQ(after("E"), "Patterns:  128Play Time:  2:00      ");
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
  EXPECT_EQ(bytes.compare(at + heading.size(), 10, "R00014.MOD"), 0);
  EXPECT_EQ(Count(bytes.substr(0, at), "\r\n"), 2 + 14 * 4);
  EXPECT_EQ(Count(bytes, "\f"), 2);

  // On a plain file the headings repeat at the same place, without the form feed.
  Collection(out);
  bytes = ReadFile(out);
  EXPECT_EQ(Count(bytes, kCollectionHeader), 2);
  EXPECT_EQ(Count(bytes, "\f"), 1);
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\f\r\n");

  // When the last record fills the page no heading follows it: just the closing form feed.
  app.table->MoveLast();
  app.table->DeleteRecord();
  Collection(device_file);
  bytes = ReadFile(device_file);
  EXPECT_EQ(Count(bytes, kCollectionHeader), 1);
  EXPECT_EQ(Count(bytes, "\f"), 1);
}

TEST_F(Reports, AnEmptyAnswerWritesNothingAndLeavesAFileAlone) {
  Fill({SongRecord()});
  Start();
  std::ofstream(out) << "keep me";
  FileList("");
  Collection("");
  EXPECT_EQ(ReadFile(out), "keep me");
  EXPECT_FALSE(app.table->AtEnd());
}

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
    toolkit.AnswerMessage("Error", Answer::kOk, c.error);
    FileList(c.answer);
  }
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(std::filesystem::file_size(path), size);
  Click(ControlId::mnuDataTop);
  EXPECT_EQ(ShownName(), "SONG.MOD");
}

// A terminal draws a long command's screen a few times a second, so only the records a frame
// shows are put on the form; but the form always ends on the record last printed, even when
// the report fails part way, so that Update never writes one record's facts into another.
TEST_F(Reports, OnlyRecordsAFrameShowsGoOnTheFormAndItEndsOnTheLastPrinted) {
  Fill(Numbered(3000, SongRecord()));
  Start();
  toolkit.DrawEveryRefreshes(1000);
  for (const bool collection : {false, true}) {
    const int calls = toolkit.SetTextCalls();
    collection ? Collection(out) : FileList(out);
    EXPECT_LT(toolkit.SetTextCalls() - calls, 100) << collection;
    EXPECT_EQ(ShownName(), "R02999.MOD") << collection;
  }
  // More than the output's buffer holds, so the write fails part way through the records.
  toolkit.AnswerMessage("Error", Answer::kOk, "Disk full\n/dev/full");
  FileList("/dev/full");
  EXPECT_TRUE(toolkit.AllAnswered());
  ASSERT_FALSE(app.table->AtEnd());
  TrackRecord current{};
  app.table->RetrieveRecord(current.Bytes());
  EXPECT_NE(std::string(current.FileName.View()).rfind("R02999", 0), 0u);
  EXPECT_EQ(ShownName(), std::string(current.FileName.View()).substr(0, 10));
}

// However a report ends, the form, the path row, Play and Update all mean one record: the one
// the table stands on. A report that shows the records it prints ends standing on the last.
TEST_F(Reports, AfterEveryReportTheFormAndThePathRowAreTheRecordTheTableStandsOn) {
  struct Case {
    ControlId menu;
    const char* title;
    std::string destination;
    bool fails;
    const char* ends_on;  // the file name on show afterwards; "" for none
  };
  const std::vector<Case> cases{
      {ControlId::mnuReportsFileList, "File List", out, false, "C.MOD"},
      {ControlId::mnuReportsFileList, "File List", "/dev/full", true, "C.MOD"},
      {ControlId::mnuReportsPrintCollection, "Print Collection", out, false, "C.MOD"},
      {ControlId::mnuReportsPrintCollection, "Print Collection", "/dev/full", true, "C.MOD"},
      {ControlId::mnuReportsExport, "Export", out, false, ""},
      {ControlId::mnuReportsDuplicates, "Duplicates", out, false, "B.MOD"},
  };
  {
    const auto table = OpenCatalogue(path);
    for (const char* name : {"A.MOD", "B.MOD", "C.MOD"}) {
      table->InsertRecord(MakeRecord(name, "tune").Bytes(),
                          SideFields{std::string("/music/") + name, std::nullopt});
    }
  }
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " to " + c.destination);
    Click(ControlId::mnuDataTop);
    Click(ControlId::cmdNext);
    ASSERT_EQ(toolkit.PathRow(), "missing: /music/B.MOD");  // no such file here
    toolkit.SetText(ControlId::txtSource, "typed");
    toolkit.AnswerInput(c.title, c.destination);
    if (c.fails) toolkit.AnswerMessage("Error", Answer::kOk);
    Click(c.menu);
    ASSERT_TRUE(toolkit.AllAnswered());

    EXPECT_EQ(ShownName(), c.ends_on);
    if (std::string_view(c.ends_on).empty()) {
      EXPECT_EQ(app.table->CurrentRowId(), 0);
      EXPECT_EQ(toolkit.PathRow(), "");
      EXPECT_EQ(app.record_path, "");
      continue;
    }
    TrackRecord current{};
    app.table->RetrieveRecord(current.Bytes());
    EXPECT_EQ(std::string(current.FileName.View()).substr(0, 5), c.ends_on);
    const std::string where = std::string("/music/") + c.ends_on;
    EXPECT_EQ(toolkit.PathRow(), "missing: " + where);
    EXPECT_EQ(app.record_path, where) << "what Play plays";
    toolkit.SetText(ControlId::txtNotes, "noted");
    Click(ControlId::mnuDataUpdate);  // any error box fails the test
    app.table->RetrieveRecord(current.Bytes());
    EXPECT_EQ(std::string(current.Notes.View()).substr(0, 5), "noted");
    EXPECT_EQ(std::string(current.FileName.View()).substr(0, 5), c.ends_on);
  }
}

// A report that is written says on the status line how many records went where.
TEST_F(Reports, AWrittenReportSaysHowManyRecordsWentWhere) {
  {
    const auto table = OpenCatalogue(path);
    const ContentHashBytes same{1, 2, 3};
    const ContentHashBytes other{4, 5, 6};
    table->InsertRecord(MakeRecord("A.MOD").Bytes(), SideFields{"/music/A.MOD", other});
    table->InsertRecord(MakeRecord("B.MOD").Bytes(), SideFields{"/music/B.MOD", same});
    table->InsertRecord(MakeRecord("C.MOD").Bytes(), SideFields{"/music/C.MOD", same});
  }
  Start();
  const struct {
    ControlId menu;
    const char* title;
    const char* said;
  } cases[] = {{ControlId::mnuReportsFileList, "File List", "File List: 3 records to "},
               {ControlId::mnuReportsPrintCollection, "Print Collection", "Print Collection: 3 records to "},
               {ControlId::mnuReportsExport, "Export", "Export: 3 records to "},
               {ControlId::mnuReportsDuplicates, "Duplicates", "Duplicates: 2 records to "}};
  for (const auto& c : cases) {
    toolkit.AnswerInput(c.title, out);
    Click(c.menu);
    ASSERT_FALSE(toolkit.Results().empty()) << c.title;
    EXPECT_EQ(toolkit.Results().back(), c.said + out);
  }
  // A report that fails says nothing there: its box says why.
  const std::size_t said = toolkit.Results().size();
  toolkit.AnswerMessage("Error", Answer::kOk);
  FileList("/dev/full");
  EXPECT_EQ(toolkit.Results().size(), said);
}

TEST_F(Reports, AnErrorNamesTheDestinationInTheLocalesEncodingAndTheBoxShowsItAsTyped) {
  const LocaleScope utf8("C.UTF-8");
  Start();
  const std::string typed = dir.path().string() + "/caf\x82/out.txt";  // code page 437
  try {
    ReportOutput::Open(typed, path, {app.device_timeout, {}});
    ADD_FAILURE() << "opened";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Path not found");
    EXPECT_EQ(error.path(), dir.path().string() + "/caf\u00E9/out.txt");
  }
  toolkit.AnswerMessage("Error", Answer::kOk, "Path not found\n" + typed);
  FileList(typed);
  EXPECT_TRUE(toolkit.AllAnswered());
}

// A title as a module file may carry it: ESC, BEL, CR, LF, FF and an é, 11 bytes.
const std::string kHostileTitle = "\x1b[31m\x82t\x07\r\n\f";

TrackRecord HostileRecord() {
  TrackRecord record = SongRecord();
  record.TrackTitle.Set(kHostileTitle);
  return record;
}

// The worked example's record line up to and with another title, given as the destination
// receives its 20 characters; the file list's line goes on with the quality column.
std::string SongLineTitled(const std::string& title) {
  return kSongLine.substr(0, 47) + title;
}

TEST_F(Reports, AFileShowsEveryCharacterAsItsGlyphAndNeverAControlCode) {
  Fill({HostileRecord()});
  Start();
  {
    const LocaleScope utf8("C.UTF-8");
    Collection(out);
    EXPECT_EQ(
        ReadFile(out),
        Lines({kCollectionHeader, kCollectionRuler,
               SongLineTitled("\u2190[31m\u00E9t\u2022\u266A\u25D9\u2640" + std::string(9, ' ')),
               "Quality:  7  ", kFormFeed}));
  }
  // A locale that cannot write the glyphs gets '?' for them.
  FileList(out);
  EXPECT_EQ(ReadFile(out), Lines({kListHeader, kListRuler,
                                  SongLineTitled("?[31m?t????" + std::string(9, ' ') + "  7 ")}));
}

// Stand-in spoolers: shell scripts named lp or lpr in a directory that is the whole PATH while
// the test runs, so no real printer is ever asked.
class StandInSpoolers {
 public:
  explicit StandInSpoolers(std::filesystem::path bin) : bin_(std::move(bin)) {
    std::filesystem::create_directory(bin_);
    saved_path_ = std::getenv("PATH");
    setenv("PATH", bin_.c_str(), 1);
  }
  ~StandInSpoolers() { setenv("PATH", saved_path_.c_str(), 1); }
  void Add(const char* name, const std::string& script) {
    const std::string file = (bin_ / name).string();
    std::ofstream(file) << "#!/bin/sh\n" << script;
    chmod(file.c_str(), 0755);
  }

 private:
  std::filesystem::path bin_;
  std::string saved_path_;
};

// The process a stand-in spooler wrote its number to has gone, reaped: not even a zombie.
bool Gone(const std::string& pid_file) {
  const std::string pid = ReadFile(pid_file);
  if (pid.empty()) {
    ADD_FAILURE() << "the spooler never started";
    return false;
  }
  return kill(std::stoi(pid), 0) != 0 && errno == ESRCH;
}

class Spooler : public Reports {
 protected:
  void StandIn(const char* name, const std::string& script) { spoolers_.Add(name, script); }
  std::string log = dir.File("spooled");
  std::string pid_file = dir.File("spooler.pid");

 private:
  StandInSpoolers spoolers_{dir.path() / "bin"};
};

TEST_F(Spooler, PrnPrintsThroughLpWithTheReportsBytes) {
  StandIn("lp", "echo \"$@\" > " + log + ".args\n/bin/cat > " + log + "\necho request id\n");
  Fill({SongRecord()});
  Start();
  FileList(" prn: ");
  EXPECT_EQ(toolkit.Results().back(), "File List: 1 record to PRN");
  EXPECT_EQ(ReadFile(log + ".args"), "-s -o raw\n");
  EXPECT_EQ(ReadFile(log), Lines({kListHeader, kListRuler, kSongLine}));
}

TEST_F(Spooler, LprServesWhenThereIsNoLp) {
  StandIn("lpr", "echo \"$@\" > " + log + ".args\n/bin/cat > " + log + "\n");
  Fill({SongRecord()});
  Start();
  Collection("LPT1");
  EXPECT_EQ(ReadFile(log + ".args"), "-l\n");
  EXPECT_EQ(Count(ReadFile(log), "\f"), 1);
}

TEST_F(Spooler, APrinterGetsCodePage437WithQuestionMarksForControlBytes) {
  StandIn("lp", "/bin/cat > " + log + "\n");
  Fill({HostileRecord()});
  Start();
  const LocaleScope utf8("C.UTF-8");  // the locale has no say in what a printer gets
  FileList("PRN");
  EXPECT_EQ(ReadFile(log),
            Lines({kListHeader, kListRuler,
                   SongLineTitled("?[31m\x82t????" + std::string(9, ' ') + "  7 ")}));
}

TEST_F(Spooler, AFieldNeverWrittenIsBlankNotARunOfQuestionMarks) {
  StandIn("lp", "/bin/cat >> " + log + "\n");
  TrackRecord record{};  // zero bytes, as the record buffer is at start
  record.FileName.Set("ZERO.MOD");
  record.FileSize = 1;
  Fill({record});
  Start();
  FileList("PRN");
  Collection("PRN");
  const std::string line = "ZERO.MOD" + std::string(15, ' ') + "1" + std::string(43, ' ');
  EXPECT_EQ(ReadFile(log), Lines({kListHeader, kListRuler, line + "    ", kCollectionHeader,
                                  kCollectionRuler, line, kFormFeed}))
      << "blank columns, and no detail line";
}

TEST_F(Spooler, ASpoolerThatOpensDevStdinGetsTheReport) {
  StandIn("lp", "/bin/cat /dev/stdin > " + log + "\n");
  Fill({SongRecord()});
  Start();
  FileList("PRN");
  EXPECT_EQ(ReadFile(log), Lines({kListHeader, kListRuler, kSongLine}));
}

TEST_F(Spooler, ARefusedJobOrNoSpoolerIsReportedAndNeverEndsTheProgram) {
  Fill(Numbered(2000, MakeRecord("", "t", 1, 1)));  // more than a pipe holds
  Start();
  toolkit.AnswerMessage("Error", Answer::kOk, "Device unavailable\nPRN");
  FileList("PRN");
  const struct {
    const char* script;
    const char* answer;
  } cases[] = {
      {"/bin/cat > /dev/null\nexit 1\n", "lpt1:"},
      // Gone before it read a byte: the writes meet a pipe with no reader, and SIGPIPE with
      // them, which would end the test program if it got through.
      {"exit 0\n", "PRN"},
  };
  for (const auto& c : cases) {
    StandIn("lp", c.script);
    toolkit.AnswerMessage("Error", Answer::kOk, std::string("Device fault\n") + c.answer);
    FileList(c.answer);
  }
  EXPECT_TRUE(toolkit.AllAnswered());
}

TEST_F(Spooler, ASpoolerThatDoesNotFinishTimesOutAndIsReaped) {
  StandIn("lp", "/bin/cat > " + log + "\necho $$ > " + pid_file + "\nexec /bin/sleep 10\n");
  Fill({SongRecord()});
  Start();
  app.device_timeout = std::chrono::milliseconds(300);
  toolkit.AnswerMessage("Error", Answer::kOk, "Device timeout\nPRN");
  Collection("PRN");
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Count(ReadFile(log), "\r\n"), 5) << "the whole report reached the spooler";
  EXPECT_TRUE(Gone(pid_file));
}

// --- Destinations that keep the report waiting -------------------------------------------------

// A FIFO in the test's directory, its read end held by the test.
class Fifo {
 public:
  explicit Fifo(std::string path) : path_(std::move(path)) {
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
  }
  ~Fifo() {
    if (reader_ >= 0) close(reader_);
  }
  const std::string& path() const { return path_; }
  // Opens the read end, without waiting for a writer.
  void OpenReader() { reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
  // Reads until the writer has closed its end; false when it has not by the deadline. Opens
  // the read end first if the test has not.
  bool ReadToEnd(std::string& bytes, std::chrono::seconds deadline = std::chrono::seconds(10)) {
    if (reader_ < 0) OpenReader();
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Until a writer has come and gone, poll waits; a read on an empty FIFO without a writer
    // says end of file even before one came.
    while (std::chrono::steady_clock::now() < end) {
      pollfd ready{reader_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char chunk[65536];
      const ssize_t n = read(reader_, chunk, sizeof chunk);
      if (n == 0) return true;
      if (n > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return false;
  }

 private:
  std::string path_;
  int reader_ = -1;
};

// Runs `rescue` on a thread of its own if the test is still running after `deadline`, so that a
// report that blocks for ever makes the test fail instead of hanging it.
class Watchdog {
 public:
  Watchdog(std::chrono::seconds deadline, std::function<void()> rescue)
      : thread_([this, deadline, rescue = std::move(rescue)] {
          std::unique_lock lock(mutex_);
          if (done_changed_.wait_for(lock, deadline, [this] { return done_; })) return;
          fired_ = true;
          lock.unlock();
          rescue();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    thread_.join();
  }
  // Stops it; true when it had to come to the rescue.
  bool Fired() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

constexpr auto kBlockedFor = std::chrono::seconds(10);

TEST_F(Reports, AFifoIsWrittenLikeAFile) {
  Fill(Numbered(2000, MakeRecord("", "t", 1, 1)));
  Start();
  FileList(out);
  Fifo fifo(dir.File("fifo"));
  fifo.OpenReader();
  std::string bytes;
  bool ended = false;
  std::thread reader([&] { ended = fifo.ReadToEnd(bytes); });
  FileList(fifo.path());
  reader.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(bytes, ReadFile(out));
}

TEST_F(Reports, AFifoWithNoReaderIsUnavailableAndOpeningItNeverWaits) {
  Fill({SongRecord()});
  Start();
  Fifo fifo(dir.File("fifo"));
  std::string rescued;
  Watchdog watchdog(kBlockedFor, [&] { fifo.ReadToEnd(rescued); });
  toolkit.AnswerMessage("Error", Answer::kOk, "Device unavailable\n" + fifo.path());
  FileList(fifo.path());
  EXPECT_FALSE(watchdog.Fired()) << "opening waited for a reader";
  EXPECT_TRUE(toolkit.AllAnswered());
}

TEST_F(Reports, ADestinationThatTakesNothingTimesOut) {
  Fill(Numbered(2000, MakeRecord("", "t", 1, 1)));  // more than a pipe holds
  Start();
  app.device_timeout = std::chrono::milliseconds(300);
  Fifo fifo(dir.File("fifo"));
  fifo.OpenReader();  // and never read
  std::string rescued;
  Watchdog watchdog(kBlockedFor, [&] { fifo.ReadToEnd(rescued); });
  toolkit.AnswerMessage("Error", Answer::kOk, "Device timeout\n" + fifo.path());
  FileList(fifo.path());
  EXPECT_FALSE(watchdog.Fired()) << "the write waited for the reader";
  EXPECT_TRUE(toolkit.AllAnswered());
  std::string bytes;
  EXPECT_TRUE(fifo.ReadToEnd(bytes)) << "channel 2 is closed";
  EXPECT_GE(bytes.size(), 4096u);
}

TEST_F(Reports, ATerminalDeviceIsWrittenAsItTakesTheReportAndTimesOutWhenItTakesNothing) {
  Fill(Numbered(2000, MakeRecord("", "t", 1, 1)));  // more than a terminal's buffers hold
  Start();
  app.device_timeout = std::chrono::milliseconds(300);
  FileList(out);
  int master = -1;
  int slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);  // bytes pass unchanged: no CR added before each LF
  tcsetattr(slave, TCSANOW, &raw);

  // Read as fast as it comes, until the whole report is there.
  const std::size_t expected = ReadFile(out).size();
  std::string bytes;
  std::thread reader([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bytes.size() < expected && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{master, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(master, chunk, sizeof chunk);
      if (n > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    }
  });
  FileList(name);
  reader.join();
  EXPECT_EQ(bytes, ReadFile(out));

  // Nobody reads now.
  toolkit.AnswerMessage("Error", Answer::kOk, std::string("Device timeout\n") + name);
  FileList(name);
  EXPECT_TRUE(toolkit.AllAnswered());
  close(slave);
  close(master);
}

// A toolkit that gets SIGTERM as soon as a report waits: its Refresh throws ProgramEnd, as the
// terminal's does, when it is called twice with nothing shown in between. The walk shows a
// record before each of its refreshes; a wait refreshes without showing anything.
class SignalledToolkit : public ScriptedToolkit {
 public:
  void Refresh() override {
    ScriptedToolkit::Refresh();
    const int shown = SetTextCalls();
    if (shown == shown_at_last_refresh_) throw ProgramEnd{128 + SIGTERM};
    shown_at_last_refresh_ = shown;
  }

 private:
  int shown_at_last_refresh_ = -1;
};

// While a report waits for its destination, the terminal is still answered: a SIGTERM ends the
// program, and the report leaves neither channel 2 open nor a spooler running. The device
// timeout stays at its 30 seconds, so only the terminal can end these waits.
class WaitingReport : public ::testing::Test {
 protected:
  void SetUp() override {
    FillCatalogue(path, Numbered(2000, MakeRecord("", "t", 1, 1)));  // more than a pipe holds
    toolkit.RunForm([this](ControlId control, Event event) { Dispatch(app, control, event); });
  }
  // Runs the file list to `answer`; the exit status the program ended with, if it did.
  std::optional<int> FileListEnds(const std::string& answer) {
    toolkit.AnswerInput("File List", answer);
    try {
      toolkit.Click(ControlId::mnuReportsFileList);
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return std::nullopt;
  }

  TempDir dir;
  std::string path = dir.File("TROVANE.DBZ");
  SignalledToolkit toolkit;
  App app{toolkit, {}, path};
  StandInSpoolers spoolers{dir.path() / "bin"};
  std::string log = dir.File("spooled");
  std::string pid_file = dir.File("spooler.pid");
};

TEST_F(WaitingReport, ForASpoolerThatReadsNothing) {
  spoolers.Add("lp", "echo $$ > " + pid_file + "\nexec /bin/sleep 10\n");
  EXPECT_EQ(FileListEnds("PRN"), 128 + SIGTERM);
  EXPECT_TRUE(Gone(pid_file));
}

TEST_F(WaitingReport, ForASpoolerThatDoesNotFinish) {
  // Its number first: the report's wait may end it as soon as the last byte is taken.
  spoolers.Add("lp", "echo $$ > " + pid_file + "\n/bin/cat > " + log + "\nexec /bin/sleep 10\n");
  EXPECT_EQ(FileListEnds("PRN"), 128 + SIGTERM);
  EXPECT_TRUE(Gone(pid_file));
}

TEST_F(WaitingReport, ForAFifoThatNobodyReads) {
  Fifo fifo(dir.File("fifo"));
  fifo.OpenReader();
  std::string rescued;
  Watchdog watchdog(kBlockedFor, [&] { fifo.ReadToEnd(rescued); });
  EXPECT_EQ(FileListEnds(fifo.path()), 128 + SIGTERM);
  EXPECT_FALSE(watchdog.Fired()) << "the write waited for the reader";
  std::string bytes;
  EXPECT_TRUE(fifo.ReadToEnd(bytes)) << "channel 2 is closed";
}

}  // namespace
}  // namespace trovane
