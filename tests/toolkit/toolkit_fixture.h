#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_backend.h"
#include "toolkit/screen_toolkit.h"
#include "toolkit/widgets.h"

namespace trovane {

// The real toolkit on a scripted terminal and a clock the test moves.
class ToolkitTest : public ::testing::Test {
 protected:
  ToolkitTest()
      : backend_(new FakeBackend),
        toolkit_(std::unique_ptr<Backend>(backend_), [this] { return now_; }) {}

  FakeBackend& backend() { return *backend_; }
  ScreenToolkit& toolkit() { return toolkit_; }
  const CellBuffer& screen() const { return backend_->screen; }

  // Runs the form until the script is used up (which ends it as SIGTERM would) and returns
  // the clicks it raised. `load` runs as the form's Load event.
  std::vector<ControlId> Run(std::function<void(ScreenToolkit&)> load = {},
                             std::function<void(ControlId)> on_click = {}) {
    std::vector<ControlId> clicks;
    try {
      toolkit_.RunForm([&](ControlId id, Event event) {
        if (event == Event::kLoad) {
          if (load) load(toolkit_);
          return;
        }
        clicks.push_back(id);
        if (on_click) on_click(id);
      });
      ADD_FAILURE() << "RunForm returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 128 + SIGTERM) << "the run ended before its script did";
    }
    return clicks;
  }

  // The screen place of a control of the form.
  static Rect RectOf(ControlId id) { return ScreenRect(*FindControl(id)); }
  std::string TextAt(Point p, int length) const { return screen().TextAt(p, length); }

  std::chrono::steady_clock::time_point now_{std::chrono::seconds(1000)};

 private:
  FakeBackend* backend_;  // owned by toolkit_
  ScreenToolkit toolkit_;
};

}  // namespace trovane
