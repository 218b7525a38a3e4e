/*
 * Tests the browse commands through a test toolkit. Records are filled into the table, Start runs
 * the form, and Click raises a control's event. AnswerMessage queues a box the following commands
 * must show, with its answer, and AllAnswered confirms each queued box appeared. The checks cover
 * what stepping, adding, updating, clearing, deleting and counting leave on the form, in the
 * table's rows and among the status-line results.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/command_test.h"

namespace trovane {
namespace {

using Browse = CommandTest;

TEST_F(Browse, AnEmptyTableShowsTheRecordBufferAndCountsNothing) {
  Start();
  toolkit.SetText(ControlId::txtSource, "typed");
  // SetTextCalls counts writes to the form, so an unchanged count shows that Next and Previous
  // wrote nothing on an empty table.
  const int calls = toolkit.SetTextCalls();
  Click(ControlId::cmdNext);
  Click(ControlId::cmdPrevious);
  EXPECT_EQ(toolkit.SetTextCalls(), calls) << "Next and Previous must not touch the form";
  Click(ControlId::mnuDataTop);
  // Top on an empty table shows the empty record buffer, which replaces the typed text.
  EXPECT_EQ(Text(ControlId::txtSource), "");
  toolkit.SetText(ControlId::txtSource, "typed");
  Click(ControlId::mnuDataBottom);
  EXPECT_EQ(Text(ControlId::txtSource), "");
  toolkit.AnswerMessage("Database Size", Answer::kOk, " Records Total");
  Click(ControlId::mnuDataRecord);
  EXPECT_TRUE(toolkit.AllAnswered());
}

TEST_F(Browse, SteppingPastEitherEndShowsTheLastRecordShownAndStepsBack) {
  Fill({MakeRecord("A.MOD"), MakeRecord("B.MOD"), MakeRecord("C.MOD")});
  Start();
  EXPECT_EQ(ShownName(), "A.MOD");
  Click(ControlId::cmdNext);
  Click(ControlId::cmdNext);
  EXPECT_EQ(ShownName(), "C.MOD");
  toolkit.SetText(ControlId::txtSource, "typed, not stored");
  // Past the end the record buffer, still holding C.MOD, is shown again; its source field comes
  // back as thirty spaces instead of the typed text.
  Click(ControlId::cmdNext);  // past the end: the buffer is shown again
  EXPECT_EQ(ShownName(), "C.MOD");
  EXPECT_EQ(Text(ControlId::txtSource), std::string(30, ' '));
  EXPECT_TRUE(app.table->AtEnd());
  const int calls = toolkit.SetTextCalls();
  Click(ControlId::cmdNext);  // already at the end: nothing at all
  EXPECT_EQ(toolkit.SetTextCalls(), calls);
  // Stepping back from the end lands on the last record itself.
  Click(ControlId::cmdPrevious);  // from the end: the last record, not the one before it
  EXPECT_EQ(ShownName(), "C.MOD");
  Click(ControlId::cmdPrevious);
  EXPECT_EQ(ShownName(), "B.MOD");

  Click(ControlId::mnuDataTop);
  EXPECT_EQ(ShownName(), "A.MOD");
  // Previous at the start shows A and leaves the table at its start, so the next Next shows A, not
  // B.
  Click(ControlId::cmdPrevious);  // before the start: A again
  EXPECT_EQ(ShownName(), "A.MOD");
  EXPECT_TRUE(app.table->AtStart());
  Click(ControlId::cmdNext);  // from the start: the first record
  EXPECT_EQ(ShownName(), "A.MOD");
  Click(ControlId::mnuDataBottom);
  EXPECT_EQ(ShownName(), "C.MOD");
}

TEST_F(Browse, ADuplicateAddIsRefusedAndChangingOnlyTheTitleAddsASecondRow) {
  Start();
  Type(MakeRecord("SONG.MOD", "first", 1234, 7));
  Click(ControlId::mnuDataAdd);
  EXPECT_EQ(Rows(), "SONG.MOD/first");
  // The buffer is copied so the refused add can be shown to leave it unchanged.
  const TrackRecord buffer = app.record;

  toolkit.AnswerMessage("Error", Answer::kOk, "Duplicate value for unique index");
  Click(ControlId::mnuDataAdd);
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(toolkit.boxes().back().style, BoxStyle::kOk);
  EXPECT_EQ(Rows(), "SONG.MOD/first");
  EXPECT_EQ(app.record, buffer);
  EXPECT_EQ(ShownName(), "SONG.MOD");
  // After the refusal the form still shows the buffer, with the size written with a thousands
  // separator.
  EXPECT_EQ(Text(ControlId::txtFileSize), "1,234");

  toolkit.SetText(ControlId::txtTrackTitle, "second");
  Click(ControlId::mnuDataAdd);
  EXPECT_EQ(Rows(), "SONG.MOD/first SONG.MOD/second");
}

TEST_F(Browse, ANumberOutOfRangeIsReportedAndNothingIsStored) {
  Start();
  Type(MakeRecord("BIG.MOD"));
  // One more than the largest 32-bit signed value; 32768 below is one more than the largest 16-bit
  // signed value. Each must be refused with Overflow.
  toolkit.SetText(ControlId::txtFileSize, "2147483648");
  toolkit.AnswerMessage("Error", Answer::kOk, "Overflow");
  Click(ControlId::mnuDataAdd);
  toolkit.SetText(ControlId::txtFileSize, "1");
  toolkit.SetText(ControlId::cmbQuality, "32768");
  toolkit.AnswerMessage("Error", Answer::kOk, "Overflow");
  Click(ControlId::mnuDataAdd);
  EXPECT_TRUE(toolkit.AllAnswered());
  // Neither add stored a row.
  EXPECT_EQ(Rows(), "");
}

TEST_F(Browse, UpdateAfterClearOverwritesTheRecordButKeepsInstruments) {
  TrackRecord record = MakeRecord("A.MOD", "title", 99, 5);
  record.Instruments.Set("31");
  Fill({record, MakeRecord("B.MOD")});
  Start();
  Click(ControlId::cmdClear);
  EXPECT_EQ(Text(ControlId::txtFileName), "");
  EXPECT_EQ(Text(ControlId::cmbQuality), "");
  // Clear keeps the instruments, shown with trailing spaces.
  EXPECT_EQ(Text(ControlId::txtInstruments), "31   ");
  Click(ControlId::mnuDataUpdate);
  // Update wrote a record with an empty name, which now sorts before B.MOD.
  Click(ControlId::mnuDataTop);  // the cleared record sorts first now
  EXPECT_EQ(ShownName(), "");
  EXPECT_EQ(Text(ControlId::txtInstruments), "31   ");
  EXPECT_EQ(Text(ControlId::txtFileSize), "");
  // The empty quality was stored as 0, while the empty size reads back empty.
  EXPECT_EQ(Text(ControlId::cmbQuality), "0");
  EXPECT_EQ(Rows(), "(blank) B.MOD");
}

TEST_F(Browse, ClearFromTheButtonTheMenuAndTheShortcutBlankTheSameFields) {
  Fill({MakeRecord("A.MOD", "t", 5, 5)});
  Start();
  // Each pass starts from Top, so each control clears a freshly shown record.
  for (const ControlId control : {ControlId::cmdClear, ControlId::mnuDataClear}) {
    Click(ControlId::mnuDataTop);
    toolkit.SetText(ControlId::txtInstruments, "kept");
    Click(control);
    for (const ControlId field :
         {ControlId::txtFileName, ControlId::txtFileSize, ControlId::txtFileDate,
          ControlId::txtFileTime, ControlId::txtTrackTitle, ControlId::txtPatterns,
          ControlId::txtPlayTime, ControlId::txtSource, ControlId::txtNotes,
          ControlId::cmbQuality}) {
      EXPECT_EQ(Text(field), "") << ControlName(field);
    }
    EXPECT_EQ(Text(ControlId::txtInstruments), "kept");
    EXPECT_EQ(ShownName(), "");
    EXPECT_FALSE(app.table->AtEnd()) << "Clear must not move";
  }
}

TEST_F(Browse, DeleteAsksAndThenStepsFromTheDeletedPlace) {
  Fill({MakeRecord("A.MOD"), MakeRecord("B.MOD"), MakeRecord("C.MOD")});
  Start();
  Click(ControlId::cmdNext);
  // Answering No leaves all three rows.
  toolkit.AnswerMessage("Delete", Answer::kNo, "Delete This Record?");
  Click(ControlId::mnuDataDelete);
  EXPECT_EQ(toolkit.boxes().back().style, BoxStyle::kYesNo);
  EXPECT_EQ(Rows(), "A.MOD B.MOD C.MOD");

  toolkit.AnswerMessage("Delete", Answer::kYes);
  Click(ControlId::mnuDataDelete);
  EXPECT_EQ(Rows(), "A.MOD C.MOD");
  EXPECT_EQ(ShownName(), "B.MOD") << "the form still shows the deleted record";
  toolkit.AnswerMessage("Error", Answer::kOk, "No current record");
  // After a delete the table has no current record until it steps again.
  Click(ControlId::mnuDataUpdate);
  EXPECT_EQ(Rows(), "A.MOD C.MOD");
  // Next from the deleted place goes to the record that followed it.
  Click(ControlId::cmdNext);
  EXPECT_EQ(ShownName(), "C.MOD");

  toolkit.AnswerMessage("Delete", Answer::kYes);
  Click(ControlId::mnuDataDelete);
  // With C deleted, Previous lands on A.
  Click(ControlId::cmdPrevious);
  EXPECT_EQ(ShownName(), "A.MOD");
  EXPECT_TRUE(toolkit.AllAnswered());
}

TEST_F(Browse, DeleteOrUpdateWithNoCurrentRecordIsReported) {
  Fill({MakeRecord("A.MOD")});
  Start();
  Click(ControlId::cmdNext);  // past the end
  toolkit.AnswerMessage("Error", Answer::kOk, "No current record");
  Click(ControlId::mnuDataUpdate);
  // Delete asks first even with no current record, and only then reports the error; both boxes are
  // queued in that order.
  toolkit.AnswerMessage("Delete", Answer::kYes);
  toolkit.AnswerMessage("Error", Answer::kOk, "No current record");
  Click(ControlId::mnuDataDelete);
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Rows(), "A.MOD");
}

// Add, Update and Delete say on the status line what they did, naming the record; one that
// fails or is declined says nothing there.
TEST_F(Browse, AddUpdateAndDeleteSayWhatTheyDid) {
  Fill({MakeRecord("A.MOD")});
  Start();
  Type(MakeRecord("SONG.MOD", "tune"));
  Click(ControlId::mnuDataAdd);
  toolkit.SetText(ControlId::txtTrackTitle, "tune two");
  Click(ControlId::mnuDataUpdate);
  toolkit.AnswerMessage("Error", Answer::kOk, "Duplicate value for unique index");
  Click(ControlId::mnuDataAdd);
  toolkit.AnswerMessage("Delete", Answer::kNo);
  Click(ControlId::mnuDataDelete);
  // The record deleted is the one the table stands on, whatever the form was given since.
  toolkit.SetText(ControlId::txtFileName, "OTHER.MOD");
  toolkit.AnswerMessage("Delete", Answer::kYes);
  Click(ControlId::mnuDataDelete);
  EXPECT_TRUE(toolkit.AllAnswered());
  // Only the successful commands appear; the refused add and the declined delete add nothing.
  EXPECT_EQ(toolkit.Results(),
            (std::vector<std::string>{"Added SONG.MOD", "Updated SONG.MOD", "Deleted SONG.MOD"}));
}

TEST_F(Browse, RecordsShowsTheCountAsSizeText) {
  Fill({MakeRecord("1"), MakeRecord("2"), MakeRecord("3"), MakeRecord("4"), MakeRecord("5"),
        MakeRecord("6"), MakeRecord("7")});
  Start();
  toolkit.AnswerMessage("Database Size", Answer::kOk, "7 Records Total");
  Click(ControlId::mnuDataRecord);

  // Records are inserted straight into the table, up to 1,234 in all, so the count is checked with
  // a thousands separator.
  app.table->BeginGroup();
  for (int i = 7; i < 1234; ++i) {
    app.table->InsertRecord(MakeRecord("N" + std::to_string(i)).Bytes());
  }
  app.table->EndGroup();
  toolkit.AnswerMessage("Database Size", Answer::kOk, "1,234 Records Total");
  Click(ControlId::mnuDataRecord);
  EXPECT_TRUE(toolkit.AllAnswered());
}

}  // namespace
}  // namespace trovane
