/*
 * Tests the index menu and the two search commands of the catalogue form, driven through a
 * scripted toolkit. The fixture stores five records whose names, titles, sizes and qualities sort
 * differently, then starts the form. The search helpers queue an answer to the "Search" input box
 * before clicking, because the click asks for its text at once. The checks cover the current index
 * name, the index caption, the shown record and how many times text fields were written. A second
 * fixture starts with no records at all.
 */
#include <string>

#include <gtest/gtest.h>

#include "support/command_test.h"

namespace trovane {
namespace {

class IndexAndSearch : public CommandTest {
 protected:
  void SetUp() override {
    // Sizes run 1, 2, 100, 200, 300 and titles run "", "", apple, mango, zebra, so each order puts
    // the records in a different sequence.
    Fill({MakeRecord("SONG.MOD", "zebra", 300, 2), MakeRecord("SONGA.MOD", "apple", 100, 9),
          MakeRecord("TUNE.MOD", "mango", 200, 5), MakeRecord("ABCDEFGHIJKLMNO", "", 1, 1),
          MakeRecord("ABCDEFGHIJKLMNP", "", 2, 1)});
    Start();
  }
  // The answer must be queued before the click, since the menu command reads it from the input box
  // straight away.
  void SearchName(const std::string& text) {
    toolkit.AnswerInput("Search", text);
    Click(ControlId::mnuSearchFileName);
  }
  void SearchTitle(const std::string& text) {
    toolkit.AnswerInput("Search", text);
    Click(ControlId::mnuSearchTrackTitle);
  }
};

TEST_F(IndexAndSearch, SelectingAnIndexSetsTheCaptionEveryTimeAndLeavesTheForm) {
  // In size order, SONGA.MOD (100) follows only ABCDEFGHIJKLMNP (2), so this step has to leave the
  // form on that record.
  Click(ControlId::cmdNext);
  const std::string shown = ShownName();
  const int calls = toolkit.SetTextCalls();
  Click(ControlId::mnuIndexFileSize);
  EXPECT_EQ(app.table->CurrentIndexName(), "FileSize");
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "File Size");
  // Changing the index rewrites no text field and keeps the shown record.
  EXPECT_EQ(toolkit.SetTextCalls(), calls);
  EXPECT_EQ(ShownName(), shown);
  Click(ControlId::cmdNext);  // the next record in size order
  EXPECT_EQ(ShownName(), "SONGA.MOD");

  // The caption is spoiled first so that selecting the same index again visibly rewrites it.
  toolkit.SetCaption(ControlId::lblIndex, "stale");
  Click(ControlId::mnuIndexFileSize);
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "File Size");

  Click(ControlId::mnuIndexQuality);
  Click(ControlId::mnuIndexSource);
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "Source");
  Click(ControlId::mnuIndexQuality);
  EXPECT_EQ(app.table->CurrentIndexName(), "Quality");
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "Quality");
  Click(ControlId::mnuIndexTrackTitle);
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "Track Title");
  Click(ControlId::mnuIndexFileName);
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "File Name");
}

TEST_F(IndexAndSearch, SelectingTheCurrentIndexAgainLeavesThePositionAlone) {
  Click(ControlId::mnuDataTop);
  Click(ControlId::cmdNext);  // ABCDEFGHIJKLMNP
  toolkit.AnswerMessage("Delete", Answer::kYes);
  Click(ControlId::mnuDataDelete);
  Click(ControlId::mnuIndexFileName);  // already current: the deleted place is kept
  Click(ControlId::cmdNext);
  EXPECT_EQ(ShownName(), "SONG.MOD");
}

TEST_F(IndexAndSearch, AFileNameSearchFindsTheFirstNameAtOrAfterTheText) {
  const struct {
    const char* text;
    const char* found;
  } cases[] = {
      {"song.mod", "SONG.MOD"},                     // case does not count
      {"SONG.MOD   ", "SONG.MOD"},                  // nor trailing blanks
      {"S", "SONG.MOD"},                            // at or after, not equal
      {"SONG.MODX", "SONGA.MOD"},                   // '.' ranks before letters
      {" TUNE.MOD", "ABCDEFGHIJKLMNO"},             // leading blanks count
      {"ABCDEFGHIJKLMNOZZZZZ", "ABCDEFGHIJKLMNO"},  // only the first 15 characters count
      {"T", "TUNE.MOD"},
  };
  for (const auto& c : cases) {
    SearchName(c.text);
    EXPECT_EQ(ShownName(), c.found) << c.text;
  }
  // Every queued answer has been used, so no search raised an unexpected box.
  EXPECT_TRUE(toolkit.AllAnswered());
  Click(ControlId::cmdPrevious);  // the search's order goes on from the found record
  EXPECT_EQ(ShownName(), "SONGA.MOD");
}

TEST_F(IndexAndSearch, AFailedSearchSaysSoAndShowsTheRecordBufferAtTheEnd) {
  SearchName("TUNE");
  toolkit.SetText(ControlId::txtSource, "typed, not stored");
  // The message text must name the search text.
  toolkit.AnswerMessage("Error", Answer::kOk, "ZZZ could not be found");
  SearchName("ZZZ");
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(toolkit.boxes().back().style, BoxStyle::kOk);
  EXPECT_EQ(ShownName(), "TUNE.MOD");
  // The typed Source is lost: the fields show the empty buffer at the end, here 30 blanks.
  EXPECT_EQ(Text(ControlId::txtSource), std::string(30, ' '));
  EXPECT_TRUE(app.table->AtEnd());
  // From the end, Previous goes to the last name in file-name order.
  Click(ControlId::cmdPrevious);
  EXPECT_EQ(ShownName(), "TUNE.MOD");
}

TEST_F(IndexAndSearch, AnEmptyAnswerDoesNothing) {
  Click(ControlId::mnuIndexFileSize);
  const int calls = toolkit.SetTextCalls();
  SearchName("");
  SearchTitle("");
  // An empty title answer does not switch to the title index, and nothing is written to the form.
  EXPECT_EQ(app.table->CurrentIndexName(), "FileSize");
  EXPECT_EQ(toolkit.SetTextCalls(), calls);
  EXPECT_EQ(toolkit.boxes().back().kind, ScriptedToolkit::BoxKind::kInput);
  EXPECT_EQ(toolkit.boxes().back().text, "Search for what track title?");
  EXPECT_EQ(toolkit.boxes().back().default_answer, "");
}

TEST_F(IndexAndSearch, ATitleSearchSetsTheCaptionOnlyWhenItChangesTheIndex) {
  Click(ControlId::mnuIndexFileSize);
  // In title order the records run "", "", apple, mango, zebra, so "m" lands on mango, which is
  // TUNE.MOD.
  SearchTitle("m");
  EXPECT_EQ(ShownName(), "TUNE.MOD");
  EXPECT_EQ(app.table->CurrentIndexName(), "TrackTitle");
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "Track Title");
  toolkit.SetCaption(ControlId::lblIndex, "unchanged");
  // The title index is already current, so the caption is left as it was.
  SearchTitle("APPLE");
  EXPECT_EQ(ShownName(), "SONGA.MOD");
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "unchanged");
  // The name search switches the index, so it writes the caption again.
  SearchName("song");
  EXPECT_EQ(toolkit.Caption(ControlId::lblIndex), "File Name");
}

using SearchEmptyTable = CommandTest;

TEST_F(SearchEmptyTable, AlwaysSaysNotFound) {
  Start();
  // Even with no records to search, the search still asks for its text and then reports "not
  // found".
  toolkit.AnswerInput("Search", "a");
  toolkit.AnswerMessage("Error", Answer::kOk, "a could not be found");
  Click(ControlId::mnuSearchFileName);
  EXPECT_TRUE(toolkit.AllAnswered());
}

}  // namespace
}  // namespace trovane
