#include "terminal/foreground_program.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "errors.h"

extern char** environ;

namespace trovane {
namespace {

// Without a pidfd (an old kernel, a sandbox that refuses it) the wait looks for the program's
// end this often instead.
constexpr int kFallbackLookMs = 50;

// What the child starts with: no signal blocked and every one at its default, so a player
// that was started from here behaves as one started from a shell (SIGPIPE, which reports may
// hold back, included).
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

pid_t Start(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) Throw(ErrorKind::kFile, ErrorCode::kBadFileName);
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  const SpawnAttributes attributes;
  pid_t pid = -1;
  // posix_spawnp reports a program that cannot be executed (missing, not executable) as its
  // own result, so the caller learns of it here rather than from an exit status of 127.
  const int result =
      posix_spawnp(&pid, arguments[0], nullptr, attributes.get(), arguments.data(), environ);
  if (result != 0) ThrowOsError(ErrorKind::kFile, result, argv[0]);
  return pid;
}

int StatusOf(int wait_status) {
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return WEXITSTATUS(wait_status);
}

// The program's wait status once it has ended; none while it runs.
std::optional<int> Reap(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno == EINTR) continue;
    // ECHILD: someone else reaped it; there is nothing left to wait for.
    if (done < 0) return 0;
    return std::nullopt;
  }
}

// Sends `signal` to `pid` and every process it started, and theirs. A player given as a shell
// command runs as the shell's child, so the shell alone is not the player; nor can the player
// be given a process group of its own: the keys that send signals at the terminal reach only
// the terminal's foreground group, which this program must stay part of for Ctrl+Z to stop
// both together.
void SignalTree(pid_t pid, int signal) {
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream children(task.path() / "children");
    pid_t child = 0;
    while (children >> child)
      SignalTree(child, signal);
  }
  kill(pid, signal);
}

class PidFd {
 public:
  // Through syscall(): glibc 2.36's header declares pidfd_open without C linkage.
  explicit PidFd(pid_t pid) : fd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
  ~PidFd() {
    if (fd_ >= 0) close(fd_);
  }
  PidFd(const PidFd&) = delete;
  PidFd& operator=(const PidFd&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool TakeProgramSignals(int signal_fd, ProgramOutcome& outcome) {
  bool ended = false;
  for (;;) {
    signalfd_siginfo info{};
    const ssize_t n = read(signal_fd, &info, sizeof info);
    if (n != static_cast<ssize_t>(sizeof info)) return ended;
    const int signal = static_cast<int>(info.ssi_signo);
    if (signal == SIGWINCH) {
      outcome.resized = true;
      continue;
    }
    // The terminal sends the keys' signals to the whole foreground group, this program
    // included: they were meant for the program that had the terminal.
    const bool from_terminal = info.ssi_code == SI_KERNEL;
    if ((signal == SIGINT || signal == SIGQUIT) && from_terminal) continue;
    if (outcome.end_signal == 0) {
      outcome.end_signal = signal;
      ended = true;
    }
  }
}

ProgramOutcome RunForegroundProgram(const std::vector<std::string>& argv, int signal_fd,
                                    std::chrono::milliseconds grace) {
  const pid_t pid = Start(argv);
  const PidFd pidfd(pid);
  ProgramOutcome outcome;
  std::optional<std::chrono::steady_clock::time_point> kill_at;
  for (;;) {
    if (const auto status = Reap(pid)) {
      outcome.status = StatusOf(*status);
      break;
    }
    int timeout_ms = pidfd.fd() >= 0 ? -1 : kFallbackLookMs;
    if (kill_at) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= *kill_at) {
        SignalTree(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        outcome.status = StatusOf(status);
        break;
      }
      const int left = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(*kill_at - now).count());
      timeout_ms = timeout_ms < 0 ? left : std::min(timeout_ms, left);
    }
    std::array<pollfd, 2> fds{{{signal_fd, POLLIN, 0}, {pidfd.fd(), POLLIN, 0}}};
    const nfds_t count = pidfd.fd() >= 0 ? 2 : 1;
    if (poll(fds.data(), count, timeout_ms) < 0 && errno != EINTR) {
      // Nothing to wait on: look again a little later rather than spin.
      poll(nullptr, 0, kFallbackLookMs);
    }
    if (TakeProgramSignals(signal_fd, outcome) && !kill_at) {
      SignalTree(pid, SIGTERM);
      kill_at = std::chrono::steady_clock::now() + grace;
    }
  }
  // Ctrl+C typed as the program ended was meant for it too.
  TakeProgramSignals(signal_fd, outcome);
  return outcome;
}

}  // namespace trovane
