// The toolkit handing the terminal to another program and taking it back, on a scripted
// terminal: what runs first, what the form looks like after, what typed keys do.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "errors.h"
#include "toolkit_fixture.h"

namespace trovane {
namespace {

const std::vector<std::string> kPlayer = {"/usr/bin/player", "/music/a tune.mod"};

class ProgramHandoff : public ToolkitTest {
 protected:
  // The file name box's text as the screen shows it.
  std::string ShownName() const {
    const Rect r = RectOf(ControlId::txtFileName);
    return TextAt({r.top + 1, r.left + 1}, 8);
  }
  // Runs the form with Ctrl+P pressed once; `play` runs as the click's command.
  void PressPlay(const std::function<void()>& play) {
    backend().Ctrl('P');
    const auto clicks =
        Run([](ScreenToolkit& t) { t.SetText(ControlId::txtFileName, "TUNE.MOD"); },
            [&](ControlId) { play(); });
    EXPECT_EQ(clicks, std::vector<ControlId>{ControlId::mnuDataPlay});
  }
};

TEST_F(ProgramHandoff, CommitsFirstThenRunsThenDrawsTheWholeForm) {
  std::vector<std::string> order;
  toolkit().SetIdleHook([&] { order.push_back("idle"); });
  backend().on_program = [&](const std::vector<std::string>& argv) {
    order.push_back("run " + argv[1]);
    ProgramOutcome outcome;
    outcome.status = 3;
    return outcome;
  };
  PressPlay([&] {
    order.clear();
    const int full = backend().full_presents;
    EXPECT_EQ(toolkit().RunProgram(kPlayer), 3);
    EXPECT_EQ(order, (std::vector<std::string>{"idle", "run /music/a tune.mod"}));
    // At once and whole: until now the terminal showed the program's own output.
    EXPECT_EQ(backend().full_presents, full + 1);
    EXPECT_EQ(ShownName(), "TUNE.MOD");
  });
  EXPECT_EQ(backend().programs, std::vector<std::vector<std::string>>{kPlayer});
}

TEST_F(ProgramHandoff, KeysTypedBeforeItAreNotTakenAfterIt) {
  PressPlay([&] {
    // Typed while the command was starting, kept for the form as type-ahead...
    InputEvent key = FakeBackend::KeyEvent(Key::kChar);
    key.ch = U'x';
    backend().typed.push_back(key);
    now_ += ScreenToolkit::kRefreshInterval;
    toolkit().Refresh();
    ASSERT_TRUE(backend().typed.empty());
    toolkit().RunProgram(kPlayer);
  });
  // ...but the program had the keyboard since: nothing reaches the form.
  EXPECT_EQ(ShownName(), "TUNE.MOD");
}

TEST_F(ProgramHandoff, TheFormComesBackAtTheTerminalsNewSize) {
  backend().on_program = [&](const std::vector<std::string>&) {
    backend().size = {30, 90};
    ProgramOutcome outcome;
    outcome.resized = true;
    return outcome;
  };
  PressPlay([&] {
    toolkit().RunProgram(kPlayer);
    EXPECT_EQ(backend().origin, (Point{2, 5}));
  });
}

TEST_F(ProgramHandoff, ASignalThatEndsTheProgramEndsItAfterThePlayer) {
  backend().on_program = [](const std::vector<std::string>&) {
    ProgramOutcome outcome;
    outcome.status = 128 + SIGTERM;
    outcome.end_signal = SIGTERM;
    return outcome;
  };
  int presents = -1;
  // Run expects the end by SIGTERM.
  PressPlay([&] {
    presents = backend().presents;
    try {
      toolkit().RunProgram(kPlayer);
    } catch (const ProgramEnd&) {
      // Nothing drawn on the way out: the program is ending.
      EXPECT_EQ(backend().presents, presents);
      throw;
    }
    ADD_FAILURE() << "SIGTERM did not end the program";
  });
}

TEST_F(ProgramHandoff, AProgramThatCannotStartIsReportedOverAWholeForm) {
  backend().on_program = [](const std::vector<std::string>& argv) -> ProgramOutcome {
    throw Error(ErrorKind::kFile, ErrorCode::kFileNotFound, argv[0]);
  };
  backend().Ctrl('P');
  backend().Press(Key::kEnter);
  Run([](ScreenToolkit&) {},
      [&](ControlId) {
        EXPECT_THROW(toolkit().RunProgram(kPlayer), Error);
        const int full = backend().full_presents;
        toolkit().MessageBox("File not found", BoxStyle::kOk, "Error");
        EXPECT_GT(backend().full_presents, full);
      });
}

}  // namespace
}  // namespace trovane
