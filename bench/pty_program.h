#pragma once

// The program as it stands after start-up, in this process: the real commands, the real toolkit
// and the real terminal layer (ncursesw, the signalfd), on a pseudo-terminal whose screen
// nobody looks at. So a command pays every system call it pays at a user's terminal: the
// signal reads, the frames written. Keys are written to the terminal as a user types them. A
// thread takes what the program writes, so it never waits on a full terminal, and samples the
// anonymous memory every 25 ms.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app.h"
#include "bench_support.h"
#include "startup.h"
#include "terminal/curses_backend.h"
#include "toolkit/screen_toolkit.h"

namespace trovane::bench {

// The real terminal layer with a count of the frames it was given.
class CountingBackend final : public Backend {
 public:
  explicit CountingBackend(std::unique_ptr<Backend> real) : real_(std::move(real)) {}
  InputEvent NextEvent(int timeout_ms) override { return real_->NextEvent(timeout_ms); }
  InputEvent PollSignal() override { return real_->PollSignal(); }
  InputEvent PollInput() override { return real_->PollInput(); }
  TerminalSize Size() const override { return real_->Size(); }
  void Present(const CellBuffer& screen, Point origin, std::optional<Point> cursor,
               bool full) override {
    ++presents;
    real_->Present(screen, origin, cursor, full);
  }
  void PresentNotice(std::string_view text) override { real_->PresentNotice(text); }
  void Beep() override { real_->Beep(); }
  ProgramOutcome RunProgram(const std::vector<std::string>& argv) override {
    return real_->RunProgram(argv);
  }

  long presents = 0;

 private:
  std::unique_ptr<Backend> real_;
};

// A pseudo-terminal of 80 x 25 put in place of standard input and output for as long as it
// lives (the figures are printed once it is gone), with a thread that takes its output.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(PeakAnonymous* peak) : peak_(peak) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
      std::perror("openpty");
      std::exit(2);
    }
    std::fflush(stdout);
    saved_in_ = dup(STDIN_FILENO);
    saved_out_ = dup(STDOUT_FILENO);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    setenv("TERM", "xterm-256color", 1);
    // The thread takes no signal: the terminal layer reads the program's own from a signalfd.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    reader_ = std::thread([this] { Read(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~PseudoTerminal() {
    std::fflush(stdout);
    dup2(saved_in_, STDIN_FILENO);
    dup2(saved_out_, STDOUT_FILENO);
    close(saved_in_);
    close(saved_out_);
    stop_ = true;
    reader_.join();
    close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // As a user types them.
  void Type(std::string_view keys) const {
    while (!keys.empty()) {
      const ssize_t n = write(master_, keys.data(), keys.size());
      if (n <= 0) {
        std::perror("typing into the pseudo-terminal");
        std::exit(2);
      }
      keys.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  long long bytes() const { return bytes_; }

 private:
  void Read() {
    std::vector<char> buffer(1 << 16);
    auto last_sample = Clock::time_point{};
    while (!stop_) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 25) > 0) {
        const ssize_t n = read(master_, buffer.data(), buffer.size());
        if (n > 0) bytes_ += n;
      }
      const auto now = Clock::now();
      if (peak_ != nullptr && now - last_sample >= std::chrono::milliseconds(25)) {
        peak_->Sample();
        last_sample = now;
      }
    }
  }

  PeakAnonymous* peak_;
  int master_ = -1;
  int saved_in_ = -1;
  int saved_out_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<long long> bytes_{0};
  std::thread reader_;
};

// The program after start-up on the catalogue at `path`.
struct Program {
  explicit Program(const std::string& path) : terminal(&peak) {
    auto counting = std::make_unique<CountingBackend>(OpenCursesBackend());
    backend = counting.get();
    toolkit = std::make_unique<ScreenToolkit>(std::move(counting));
    app = std::make_unique<App>(*toolkit, std::vector<std::string>{}, path);
    toolkit->SetIdleHook([this] {
      if (app->table) app->table->Idle();
    });
    StartUp(*app);
  }
  ~Program() {
    toolkit->SetIdleHook(nullptr);
    app.reset();
    toolkit.reset();  // gives the terminal back before standard output is put back
  }

  PeakAnonymous peak;
  PseudoTerminal terminal;
  CountingBackend* backend = nullptr;  // owned by toolkit
  std::unique_ptr<ScreenToolkit> toolkit;
  std::unique_ptr<App> app;
};

}  // namespace trovane::bench
