#pragma once

// The program as it stands after start-up, in this process: the real commands and the real
// toolkit, drawing into a terminal that shows nothing. Keys come from a script; a box the
// script does not answer is a fault of the run, which is ended with a message instead of
// waiting for ever. Presented frames sample the anonymous memory, at most once every 25 ms.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "bench_support.h"
#include "startup.h"
#include "support/fake_backend.h"
#include "terminal/screen_toolkit.h"

namespace trovane::bench {

inline std::unique_ptr<FakeBackend> SilentTerminal(PeakAnonymous* peak) {
  auto backend = std::make_unique<FakeBackend>();
  const FakeBackend* shown = backend.get();
  backend->on_script_end = [shown]() -> InputEvent {
    std::fprintf(stderr, "a box opened that the benchmark did not expect; its screen:\n");
    for (int row = 0; row < CellBuffer::kRows; ++row)
      std::fprintf(stderr, "%s\n", shown->screen.RowText(row).c_str());
    std::exit(3);
  };
  // Reading /proc costs far more than a frame: a burst of frames (a box being typed into) is
  // sampled once.
  backend->on_present = [peak, last_sample = Clock::time_point{}]() mutable {
    const auto now = Clock::now();
    if (peak != nullptr && now - last_sample >= std::chrono::milliseconds(25)) {
      peak->Sample();
      last_sample = now;
    }
  };
  // The real terminal reads its signalfd on every poll: the same read, on a signalfd of the
  // same kind, so a long command pays here what it pays at a real terminal.
  backend->on_poll_signal = [poll = std::make_shared<SignalPoll>()] { poll->Read(); };
  return backend;
}

// The program after start-up on the catalogue at `path`.
struct Program {
  explicit Program(const std::string& path) {
    auto silent = SilentTerminal(&peak);
    backend = silent.get();
    toolkit = std::make_unique<ScreenToolkit>(std::move(silent));
    app = std::make_unique<App>(*toolkit, std::vector<std::string>{}, path);
    toolkit->SetIdleHook([this] {
      if (app->table) app->table->Idle();
    });
    StartUp(*app);
  }
  ~Program() { toolkit->SetIdleHook(nullptr); }

  PeakAnonymous peak;
  FakeBackend* backend = nullptr;  // owned by toolkit
  std::unique_ptr<ScreenToolkit> toolkit;
  std::unique_ptr<App> app;
};

}  // namespace trovane::bench
