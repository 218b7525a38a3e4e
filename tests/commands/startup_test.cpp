/*
 * Drives the application's start-up, and its Quit and About menus, through a scripted toolkit
 * instead of a real screen. Each test builds an App on a catalogue path inside a temporary
 * directory, sometimes fills that file first, and then calls Start. Start runs the form and hands
 * every control event to Dispatch. The test then reads back what the toolkit holds: captions, list
 * items, field texts, progress lines and message boxes. Answers to message boxes are scripted with
 * AnswerMessage before the click that raises them.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app.h"
#include "commands.h"
#include "catalogue/catalogue.h"
#include "errors.h"
#include "support/scripted_toolkit.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

class StartUpTest : public ::testing::Test {
 protected:
  void Start() {
    toolkit.RunForm([this](ControlId control, Event event) { Dispatch(app, control, event); });
  }
  std::string Text(ControlId control) const { return toolkit.GetText(control); }

  // Members are built in declaration order, so dir must come before path, and path and toolkit
  // must come before app, which takes both.
  TempDir dir;
  std::string path = dir.File("TROVANE.DBZ");
  ScriptedToolkit toolkit;
  App app{toolkit, {}, path};
};

TEST_F(StartUpTest, FirstStartCreatesTheCatalogueAndShowsTheEmptyRecordBuffer) {
  Start();
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(toolkit.FormShown());
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "File Name");
  EXPECT_EQ(app.table->CurrentIndexName(), "FileName");
  EXPECT_EQ(toolkit.ListItems(ControlId::cmbQuality),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  // The record buffer starts as zero bytes, which show as empty fields.
  for (const ControlId control :
       {ControlId::txtFileName, ControlId::txtFileSize, ControlId::txtFileDate,
        ControlId::txtFileTime, ControlId::txtTrackTitle, ControlId::txtPatterns,
        ControlId::txtInstruments, ControlId::txtPlayTime, ControlId::txtSource,
        ControlId::txtNotes}) {
    // Streaming the control's number names the field that failed inside the loop.
    EXPECT_EQ(Text(control), "") << static_cast<int>(control);
  }
  // For the same all-zero buffer, the quality box shows the number zero rather than an empty text.
  EXPECT_EQ(Text(ControlId::cmbQuality), "0");
  EXPECT_TRUE(app.table->AtEnd());
}

// A large catalogue made before the list window's substring index gains it at the start: the
// form shows at once, the status line says how far the index has got, and the first record
// follows as usual.
TEST_F(StartUpTest, ALargeOlderCatalogueShowsHowFarItsNewIndexHasGot) {
  // With 50,000 records the progress lines carry a thousands separator, and the index has enough
  // rows to report on along the way.
  const int count = 50000;
  {
    // The table is made with an empty searched list, so it has no substring index. The block ends
    // old's lifetime before Start opens the same file.
    auto old = Table::CreateTable(path, kCatalogueTable, CatalogueLayout(), kCatalogueIndexes,
                                  {.path = true, .content_hash = true, .searched = {}});
    old->BeginGroup();
    for (int i = 0; i < count; ++i) {
      TrackRecord record{};
      record.FileName.Set("R" + std::to_string(100000 + i) + ".MOD");
      old->InsertRecord(record.Bytes());
    }
    old->EndGroup();
  }
  bool form_shown_first = false;
  // Each progress report overwrites the flag with whether the form was showing at that moment.
  toolkit.SetProgressHook([&](std::string_view) { form_shown_first = toolkit.FormShown(); });
  Start();
  ASSERT_FALSE(toolkit.Progress().empty());
  EXPECT_TRUE(form_shown_first);
  EXPECT_EQ(toolkit.Progress().front(), "Preparing the list window's search: 0 of 50,000 records");
  EXPECT_EQ(toolkit.Progress().back(),
            "Preparing the list window's search: 50,000 of 50,000 records");
  // Names run from R100000.MOD to R149999.MOD, so the first in file-name order is the one made
  // with i = 0.
  EXPECT_EQ(Text(ControlId::txtFileName).substr(0, 11), "R100000.MOD");
  // The query is in lower case and names the last record inserted, so a hit shows the new index
  // answers once start-up is done.
  EXPECT_TRUE(app.table->RowsHolding("r149999", 10).has_value()) << "the index answers";
}

TEST_F(StartUpTest, AFilledCatalogueShowsTheSmallestKeyInFileNameOrder) {
  const TrackRecord records[] = {MakeRecord("SONGA.MOD", "b", 1000, 7),
                                 MakeRecord("song_2.mod", "a", 5, 0),
                                 MakeRecord("SONG_2.MOD", "", -1234, -3)};
  FillCatalogue(path, records);
  Start();
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "File Name");
  // song_2.mod and SONG_2.MOD are the same name; the empty title sorts first.
  EXPECT_EQ(Text(ControlId::txtFileName), "SONG_2.MOD     ");
  // A title set to empty is not zero bytes, so it shows as 20 spaces rather than as an empty
  // field.
  EXPECT_EQ(Text(ControlId::txtTrackTitle), std::string(20, ' '));
  EXPECT_EQ(Text(ControlId::txtFileSize), "-1,234");
  EXPECT_EQ(Text(ControlId::cmbQuality), "-3");
  EXPECT_FALSE(app.table->AtEnd());
}

TEST_F(StartUpTest, OnlyAFieldOfZeroBytesAloneShowsAsEmpty) {
  TrackRecord record = MakeRecord("A.MOD", "title");
  record.Source = {};                           // never written: zero bytes alone
  record.Notes.Set(std::string("\0\0x\0", 4));  // zero bytes beside others are data
  FillCatalogue(path, std::span<const TrackRecord>(&record, 1));
  Start();
  EXPECT_EQ(Text(ControlId::txtSource), "");
  // Notes are 60 wide: the four given bytes, kept as they are, plus 56 spaces.
  EXPECT_EQ(Text(ControlId::txtNotes), std::string("\0\0x\0", 4) + std::string(56, ' '));
  EXPECT_EQ(Text(ControlId::txtTrackTitle), "title" + std::string(15, ' '));
}

TEST_F(StartUpTest, ACatalogueThatCannotBeOpenedEndsTheStartWithAnErrorNamingIt) {
  const struct {
    const char* what;
    std::string path;
    std::string_view text;
  } cases[] = {
      {"in a missing directory", dir.File("missing/TROVANE.DBZ"),
       ErrorText(ErrorCode::kPathNotFound)},
      {"not a database", dir.File("text.dbz"), ErrorText(ErrorCode::kNeedsRepair)},
  };
  { std::ofstream(dir.File("text.dbz")) << "a song list, not a catalogue\n"; }
  // Each case gets its own toolkit and App, so the fixture's form is never run. The error must
  // leave RunForm before any form is shown.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedToolkit form;
    App other(form, {}, c.path);
    try {
      form.RunForm([&](ControlId control, Event event) { Dispatch(other, control, event); });
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), c.text);
      EXPECT_EQ(error.path(), c.path);
    }
    EXPECT_FALSE(form.FormShown());
  }
}

TEST_F(StartUpTest, QuitAnsweredNoChangesNothingAndYesEndsWithStatusZero) {
  Start();
  toolkit.SetText(ControlId::txtSource, "typed, not stored");
  const int calls = toolkit.SetTextCalls();
  // The expected box text keeps its leading spaces exactly as the box shows them.
  toolkit.AnswerMessage("QUIT", Answer::kNo, "         Quit?");
  toolkit.Click(ControlId::mnuQuit);
  // An unchanged count of SetText calls shows that answering No rewrote no field, so the text
  // typed but never stored stays.
  EXPECT_EQ(toolkit.SetTextCalls(), calls);
  EXPECT_EQ(Text(ControlId::txtSource), "typed, not stored");
  EXPECT_EQ(toolkit.boxes().back().style, BoxStyle::kYesNo);

  // No text is expected this time. The Yes answer makes the click throw ProgramEnd instead of
  // returning.
  toolkit.AnswerMessage("QUIT", Answer::kYes);
  try {
    toolkit.Click(ControlId::mnuQuit);
    FAIL() << "Quit answered Yes did not end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  // AllAnswered confirms both scripted Quit answers were used.
  EXPECT_TRUE(toolkit.AllAnswered());
}

TEST_F(StartUpTest, AboutShowsItsFourLines) {
  Start();
  toolkit.AnswerMessage("About", Answer::kOk,
                        "       Trovane v1.0\r\n\r\nA catalogue for music module files\r\n");
  toolkit.Click(ControlId::mnuAbout);
  EXPECT_EQ(toolkit.boxes().back().style, BoxStyle::kOk);
  EXPECT_TRUE(toolkit.AllAnswered());
}

}  // namespace
}  // namespace trovane
