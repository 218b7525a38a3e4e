// Rows 23 and 24 below the form, and what a long command learns of the keyboard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "toolkit_fixture.h"
#include "form/key_help.h"

namespace trovane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kPathRow = 23;
constexpr int kStatusRow = 24;

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class StatusLine : public ToolkitTest {
 protected:
  std::string Status() const { return Trimmed(screen().RowText(kStatusRow)); }
  std::string Path() const { return Trimmed(screen().RowText(kPathRow)); }
};

TEST_F(StatusLine, TheFormLeavesRowTwentyThreeForAPathAndShowsTheKeysOnTheLast) {
  backend().Then([this] {
    EXPECT_EQ(Status(), " " + KeyHints());
    EXPECT_EQ(Path(), "");
    // Key names stand out from their words; the line is the form's grey across the screen.
    const std::size_t f10 = screen().RowText(kStatusRow).find("F10");
    ASSERT_NE(f10, std::string::npos);
    EXPECT_EQ(screen().at(kStatusRow, static_cast<int>(f10)).style, Style::kAccessKey);
    EXPECT_EQ(screen().at(kStatusRow, static_cast<int>(f10) + 4).style, Style::kNormal);
    EXPECT_EQ(screen().at(kStatusRow, 79).style, Style::kNormal);
    EXPECT_EQ(screen().at(kPathRow, 0).style, Style::kDesktop);
  });
  Run();
}

TEST_F(StatusLine, APathShowsWholeOrLosesItsLeftEnd) {
  const std::string tail = "/deep/down/the/tree/last_song_of_the_night.mod";
  const std::string long_path = "/home/collector/" + std::string(60, 'x') + tail;
  backend().Then([&] {
    EXPECT_EQ(Path(), "/music/a.mod");
    toolkit().SetPathRow(long_path);
  });
  backend().Then([&] {
    const std::string row = screen().RowText(kPathRow);
    EXPECT_EQ(row.substr(0, 3), "…");
    EXPECT_EQ(row.substr(row.size() - tail.size()), tail);
    EXPECT_EQ(row.substr(3), long_path.substr(long_path.size() - 79));
    // Bytes that this locale cannot show are marked, never sent as they are.
    toolkit().SetPathRow("/a\x1b[2J\xFF");
  });
  backend().Then([&] {
    EXPECT_EQ(Path(), "/a\uFFFD[2J\uFFFD");
    toolkit().SetPathRow("");
  });
  backend().Then([&] {
    EXPECT_EQ(Path(), "");
    // A file that is gone keeps its mark whole, however long its path.
    toolkit().SetMissingPathRow(long_path);
  });
  backend().Then([&] {
    const std::string row = screen().RowText(kPathRow);
    EXPECT_EQ(row.substr(0, 12), "missing: …");
    EXPECT_EQ(row.substr(12), long_path.substr(long_path.size() - 70));
    toolkit().SetMissingPathRow("/music/a.mod");
  });
  backend().Then([&] { EXPECT_EQ(Path(), "missing: /music/a.mod"); });
  Run([](ScreenToolkit& t) { t.SetPathRow("/music/a.mod"); });
}

TEST_F(StatusLine, ProgressGoesAtTheRefreshPaceAndGivesWayToTheHintsWhenTheCommandEnds) {
  backend().Alt('n');
  backend().Then([&] { EXPECT_EQ(Status(), " " + KeyHints()); });
  Run({}, [&](ControlId) {
    toolkit().ShowProgress("Importing 1 of 3: A.MOD");
    now_ += ScreenToolkit::kRefreshInterval;
    const int shown = backend().presents;
    toolkit().Refresh();
    EXPECT_EQ(Status(), " Importing 1 of 3: A.MOD");
    toolkit().ShowProgress("Importing 2 of 3: B.MOD");
    toolkit().Refresh();  // too soon
    EXPECT_EQ(backend().presents, shown + 1);
    EXPECT_EQ(Status(), " Importing 1 of 3: A.MOD");
    now_ += ScreenToolkit::kRefreshInterval;
    toolkit().Refresh();
    EXPECT_EQ(Status(), " Importing 2 of 3: B.MOD");
    // A text wider than the line keeps its start.
    toolkit().ShowProgress(std::string(100, 'p'));
    now_ += ScreenToolkit::kRefreshInterval;
    toolkit().Refresh();
    EXPECT_EQ(Status(), " " + std::string(77, 'p') + "…");
  });
}

TEST_F(StatusLine, AResultStaysUntilTheNextKeyWhichStillActs) {
  backend().Alt('n');
  backend().Then([&] { EXPECT_EQ(Status(), " Imported 3 files: 3 added"); });
  backend().Alt('p');
  backend().Then([&] { EXPECT_EQ(Status(), " " + KeyHints()); });
  const auto clicks = Run({}, [&](ControlId id) {
    if (id == ControlId::cmdNext) {
      toolkit().ShowProgress("Importing 3 of 3: C.MOD");
      toolkit().ShowResult("Imported 3 files: 3 added");
    }
  });
  EXPECT_THAT(clicks, ElementsAre(ControlId::cmdNext, ControlId::cmdPrevious));
}

TEST_F(StatusLine, ALongCommandLearnsOfEscapeOnceAndKeepsWhatElseWasTypedForAfterIt) {
  backend().Alt('n');
  backend().Alt('p');
  backend().Then([&] {
    const Rect name = RectOf(ControlId::txtFileName);
    EXPECT_EQ(TextAt({name.top + 1, name.left + 1}, 3), "x  ")
        << "a key typed during the command is typed once it ends";
  });
  std::vector<bool> stops;
  Run({}, [&](ControlId id) {
    if (id == ControlId::cmdNext) {
      EXPECT_FALSE(toolkit().TakeStopRequest());
      backend().typed.push_back(FakeBackend::KeyEvent(Key::kChar));
      backend().typed.back().ch = U'x';
      backend().typed.push_back(FakeBackend::KeyEvent(Key::kEscape));
      toolkit().Refresh();
      stops.push_back(toolkit().TakeStopRequest());
      stops.push_back(toolkit().TakeStopRequest());
      // Escape again, while Refresh is still within its interval: read at the next one.
      backend().typed.push_back(FakeBackend::KeyEvent(Key::kEscape));
      const int polls = backend().input_polls;
      toolkit().Refresh();
      EXPECT_EQ(backend().input_polls, polls);
      EXPECT_FALSE(toolkit().TakeStopRequest());
      now_ += ScreenToolkit::kRefreshInterval;
      toolkit().Refresh();
      EXPECT_TRUE(toolkit().TakeStopRequest());
      // Pressed and left untaken: the next command does not see it.
      backend().typed.push_back(FakeBackend::KeyEvent(Key::kEscape));
      now_ += ScreenToolkit::kRefreshInterval;
      toolkit().Refresh();
    } else {
      stops.push_back(toolkit().TakeStopRequest());
    }
  });
  EXPECT_THAT(stops, ElementsAre(true, false, false));
  EXPECT_THAT(backend().typed, IsEmpty());
}

TEST_F(StatusLine, WhatWasTypedDuringACommandAnswersTheBoxItOpensNext) {
  backend().Alt('n');
  std::vector<Answer> answers;
  Run({}, [&](ControlId) {
    InputEvent n = FakeBackend::KeyEvent(Key::kChar);
    n.ch = U'n';
    backend().typed.push_back(n);
    now_ += ScreenToolkit::kRefreshInterval;
    toolkit().Refresh();
    answers.push_back(toolkit().MessageBox("Replace it?", BoxStyle::kYesNoCancelAll, "IMPORT"));
    EXPECT_FALSE(toolkit().TakeStopRequest());
  });
  EXPECT_THAT(answers, ElementsAre(Answer::kNo));
}

// The page keys and the wheel click the controls they stand for; none of them moves the focus.
TEST_F(ToolkitTest, PageKeysAndTheWheelOverTheFormClickWhatTheyStandFor) {
  backend().Press(Key::kPageDown);
  backend().Press(Key::kPageUp);
  InputEvent ctrl_home = FakeBackend::KeyEvent(Key::kHome);
  ctrl_home.ctrl = true;
  InputEvent ctrl_end = FakeBackend::KeyEvent(Key::kEnd);
  ctrl_end.ctrl = true;
  backend().Push(ctrl_end);
  backend().Push(ctrl_home);
  const Rect notes = RectOf(ControlId::txtNotes);
  backend().Wheel({notes.top, notes.left}, 1);
  backend().Wheel({kForm.top + 5, kForm.left + 40}, -1);
  // Below the form and off its frame, the wheel does nothing.
  backend().Wheel({24, 10}, 1);
  backend().Wheel({0, 0}, -1);
  // Home and End without Ctrl stay the field's.
  backend().Press(Key::kHome);
  backend().Press(Key::kEnd);
  backend().Then([this] { EXPECT_EQ(toolkit().focus(), ControlId::txtFileName); });
  EXPECT_THAT(Run(),
              ElementsAre(ControlId::cmdNext, ControlId::cmdPrevious, ControlId::mnuDataBottom,
                          ControlId::mnuDataTop, ControlId::cmdNext, ControlId::cmdPrevious));
}

TEST_F(ToolkitTest, PageKeysAndTheWheelDoNothingWhileTheMenuOrABoxHasThem) {
  const Rect notes = RectOf(ControlId::txtNotes);
  // The menu bar highlighted, then a drop-down open: they take the keys; the wheel neither
  // clicks nor closes them.
  backend().Press(Key::kF10);
  backend().Press(Key::kPageDown);
  backend().Wheel({notes.top, notes.left}, 1);
  backend().Then([this] { EXPECT_TRUE(toolkit().menu().active()); });
  backend().Press(Key::kF10);
  backend().Alt('d');
  backend().Press(Key::kPageUp);
  backend().Wheel({notes.top, notes.left}, -1);
  backend().Then([this] { EXPECT_TRUE(toolkit().menu().dropdown_open()); });
  backend().Press(Key::kEscape);
  backend().Press(Key::kEscape);
  // A box: the page keys and the wheel reach the box, which has no use for them.
  backend().Ctrl('D');
  backend().Press(Key::kPageDown);
  backend().Wheel({notes.top, notes.left}, 1);
  backend().Type("n");
  std::vector<Answer> answers;
  EXPECT_THAT(Run({},
                  [&](ControlId) {
                    answers.push_back(toolkit().MessageBox("Delete?", BoxStyle::kYesNo, "Delete"));
                  }),
              ElementsAre(ControlId::mnuDataDelete));
  EXPECT_THAT(answers, ElementsAre(Answer::kNo));
}

}  // namespace
}  // namespace trovane
