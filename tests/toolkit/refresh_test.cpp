#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include "toolkit_fixture.h"

namespace trovane {
namespace {

using std::chrono::milliseconds;

InputEvent ResizeSignal() {
  InputEvent event;
  event.kind = InputEvent::Kind::kResize;
  return event;
}

TEST_F(ToolkitTest, ShowFormDrawsAtOnce) {
  Run([this](ScreenToolkit& t) {
    t.SetText(ControlId::txtFileName, "FIRST.MOD");
    EXPECT_EQ(backend().presents, 0);
    t.ShowForm();
    EXPECT_EQ(backend().presents, 1);
    EXPECT_EQ(TextAt({kForm.top, kForm.left}, 1), "╔");
  });
}

TEST_F(ToolkitTest, RefreshShowsChangesAtMostAboutThirtyTimesASecond) {
  toolkit().ShowForm();
  const int shown = backend().presents;
  const Rect r = RectOf(ControlId::txtFileName);
  // A report setting texts for a record every millisecond costs nothing on screen between
  // refreshes: one for every interval that passes, not one per record.
  const int records = 10 * static_cast<int>(ScreenToolkit::kRefreshInterval.count());
  for (int record = 0; record < records; ++record) {
    toolkit().SetText(ControlId::txtFileName, "REC" + std::to_string(record));
    now_ += milliseconds(1);
    toolkit().Refresh();
  }
  EXPECT_GE(backend().presents - shown, 9);
  EXPECT_LE(backend().presents - shown, 10);

  const int before = backend().presents;
  toolkit().SetText(ControlId::txtFileName, "LAST");
  toolkit().Refresh();  // too soon after the last one
  EXPECT_EQ(backend().presents, before);
  now_ += ScreenToolkit::kRefreshInterval;
  toolkit().Refresh();
  EXPECT_EQ(backend().presents, before + 1);
  EXPECT_EQ(TextAt({r.top + 1, r.left + 1}, 5), "LAST ");

  // Nothing changed: nothing to send, however long it has been.
  now_ += std::chrono::seconds(5);
  toolkit().SetText(ControlId::txtFileName, "LAST");
  toolkit().Refresh();
  EXPECT_EQ(backend().presents, before + 1);
}

TEST_F(ToolkitTest, RefreshAnswersSignals) {
  toolkit().ShowForm();
  backend().signals.push_back(ResizeSignal());
  backend().resize_to = {30, 90};
  const int full = backend().full_presents;
  toolkit().Refresh();  // even within the interval: the terminal's picture is gone
  EXPECT_EQ(backend().full_presents, full + 1);
  EXPECT_EQ(backend().origin, (Point{2, 5}));

  backend().signals.push_back(FakeBackend::Terminate(SIGHUP));
  now_ += ScreenToolkit::kSignalInterval;
  try {
    toolkit().Refresh();
    FAIL() << "SIGHUP did not end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 128 + SIGHUP);
  }
}

// A report calls Refresh for every record, hundreds of thousands of times a second; a system
// call for the signals at each would cost more than the report's own work. The signals are
// looked at once a millisecond, which still answers a SIGTERM or a resize at once as a person
// sees it.
TEST_F(ToolkitTest, RefreshLooksForSignalsAtMostOnceAMillisecond) {
  toolkit().ShowForm();
  int looks = 0;
  backend().on_poll_signal = [&] { ++looks; };
  const auto step = std::chrono::microseconds(10);
  const int calls_per_interval = static_cast<int>(ScreenToolkit::kSignalInterval / step);
  for (int call = 0; call < 10 * calls_per_interval; ++call) {
    toolkit().SetText(ControlId::txtFileName, "REC" + std::to_string(call));
    toolkit().Refresh();
    now_ += step;
  }
  EXPECT_GE(looks, 9);
  EXPECT_LE(looks, 11);

  // A SIGTERM that comes in between is answered by the first call once the interval is over.
  backend().signals.push_back(FakeBackend::Terminate(SIGTERM));
  const int before = looks;
  int calls = 0;
  try {
    for (; calls < 10 * calls_per_interval; ++calls) {
      toolkit().Refresh();
      now_ += step;
    }
    FAIL() << "SIGTERM was never answered";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 128 + SIGTERM);
  }
  EXPECT_EQ(looks, before + 1);
  EXPECT_LE(calls, calls_per_interval);
}

// A window being dragged sends SIGWINCH after SIGWINCH; an import that redrew the whole screen
// for each took twenty times as long. However many come, a resize redraws at most once an
// interval, and the last size is drawn once the interval has passed.
TEST_F(ToolkitTest, AStormOfResizesDuringALongCommandCostsOneRedrawPerInterval) {
  toolkit().ShowForm();
  now_ += std::chrono::seconds(1);
  const int shown = backend().presents;
  const int full = backend().full_presents;
  for (int record = 0; record < 1000; ++record) {
    backend().signals.push_back(ResizeSignal());
    backend().resize_to = {30 + record % 7, 90};
    toolkit().SetText(ControlId::txtFileName, "REC" + std::to_string(record));
    now_ += std::chrono::microseconds(10);  // a thousand records in a tenth of an interval
    toolkit().Refresh();
  }
  EXPECT_EQ(backend().presents - shown, 1);
  EXPECT_EQ(backend().full_presents - full, 1);

  now_ += ScreenToolkit::kRefreshInterval;
  toolkit().Refresh();
  EXPECT_EQ(backend().full_presents - full, 2) << "the last size was never drawn";
  EXPECT_EQ(backend().origin, (Point{(30 + 999 % 7 - 25) / 2, 5}));
  const Rect name = RectOf(ControlId::txtFileName);
  EXPECT_EQ(TextAt({name.top + 1, name.left + 1}, 6), "REC999");

  // Signals that are all waiting at once cost one redraw too.
  now_ += std::chrono::seconds(1);
  for (int i = 0; i < 100; ++i)
    backend().signals.push_back(ResizeSignal());
  toolkit().Refresh();
  EXPECT_EQ(backend().full_presents - full, 3);
  EXPECT_TRUE(backend().signals.empty());
}

TEST_F(ToolkitTest, AStormOfResizesAtTheFormCostsOneRedrawPerInterval) {
  int full = 0;
  backend().Then([&] { full = backend().full_presents; });
  for (int i = 0; i < 500; ++i)
    backend().Resize(30 + i % 7, 90);
  backend().Then([&] {
    EXPECT_EQ(backend().full_presents - full, 1);
    now_ += ScreenToolkit::kRefreshInterval;  // the toolkit waits no longer than this
  });
  backend().Then([&] {
    EXPECT_EQ(backend().full_presents - full, 2) << "the last size was never drawn";
    EXPECT_EQ(backend().origin, (Point{(30 + 499 % 7 - 25) / 2, 5}));
  });
  backend().Ctrl('B');  // keys are still taken at once
  EXPECT_THAT(Run(), ::testing::ElementsAre(ControlId::mnuDataBottom));
}

TEST_F(ToolkitTest, TheIdleHookRunsBeforeEveryWait) {
  int hooks = 0;
  toolkit().SetIdleHook([&] { ++hooks; });
  backend().Type("ab");
  backend().Ctrl('A');
  Run({}, [&](ControlId) { toolkit().MessageBox("Saved", BoxStyle::kOk, "Add"); });
  // Every wait of the form's loop and of the box's loop came after a call of the hook.
  EXPECT_EQ(hooks, backend().waits);
}

TEST_F(ToolkitTest, SigtermWhileABoxWaitsEndsTheRunAndClosesTheBox) {
  backend().Ctrl('D');
  backend().Signal(SIGTERM);
  try {
    toolkit().RunForm([this](ControlId, Event event) {
      if (event == Event::kClick) toolkit().MessageBox("Delete it?", BoxStyle::kYesNo, "Delete");
    });
    FAIL() << "RunForm returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 128 + SIGTERM);
  }
  // The toolkit is left with no box open: a later box is the only one on the screen.
  backend().Then([this] { EXPECT_EQ(screen().RowText(12).find("Delete it?"), std::string::npos); });
  backend().Press(Key::kEnter);
  EXPECT_EQ(toolkit().MessageBox("Other", BoxStyle::kOk, "T"), Answer::kOk);
}

TEST_F(ToolkitTest, ASmallTerminalShowsANoticeUntilItIsResized) {
  backend().size = {24, 80};
  backend().Then([this] {
    EXPECT_TRUE(backend().showing_notice);
    EXPECT_NE(backend().notice.find("80 x 25"), std::string::npos);
    EXPECT_EQ(backend().presents, 0);
  });
  backend().Ctrl('A');  // nothing the user cannot see is acted on
  backend().Click({5, 5});
  backend().Resize(25, 79);
  backend().Then([this] {
    EXPECT_TRUE(backend().showing_notice);
    now_ += ScreenToolkit::kRefreshInterval;  // resized again a moment later
  });
  backend().Resize(27, 84);
  backend().Then([this] {
    EXPECT_FALSE(backend().showing_notice);
    EXPECT_EQ(backend().presents, 1);
    EXPECT_EQ(backend().full_presents, 1);
    EXPECT_EQ(backend().origin, (Point{1, 2}));
    EXPECT_EQ(TextAt({kForm.top, kForm.left}, 1), "╔");
  });
  backend().Ctrl('B');
  EXPECT_THAT(Run(), ::testing::ElementsAre(ControlId::mnuDataBottom));
}

// A terminal too small for the form says how to leave it, and Alt+Q does, on the form and in a
// box alike: no question is asked that could not be seen.
TEST_F(ToolkitTest, AltQQuitsFromTheNoticeOfASmallTerminal) {
  backend().size = {20, 60};
  backend().Then([this] { EXPECT_NE(backend().notice.find("Alt+Q"), std::string::npos); });
  backend().Alt('q');
  try {
    toolkit().RunForm([](ControlId, Event event) {
      EXPECT_EQ(event, Event::kLoad) << "no command runs";
    });
    ADD_FAILURE() << "RunForm returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  backend().Alt('Q');
  try {
    toolkit().MessageBox("Delete it?", BoxStyle::kYesNo, "T");
    ADD_FAILURE() << "the box returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
}

TEST_F(ToolkitTest, CtrlLRedrawsEverything) {
  backend().Then([this] { EXPECT_EQ(backend().full_presents, 1); });
  backend().Ctrl('L');
  backend().Then([this] { EXPECT_EQ(backend().full_presents, 2); });
  EXPECT_TRUE(Run().empty());
}

}  // namespace
}  // namespace trovane
