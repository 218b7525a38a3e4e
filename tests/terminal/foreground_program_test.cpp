// Programs really started and waited for, with this test process standing in for the program:
// the signals it blocks for its signalfd and the ones it ignores, and the signals that arrive
// while it waits.
#include "terminal/foreground_program.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "errors.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using namespace std::chrono_literals;

class ForegroundProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT})
      sigaddset(&set, signal);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &old_mask_), 0);
    signal_fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    ASSERT_GE(signal_fd_, 0);
    // As a program that writes to pipes does; a player must not inherit it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_pipe_);
  }
  void TearDown() override {
    if (signaller_.joinable()) signaller_.join();
    ProgramOutcome rest;
    TakeProgramSignals(signal_fd_, rest);
    close(signal_fd_);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }

  // A shell script in the test's directory, run there.
  std::vector<std::string> Script(const std::string& body) {
    const std::string path = dir_.File("player");
    std::ofstream(path) << "#!/bin/sh\ncd '" << dir_.path().string() << "'\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return {path};
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_.File(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Once the script has made the file "ready": `act` on another thread.
  void OnceReady(std::function<void()> act) {
    signaller_ = std::thread([this, act = std::move(act)] {
      const auto end = std::chrono::steady_clock::now() + 10s;
      while (!std::filesystem::exists(dir_.File("ready"))) {
        if (std::chrono::steady_clock::now() > end) return;
        std::this_thread::sleep_for(1ms);
      }
      act();
    });
  }
  void Go() { std::ofstream(dir_.File("go")) << "go"; }

  TempDir dir_;
  int signal_fd_ = -1;
  sigset_t old_mask_{};
  struct sigaction old_pipe_ {};
  std::thread signaller_;
};

constexpr const char* kWaitForGo = "touch ready; while [ ! -e go ]; do sleep 0.01; done";

// The C library's own two signals (32 and 33, which it keeps from every program, so no
// program can use them through it) may come ignored: posix_spawn sets them so, and a program
// built on it installs its own handlers when it needs them. Every other signal is at its
// default.
constexpr std::uint64_t kLibrarySignals = (1ULL << 31) | (1ULL << 32);

std::uint64_t SignalSet(const std::string& status, const std::string& field) {
  const auto at = status.find(field + ":\t");
  if (at == std::string::npos) return ~0ULL;
  return std::stoull(status.substr(at + field.size() + 2, 16), nullptr, 16);
}

TEST_F(ForegroundProgram, StartsWithNoSignalBlockedOrIgnored) {
  // Read by the shell itself: a shell blocks every signal for a moment around each child it
  // waits for, which a child reading the shell's state could catch.
  const auto outcome = RunForegroundProgram(
      Script("while read -r key value; do printf '%s\\t%s\\n' \"$key\" \"$value\"; done "
             "</proc/$$/status >state"),
      signal_fd_);
  EXPECT_EQ(outcome.status, 0);
  const std::string state = Read("state");
  EXPECT_EQ(SignalSet(state, "SigBlk"), 0u) << state;
  EXPECT_EQ(SignalSet(state, "SigIgn") & ~kLibrarySignals, 0u) << state;
}

TEST_F(ForegroundProgram, GivesItsExitStatus) {
  EXPECT_EQ(RunForegroundProgram(Script("exit 3"), signal_fd_).status, 3);
  EXPECT_EQ(RunForegroundProgram(Script("kill -USR1 $$"), signal_fd_).status, 128 + SIGUSR1);
}

TEST_F(ForegroundProgram, AProgramThatCannotStartIsAnError) {
  struct Case {
    std::string program;
    ErrorCode code;
  };
  const std::string plain = dir_.File("not executable");
  std::ofstream(plain) << "#!/bin/sh\n";
  for (const Case& c : {Case{dir_.File("missing"), ErrorCode::kFileNotFound},
                        Case{dir_.File("no directory/player"), ErrorCode::kPathNotFound},
                        Case{plain, ErrorCode::kPermissionDenied}}) {
    try {
      RunForegroundProgram({c.program}, signal_fd_);
      ADD_FAILURE() << c.program << " started";
    } catch (const Error& error) {
      EXPECT_EQ(error.code(), c.code) << c.program;
      EXPECT_EQ(error.path(), c.program);
    }
  }
}

TEST_F(ForegroundProgram, AResizeMeanwhileIsNotedAndThePlayerGoesOn) {
  OnceReady([this] {
    kill(getpid(), SIGWINCH);
    Go();
  });
  const auto outcome = RunForegroundProgram(Script(kWaitForGo), signal_fd_);
  EXPECT_TRUE(outcome.resized);
  EXPECT_EQ(outcome.end_signal, 0);
  EXPECT_EQ(outcome.status, 0);
}

// SIGTERM, SIGHUP, and SIGINT from another process than the terminal end this program: the
// player is ended first, and reaped.
TEST_F(ForegroundProgram, ASignalThatEndsTheProgramEndsThePlayerFirst) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    std::filesystem::remove(dir_.File("ready"));
    std::filesystem::remove(dir_.File("ended"));
    OnceReady([signal] { kill(getpid(), signal); });
    // Started through a shell, as TROVANE_PLAYER is: the player is the shell's child.
    auto player = Script("trap 'echo TERM > ended; exit 0' TERM; " + std::string(kWaitForGo));
    const auto outcome = RunForegroundProgram(
        {"/bin/sh", "-c", "'" + player[0] + "' \"$@\"", "trovane"}, signal_fd_);
    signaller_.join();
    EXPECT_EQ(outcome.end_signal, signal);
    // The shell ends at once; its child once its trap has run.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (Read("ended").empty() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(Read("ended"), "TERM\n");
  }
}

TEST_F(ForegroundProgram, APlayerThatIgnoresSigtermIsKilledAfterTheGrace) {
  OnceReady([] { kill(getpid(), SIGTERM); });
  const auto outcome =
      RunForegroundProgram(Script("trap '' TERM; " + std::string(kWaitForGo)), signal_fd_, 100ms);
  EXPECT_EQ(outcome.end_signal, SIGTERM);
  EXPECT_EQ(outcome.status, 128 + SIGKILL);
}

}  // namespace
}  // namespace trovane
