/*
 * Drives the Read Directory command through a scripted toolkit, from the menu and from start-up
 * paths, and checks what lands in the catalogue and on the form. The DirectoryImport fixture makes
 * a mods directory for each test. Its Import queues the answer to the IMPORT input box and then
 * clicks the menu item, and Copy makes a fresh directory holding the same files with the same
 * names and dates. Answers to later boxes are queued before the action that asks for them, and
 * AllAnswered confirms that each one was used. Further tests race the import against a file
 * turning into a FIFO and against names being swapped between files.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "record_form/record_entry.h"
#include "catalogue/catalogue.h"
#include "support/command_test.h"
#include "support/module_files.h"

namespace trovane {
namespace {

// 1994-03-07 14:05:09 UTC
constexpr std::time_t kMarch1994 = 763049109;

class DirectoryImport : public CommandTest {
 protected:
  // Fixing the zone to UTC makes the dates and times taken from file timestamps the same on every
  // machine.
  void SetUp() override {
    UseTimeZone("UTC");
    std::filesystem::create_directory(modules);
  }
  std::string Module(std::string_view name) const { return (modules / name).string(); }
  // The answer is queued before the click because the command asks for the directory while it
  // runs. This helper does not check AllAnswered; each test does.
  void Import(const std::string& directory) {
    toolkit.AnswerInput("IMPORT", directory);
    Click(ControlId::mnuDataReadDirectory);
  }
  void ExpectDuplicateQuestion(const std::string& name, Answer answer) {
    toolkit.AnswerMessage("Duplicate", answer,
                          name + " is already in the database - add it again?");
  }

  // A copy of the module files, dates included, in a second directory: the same names, as a
  // user's second copy of a collection has them, but other paths, so an import of it meets the
  // names already catalogued rather than the very files.
  std::string Copy() const {
    // copies_ is mutable so that a const Copy can number each copy, and repeated copies in one
    // test never collide.
    const auto copy = dir.path() / ("copy" + std::to_string(++copies_));
    std::filesystem::create_directory(copy);
    for (const auto& entry : std::filesystem::directory_iterator(modules)) {
      if (!entry.is_regular_file()) continue;
      const auto to = copy / entry.path().filename();
      std::filesystem::copy_file(entry.path(), to);
      // The modification time is set explicitly so that each copy carries the original's date and
      // time, and an import of it stores the same facts.
      std::filesystem::last_write_time(to, std::filesystem::last_write_time(entry.path()));
    }
    return copy.string();
  }

  std::filesystem::path modules = dir.path() / "mods";
  mutable int copies_ = 0;
};

TEST_F(DirectoryImport, EveryModuleFileLandsWithItsFactsAndTheFormsOtherFields) {
  WriteModule(Module("b.mod"), std::string("Beta\0junk", 9), kMarch1994);
  WriteModule(Module("A.MOD"), std::string("Alpha\0", 6), kMarch1994);
  WriteModule(Module("c.Mod"), "", kMarch1994);
  WriteModule(Module(".hidden.mod"), "hidden");
  WriteModule(Module("notes.txt"), "not a module");
  WriteModule(Module("r.mod"), std::string(1200, 'R'), kMarch1994);
  chmod(Module("r.mod").c_str(), 0444);
  std::filesystem::create_directory(modules / "x.mod");
  std::filesystem::create_symlink("A.MOD", modules / "link.mod");
  Start();
  toolkit.SetText(ControlId::txtSource, "Amiga");
  toolkit.SetText(ControlId::txtInstruments, "31");
  toolkit.SetText(ControlId::cmbQuality, "7");
  toolkit.SetText(ControlId::txtNotes, "kept");

  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered());
  // Rows lists name/title in File Name order. The hidden file, the .txt file and the directory
  // x.mod are absent, a title stops at its first NUL, the empty c.Mod has none, and the read-only
  // r.mod is still read.
  EXPECT_EQ(Rows(), "A.MOD/Alpha b.mod/Beta c.Mod link.mod/Alpha r.mod/RRRRRRRRRRRRRRRRRRR");

  // The form shows the last file added, as it is stored.
  EXPECT_EQ(Text(ControlId::txtFileName), "r.mod" + std::string(10, ' '));
  EXPECT_EQ(Text(ControlId::txtTrackTitle), std::string(19, 'R') + ' ');
  EXPECT_EQ(Text(ControlId::txtFileDate), "03-07-1994");
  EXPECT_EQ(Text(ControlId::txtFileTime), "14:05:08  ");
  EXPECT_EQ(Text(ControlId::txtFileSize), "1,200");
  EXPECT_EQ(Text(ControlId::txtSource), "Amiga" + std::string(25, ' '));

  Click(ControlId::mnuDataTop);
  EXPECT_EQ(ShownName(), "A.MOD");
  EXPECT_EQ(Text(ControlId::txtFileSize), "6");
  EXPECT_EQ(Text(ControlId::txtFileDate), "03-07-1994");
  EXPECT_EQ(Text(ControlId::txtSource), "Amiga" + std::string(25, ' '));
  EXPECT_EQ(Text(ControlId::txtInstruments), "31   ");
  EXPECT_EQ(Text(ControlId::cmbQuality), "7");
  EXPECT_EQ(Text(ControlId::txtNotes), "kept" + std::string(56, ' '));
  // Three steps from A.MOD pass b.mod and c.Mod, which follows the order shown in Rows.
  Click(ControlId::cmdNext);
  Click(ControlId::cmdNext);
  Click(ControlId::cmdNext);
  EXPECT_EQ(ShownName(), "link.mod");
  EXPECT_EQ(Text(ControlId::txtFileSize), "6") << "a link counts with the file it leads to";
}

// The record buffer starts as zero bytes; shown as they are, they went into every record the
// first import made and into everything typed beside them.
TEST_F(DirectoryImport, AnImportRightAfterAFirstStartStoresNoZeroBytes) {
  WriteModule(Module("A.MOD"), std::string("Alpha\0", 6), kMarch1994);
  Start();
  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered());
  const auto table = OpenCatalogue(path);
  table->SetIndex("FileName");
  table->MoveFirst();
  ASSERT_FALSE(table->AtEnd());
  TrackRecord stored;
  table->RetrieveRecord(stored.Bytes());
  for (const std::string_view field :
       {stored.FileName.View(), stored.FileDate.View(), stored.FileTime.View(),
        stored.TrackTitle.View(), stored.Patterns.View(), stored.Instruments.View(),
        stored.PlayTime.View(), stored.Source.View(), stored.Notes.View()}) {
    // A field is printed in quotes when it fails, so any NUL bytes in it show their place.
    EXPECT_EQ(field.find('\0'), std::string_view::npos) << "\"" << field << "\"";
  }
  EXPECT_EQ(stored.Source.View(), std::string(30, ' '));
}

TEST_F(DirectoryImport, ASecondImportAsksAboutEveryCataloguedName) {
  for (const char* name : {"A.MOD", "B.MOD", "C.MOD", "D.MOD"}) {
    WriteModule(Module(name), std::string(name) + '\0', kMarch1994);
  }
  Start();
  // A trailing slash on the directory is accepted like the bare path.
  Import(modules.string() + "/");
  EXPECT_EQ(Rows(), "A.MOD/A.MOD B.MOD/B.MOD C.MOD/C.MOD D.MOD/D.MOD");

  // B.MOD is rewritten before the copy is made, so the copy's B.MOD has the title "changed" and
  // answering Yes adds a second B.MOD row.
  WriteModule(Module("B.MOD"), std::string("changed\0", 8), kMarch1994);
  ExpectDuplicateQuestion("A.MOD", Answer::kNo);
  ExpectDuplicateQuestion("B.MOD", Answer::kYes);  // a new title: a second row
  // Cancel brings up the Exit? box: No goes on to the next file, and Yes ends the import, so D.MOD
  // is asked about but not added.
  ExpectDuplicateQuestion("C.MOD", Answer::kCancel);
  toolkit.AnswerMessage("Exit?", Answer::kNo, "Exit the Import Process?");
  ExpectDuplicateQuestion("D.MOD", Answer::kCancel);
  toolkit.AnswerMessage("Exit?", Answer::kYes, "Exit the Import Process?");
  Import(Copy());
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(toolkit.boxes()[2].style, BoxStyle::kYesNoCancelAll);
  EXPECT_EQ(Rows(), "A.MOD/A.MOD B.MOD/B.MOD B.MOD/changed C.MOD/C.MOD D.MOD/D.MOD");
  EXPECT_EQ(ShownName(), "D.MOD") << "the form shows the record the import stopped on";
  EXPECT_EQ(Text(ControlId::txtTrackTitle), "D.MOD" + std::string(15, ' '));
}

// However an import ends, the form shows the record the table stands on, so an Update right
// after it writes that record back as it was, never another file's facts into it.
struct ImportEnding {
  const char* name;
  std::vector<std::pair<const char*, Answer>> answers;  // box title, answer
  const char* shown;                                 // the record on show afterwards
};

// Lets gtest print a parameter by its name rather than by its bytes.
void PrintTo(const ImportEnding& ending, std::ostream* out) {
  *out << ending.name;
}

class ImportEnds : public DirectoryImport, public ::testing::WithParamInterface<ImportEnding> {};

TEST_P(ImportEnds, OnTheRecordTheTableStandsOnAndUpdateChangesNothing) {
  WriteModule(Module("area1-game2.mod"), std::string("one\0", 4), kMarch1994);
  // The second file differs in size (8) and in time (an hour later), so the facts on the form show
  // which file's record is on display.
  WriteModule(Module("area3-game.mod"), std::string("three\0xx", 8), kMarch1994 + 3600);
  Start();
  Import(modules.string());
  const std::string before = Rows();
  ASSERT_EQ(before, "area1-game2.mod/one area3-game.mod/three");

  // Typed Source text must not survive onto the shown record (it is expected blank below), which
  // shows that the form was reloaded from the table.
  toolkit.SetText(ControlId::txtSource, "typed before the import");
  for (const auto& [title, answer] : GetParam().answers)
    toolkit.AnswerMessage(title, answer);
  Import(Copy());
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(ShownName(), GetParam().shown);
  const TrackRecord shown = ReadForm(toolkit);
  // The expected values depend on which record is shown; "one" is stored padded, so its first five
  // characters are "one  ".
  EXPECT_EQ(shown.TrackTitle.View().substr(0, 5),
            std::string(GetParam().shown) == "area1-game2.mod" ? "one  " : "three");
  EXPECT_EQ(shown.FileSize, std::string(GetParam().shown) == "area1-game2.mod" ? 4 : 8);
  EXPECT_EQ(shown.Source.View(), std::string(30, ' '));

  // Update writes the form back, so an unchanged Rows proves the form held the table's record
  // exactly.
  Click(ControlId::mnuDataUpdate);
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(Rows(), before);
}

// No to both ends on the last file sought, area3; Cancel then Exit stops on the first, area1;
// Cancel, go on, then No ends on area3 again. The lambda names each case after its parameter.
INSTANTIATE_TEST_SUITE_P(
    Endings, ImportEnds,
    ::testing::Values(
        ImportEnding{
            "NoToEvery", {{"Duplicate", Answer::kNo}, {"Duplicate", Answer::kNo}}, "area3-game.mod"},
        ImportEnding{"CancelThenExit",
                     {{"Duplicate", Answer::kCancel}, {"Exit?", Answer::kYes}},
                     "area1-game2.mod"},
        ImportEnding{"CancelThenGoOn",
                     {{"Duplicate", Answer::kCancel}, {"Exit?", Answer::kNo}, {"Duplicate", Answer::kNo}},
                     "area3-game.mod"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectoryImport, AnImportStoppedByTheFormsOwnFieldsEndsOnTheRecordItSoughtToo) {
  WriteModule(Module("A.MOD"), std::string("a\0", 2), kMarch1994);
  WriteModule(Module("B.MOD"), std::string("b\0", 2), kMarch1994);
  // Fill puts a hand-typed B.MOD record of size 77 in the catalogue before start-up.
  Fill({MakeRecord("B.MOD", "typed by hand", 77)});
  Start();
  // A Quality of 99999 overflows, and the Error box stops the import before A.MOD is added. The
  // form then shows B.MOD with its stored size and a Quality of 0.
  toolkit.SetText(ControlId::cmbQuality, "99999");
  toolkit.AnswerMessage("Error", Answer::kOk, "Overflow");
  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered());
  // The seek for A.MOD landed on B.MOD.
  EXPECT_EQ(ShownName(), "B.MOD");
  EXPECT_EQ(Text(ControlId::txtFileSize), "77");
  EXPECT_EQ(Text(ControlId::cmbQuality), "0");
}

TEST_F(DirectoryImport, AnImportThatListsNothingLeavesTheFormAsItWas) {
  Fill({MakeRecord("B.MOD", "typed by hand", 77)});
  Start();
  toolkit.SetText(ControlId::txtSource, "typed");
  // The empty mods directory lists nothing and raises no box; the Error answer queued next is for
  // the missing path.
  Import(modules.string());
  toolkit.AnswerMessage("Error", Answer::kOk);
  Import(Module("missing"));
  EXPECT_TRUE(toolkit.AllAnswered());
  // The typed text is still unpadded, so neither import reloaded the form.
  EXPECT_EQ(Text(ControlId::txtSource), "typed");
}

TEST_F(DirectoryImport, AnIdenticalFileAtAnotherPathIsAddedWhenTheUserSaysYes) {
  WriteModule(Module("A.MOD"), "same", kMarch1994);
  WriteModule(Module("B.MOD"), "next", kMarch1994);
  // A record typed by hand as song.mod meets SONG.MOD on disk, and the question is still asked, so
  // names compare without regard to case.
  Fill({MakeRecord("song.mod")});
  WriteModule(Module("SONG.MOD"), "typed by hand", kMarch1994);
  Start();
  ExpectDuplicateQuestion("SONG.MOD", Answer::kYes);  // a hand-typed song.mod is the same name
  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered());

  // SONG.MOD is removed before copying, so the second import asks only about A.MOD and B.MOD.
  std::filesystem::remove(Module("SONG.MOD"));
  const std::string copy = Copy();
  ExpectDuplicateQuestion("A.MOD", Answer::kYes);
  ExpectDuplicateQuestion("B.MOD", Answer::kNo);
  Import(copy);
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Rows(), "A.MOD/same A.MOD/same B.MOD/next song.mod SONG.MOD/typed by hand");
}

TEST_F(DirectoryImport, TheDuplicateQuestionComparesTheNameAsItWillBeStored) {
  // The 21-character name is stored cut to 15 characters, "averyverylongna". The copy is asked
  // about under its full name, so the comparison uses the name as it will be stored.
  WriteModule(Module("averyverylongname.mod"), "long", kMarch1994);
  Start();
  Import(modules.string());
  EXPECT_EQ(Rows(), "averyverylongna/long");
  ExpectDuplicateQuestion("averyverylongname.mod", Answer::kNo);
  Import(Copy());
  EXPECT_TRUE(toolkit.AllAnswered());
}

TEST_F(DirectoryImport, ItMakesFileNameCurrentAndSetsTheCaptionOnlyThen) {
  WriteModule(Module("A.MOD"), "a", kMarch1994);
  Start();
  // The FileSize index is made current first, so the import's switch to FileName and the caption
  // it sets can both be seen.
  Click(ControlId::mnuIndexFileSize);
  Import(modules.string());
  EXPECT_EQ(app.table->CurrentIndexName(), "FileName");
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "File Name");

  toolkit.SetCaption(ControlId::lblIndex, "unchanged");
  ExpectDuplicateQuestion("A.MOD", Answer::kNo);
  // FileName is already current on the second import, so the caption is left as set by hand.
  Import(Copy());
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "unchanged");
}

TEST_F(DirectoryImport, FilesThatCannotBeCataloguedAreReportedAndSkipped) {
  WriteModule(Module("A.MOD"), "a", kMarch1994);
  { std::ofstream big(Module("BIG.MOD")); }
  // 3,000,000,000 bytes is above the 32-bit signed limit of 2,147,483,647, so the size overflows,
  // an error naming the path is shown, and the file is skipped while A.MOD and C.MOD are kept.
  std::filesystem::resize_file(Module("BIG.MOD"), 3'000'000'000);  // sparse: costs no disk
  WriteModule(Module("C.MOD"), "c", kMarch1994);
  Start();
  toolkit.AnswerMessage("Error", Answer::kOk, "Overflow\n" + Module("BIG.MOD"));
  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Rows(), "A.MOD/a C.MOD/c");
}

// A plain import of a directory that holds only subdirectories finds nothing, and says where
// the module files are reached from; a directory with nothing at all in it says no more than
// that nothing was imported.
TEST_F(DirectoryImport, ADirectoryOfSubdirectoriesOnlyNamesTheTreeImport) {
  // mods now holds only the album subdirectory, and "empty" holds only a hidden directory, so the
  // two results can be told apart.
  std::filesystem::create_directory(modules / "album");
  WriteModule(Module("album/a.mod"), "a", kMarch1994);
  std::filesystem::create_directory(dir.path() / "empty");
  std::filesystem::create_directory(dir.path() / "empty" / ".hidden");
  Start();
  Import(modules.string());
  ASSERT_FALSE(toolkit.Results().empty());
  const std::string said = toolkit.Results().back();
  EXPECT_NE(said.find("Read Directory Tree"), std::string::npos) << said;
  EXPECT_NE(said.find("-r"), std::string::npos) << said;
  // At most 80 characters, which is the width the test allows for the status line.
  EXPECT_LE(said.size(), 80u) << "it fits the status line";
  EXPECT_EQ(Rows(), "");
  Import((dir.path() / "empty").string());
  EXPECT_EQ(toolkit.Results().back().find("Read Directory Tree"), std::string::npos);
}

// A question or an error box is about one file: rows 23 and 24 name that one, however many
// files went by since the progress line was last drawn.
TEST_F(DirectoryImport, RowsBelowTheFormNameTheFileABoxIsAbout) {
  // F100 to F119 sort before G.MOD and H.MOD, which makes G the 21st and H the 22nd of 22 files.
  for (int i = 0; i < 20; ++i) {
    WriteModule(Module("F" + std::to_string(100 + i) + ".MOD"), "f", kMarch1994);
  }
  { std::ofstream big(Module("G.MOD")); }
  std::filesystem::resize_file(Module("G.MOD"), 3'000'000'000);  // sparse: costs no disk
  WriteModule(Module("H.MOD"), "h", kMarch1994);
  Fill({MakeRecord("H.MOD", "typed by hand")});
  Start();
  toolkit.AnswerMessage("Error", Answer::kOk, "Overflow\n" + Module("G.MOD"));
  ExpectDuplicateQuestion("H.MOD", Answer::kNo);
  Import(modules.string());
  ASSERT_TRUE(toolkit.AllAnswered());
  const auto& boxes = toolkit.boxes();
  ASSERT_GE(boxes.size(), 2u);
  // The last two boxes are the overflow error for G.MOD and then the question for H.MOD, which is
  // the order the files are read in.
  const auto& error = boxes[boxes.size() - 2];
  const auto& question = boxes.back();
  EXPECT_EQ(error.path_row, Module("G.MOD"));
  EXPECT_NE(error.progress.find("21 of 22: G.MOD"), std::string::npos) << error.progress;
  EXPECT_EQ(question.path_row, Module("H.MOD"));
  EXPECT_NE(question.progress.find("22 of 22: H.MOD"), std::string::npos) << question.progress;
}

// The listing sees a regular file; by the time the import opens it, the name means a FIFO that
// nobody writes to. A blocking open() would wait for ever, holding the catalogue's write lock.
TEST_F(DirectoryImport, AModuleFileThatBecomesAFifoAfterTheListingIsReportedNotWaitedFor) {
  WriteModule(Module("A.MOD"), std::string("a\0", 2), kMarch1994);
  WriteModule(Module("X.MOD"), std::string("x\0", 2), kMarch1994);
  Fill({MakeRecord("X.MOD", "typed by hand")});
  Start();
  // The name changes once the listing is made, before any file of it is read: the import shows
  // the listing's count as it ends, and starts reading only after that.
  bool swapped = false;
  toolkit.SetProgressHook([&](std::string_view text) {
    // The hook acts only once, on the text shown when the listing of 2 files is done, and replaces
    // X.MOD with a FIFO before any file is read.
    if (swapped || text != "Listing\u2026 2 files") return;
    swapped = true;
    std::filesystem::remove(Module("X.MOD"));
    ASSERT_EQ(mkfifo(Module("X.MOD").c_str(), 0644), 0);
  });
  // Should the import block all the same, a writer lets it go, so the test fails, not hangs.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool had_to_unblock = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The wait ends early when the import finishes and sets done; otherwise, after 10 seconds, it
    // records the failure.
    if (finished.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
    had_to_unblock = true;
    // A reader blocked in open() on a FIFO is released when a writer opens it; closing the writer
    // then gives the reader end of file.
    const int writer = open(Module("X.MOD").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
  });
  // X.MOD matches the hand-typed record, so it is asked about first. After Yes, the attempt to
  // read the FIFO is reported as an access error and nothing is added.
  ExpectDuplicateQuestion("X.MOD", Answer::kYes);
  toolkit.AnswerMessage("Error", Answer::kOk, "Path/File access error\n" + Module("X.MOD"));
  Import(modules.string());
  {
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  finished.notify_one();
  watchdog.join();
  EXPECT_FALSE(had_to_unblock) << "the import waited on the FIFO";
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Rows(), "A.MOD/a X.MOD/typed by hand");
}

// While imports run, each module file's name keeps being exchanged with another file's (hidden,
// so never listed). Whichever file a record comes from, its title, size, date and time must all
// be that file's: read by name twice, the title came from one file and the facts from the other,
// or, for a file gone in between, from the file before.
TEST_F(DirectoryImport, EachRecordTakesItsTitleAndFactsFromOneAndTheSameFile) {
  struct Variant {
    std::string title;
    std::int32_t size;
    std::string date;
  };
  std::vector<std::vector<Variant>> variants;
  for (const char* name : {"A.MOD", "B.MOD"}) {
    const std::string first = std::string(name) + " one";
    const std::string second = std::string(name) + " two";
    WriteModule(Module(name), first + '\0', kMarch1994);
    // The hidden twin is larger by 90 bytes and dated 400 days later, so its title, size and date
    // each differ from the visible file's.
    WriteModule(Module(std::string(".") + name), second + '\0' + std::string(90, 'x'),
                kMarch1994 + 400 * 86400);
    // Each size is the title plus its NUL, plus the 90 x's for the second file.
    variants.push_back({{first, static_cast<std::int32_t>(first.size() + 1), "03-07-1994"},
                        {second, static_cast<std::int32_t>(second.size() + 91), "04-11-1995"}});
  }
  std::atomic<bool> stop{false};
  std::thread exchanger([&] {
    while (!stop) {
      for (const char* name : {"A.MOD", "B.MOD"}) {
        // RENAME_EXCHANGE swaps the two names in one step, so at any moment each name leads to one
        // whole file. The return value is not checked.
        renameat2(AT_FDCWD, Module(name).c_str(), AT_FDCWD, Module(std::string(".") + name).c_str(),
                  RENAME_EXCHANGE);
      }
    }
  });
  std::string mixtures;
  // Up to 25 rounds, stopping at the first round that finds a mixed record.
  for (int round = 0; round < 25 && mixtures.empty(); ++round) {
    TempDir other;
    ScriptedToolkit form;
    // A fresh App with its own catalogue and toolkit in each round, so both files are added again
    // without any duplicate question.
    App other_app(form, {}, other.File("TROVANE.DBZ"));
    form.RunForm([&](ControlId control, Event event) { Dispatch(other_app, control, event); });
    form.AnswerInput("IMPORT", modules.string());
    form.Click(ControlId::mnuDataReadDirectory);
    other_app.table->SetIndex("FileName");
    int row = 0;
    for (other_app.table->MoveFirst(); !other_app.table->AtEnd(); other_app.table->MoveNext()) {
      TrackRecord record;
      other_app.table->RetrieveRecord(record.Bytes());
      std::string title(record.TrackTitle.View());
      title.erase(title.find_last_not_of(' ') + 1);
      const std::string date(record.FileDate.View());
      bool whole = false;
      // Rows come in File Name order, A.MOD then B.MOD, the same order in which variants was
      // filled; the hidden names are never listed.
      for (const Variant& v : variants.at(static_cast<std::size_t>(row))) {
        // A record is whole only if its title, size and date all match the same one of its file's
        // two versions.
        whole = whole || (title == v.title && record.FileSize == v.size && date == v.date);
      }
      if (!whole) {
        mixtures += title + " " + std::to_string(record.FileSize) + " " + date + "\n";
      }
      ++row;
    }
    EXPECT_EQ(row, 2);
  }
  stop = true;
  exchanger.join();
  EXPECT_EQ(mixtures, "");
}

TEST_F(DirectoryImport, AnErrorInTheFormsOwnFieldsStopsTheImport) {
  WriteModule(Module("A.MOD"), "a", kMarch1994);
  WriteModule(Module("B.MOD"), "b", kMarch1994);
  Start();
  toolkit.SetText(ControlId::cmbQuality, "99999");
  toolkit.AnswerMessage("Error", Answer::kOk, "Overflow");
  Import(modules.string());
  EXPECT_TRUE(toolkit.AllAnswered());
  // The overflow in the form's own field ends the whole import, so not even A.MOD is added.
  EXPECT_EQ(Rows(), "");
}

TEST_F(DirectoryImport, AMissingDirectoryOrAnEmptyAnswerImportsNothing) {
  Start();
  toolkit.AnswerMessage("Error", Answer::kOk, "Path not found\n" + Module("missing"));
  Import(Module("missing"));
  // An empty answer imports nothing and raises no error box, so the last box is the IMPORT input
  // itself.
  toolkit.AnswerInput("IMPORT", "");
  Click(ControlId::mnuDataReadDirectory);
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(toolkit.boxes().back().title, "IMPORT");
  EXPECT_EQ(toolkit.boxes().back().text, "");
  EXPECT_EQ(Rows(), "");
}

TEST_F(DirectoryImport, TheCommandLineDirectoryIsImportedAtStartUp) {
  WriteModule(Module("B.MOD"), "b", kMarch1994);
  WriteModule(Module("A.MOD"), "a", kMarch1994);
  // Paths given on the command line are set before Start, and the import runs as the form starts
  // up.
  app.start_paths = {modules.string()};
  Start();
  EXPECT_EQ(Rows(), "A.MOD/a B.MOD/b");
  EXPECT_EQ(ShownName(), "A.MOD") << "the first record in file-name order, not the last added";
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "File Name");
}

TEST_F(DirectoryImport, EachCommandLinePathIsADirectoryOrAModuleFileImportedInTurn) {
  const auto single = dir.path() / "single";
  std::filesystem::create_directory(single);
  WriteModule((single / "A.MOD").string(), std::string("first\0", 6), kMarch1994);
  WriteModule(Module("A.MOD"), std::string("a\0", 2), kMarch1994);
  WriteModule(Module("B.MOD"), std::string("b\0", 2), kMarch1994);
  // Blank paths name nothing; the file comes first, so the directory's A.MOD is asked about.
  app.start_paths = {"", (single / "A.MOD").string(), "  ", modules.string()};
  // The single A.MOD file is imported first, so the directory's A.MOD is the one asked about.
  ExpectDuplicateQuestion("A.MOD", Answer::kYes);
  Start();
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Rows(), "A.MOD/a A.MOD/first B.MOD/b");
}

TEST_F(DirectoryImport, CommandLinePathsThatNameNoModuleAreReportedAndTheOthersImported) {
  WriteModule(Module("notes.txt"), "text");
  // The FIFO named pipe.mod is reported with an access error rather than waited on, notes.txt as a
  // bad file name, and the missing path as not found; only more/C.MOD is imported.
  ASSERT_EQ(mkfifo(Module("pipe.mod").c_str(), 0644), 0);
  const auto more = dir.path() / "more";
  std::filesystem::create_directory(more);
  WriteModule((more / "C.MOD").string(), std::string("c\0", 2), kMarch1994);
  app.start_paths = {Module("notes.txt"), Module("pipe.mod"), Module("missing"), more.string()};
  toolkit.AnswerMessage("Error", Answer::kOk, "Bad file name\n" + Module("notes.txt"));
  toolkit.AnswerMessage("Error", Answer::kOk, "Path/File access error\n" + Module("pipe.mod"));
  toolkit.AnswerMessage("Error", Answer::kOk, "Path not found\n" + Module("missing"));
  Start();
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Rows(), "C.MOD/c");
}

TEST_F(DirectoryImport, AStopAtAQuestionLeavesTheLaterCommandLinePathsAlone) {
  WriteModule(Module("A.MOD"), std::string("a\0", 2), kMarch1994);
  const auto more = dir.path() / "more";
  std::filesystem::create_directory(more);
  WriteModule((more / "C.MOD").string(), std::string("c\0", 2), kMarch1994);
  Fill({MakeRecord("A.MOD", "by hand")});
  app.start_paths = {modules.string(), more.string()};
  // Cancel followed by Exit ends the import of the first path, and the later path more/C.MOD is
  // never read.
  ExpectDuplicateQuestion("A.MOD", Answer::kCancel);
  toolkit.AnswerMessage("Exit?", Answer::kYes);
  Start();
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Rows(), "A.MOD/by hand");
}

TEST_F(DirectoryImport, AMissingCommandLineDirectoryIsReportedOnTheDrawnForm) {
  app.start_paths = {Module("missing")};
  toolkit.AnswerMessage("Error", Answer::kOk, "Path not found\n" + Module("missing"));
  Start();
  EXPECT_TRUE(toolkit.AllAnswered());
  // The error is answered and the form is still shown.
  EXPECT_TRUE(toolkit.FormShown());
}

}  // namespace
}  // namespace trovane
