#pragma once

// The real program in a pseudo-terminal for fault tests, which need what a screen-reading
// session hides: the raw wait status (a clean exit with status 143 and a death by SIGTERM look
// alike once folded into one number), stopping and continuing the child, and draining its output
// at sub-millisecond steps. Header-only, so that the crash benchmark shares it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/sqlite_handle.h"
#include "errors.h"

namespace trovane {

// How a child is slowed down: it runs for `run`, then waits stopped for `stopped`.
struct Slices {
  std::chrono::microseconds run;
  std::chrono::microseconds stopped;
};

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// Spreads an import of ten thousand small files, which takes the program a fraction of a second,
// over several of its quarter-second group commits. A sanitized build of the program is several
// times slower on its own and needs less.
inline constexpr Slices kImportSlices =
    kSanitizedBuild ? Slices{std::chrono::microseconds(1000), std::chrono::microseconds(2000)}
                    : Slices{std::chrono::microseconds(1000), std::chrono::microseconds(9000)};

class PtyChild {
 public:
  struct Options {
    std::string exe;
    std::vector<std::string> args;           // after the program's name
    std::map<std::string, std::string> env;  // added to TERM=xterm-256color, LC_ALL=C.UTF-8
  };

  explicit PtyChild(const Options& options) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      // Never the user's own catalogue, should TROVANE_DB be missing: nothing can be made here.
      setenv("XDG_DATA_HOME", "/dev/null/trovane-tests-set-TROVANE_DB", 1);
      for (const auto& [name, value] : options.env)
        setenv(name.c_str(), value.c_str(), 1);
      std::vector<std::string> args = options.args;
      std::string exe = options.exe;
      std::vector<char*> argv{exe.data()};
      for (std::string& arg : args)
        argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  ~PtyChild() {
    if (!status_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal) const { kill(pid_, signal); }
  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
      if (n <= 0) Drain(std::chrono::milliseconds(1));
    }
  }

  // Takes what the program writes during `time`. The program blocks once the terminal's buffer
  // is full, so whoever waits on it must keep reading.
  void Drain(std::chrono::microseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    for (;;) {
      ReadAvailable();
      const auto left = end - std::chrono::steady_clock::now();
      if (left <= std::chrono::microseconds(0) || closed_) return;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      const timespec timeout{static_cast<time_t>(ns / 1000000000),
                             static_cast<long>(ns % 1000000000)};
      pollfd fd{master_, POLLIN, 0};
      ppoll(&fd, 1, &timeout, nullptr);
    }
  }

  // Lets the program run for one slice and stops it again, taking what it writes meanwhile.
  void RunSlice(const Slices& slices) {
    Signal(SIGCONT);
    Drain(slices.run);
    Signal(SIGSTOP);
    Drain(slices.stopped);
  }

  // Drains until `condition` holds; false when the deadline passed first.
  template <typename Condition>
  bool DrainUntil(Condition condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      Drain(std::chrono::milliseconds(2));
    }
    return true;
  }

  // The raw wait status once the program has ended; none when it has not within `deadline`.
  std::optional<int> Wait(std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!status_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        Drain(std::chrono::milliseconds(20));  // the last bytes it wrote
        break;
      }
      if (std::chrono::steady_clock::now() >= end) break;
      Drain(std::chrono::milliseconds(2));
    }
    return status_;
  }

  const std::string& Output() const { return output_; }

 private:
  void ReadAvailable() {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      closed_ = true;  // EIO: no one holds the terminal any more
      return;
    }
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool closed_ = false;
  std::optional<int> status_;
  std::string output_;
};

// Whether the terminal was left in full-screen mode (the alternate screen).
inline bool LeftInAlternateScreen(const std::string& output) {
  const auto on = output.rfind("\x1b[?1049h");
  const auto off = output.rfind("\x1b[?1049l");
  return on != std::string::npos && (off == std::string::npos || off < on);
}

// Whether the cursor was left hidden: the last of xterm's hide and show sequences is a hide.
inline bool LeftCursorHidden(const std::string& output) {
  const auto hide = output.rfind("\x1b[?25l");
  const auto show = output.rfind("\x1b[?25h");
  return hide != std::string::npos && (show == std::string::npos || show < hide);
}

// The committed rows of table MOD as another program sees them, through a read-only connection:
// what the program has acknowledged so far.
class CommittedRows {
 public:
  explicit CommittedRows(std::string path) : path_(std::move(path)) {}

  // -1 while the catalogue cannot be read (not created yet, or being recovered).
  int Count() {
    std::error_code error;
    if (!db_.get()) {
      if (std::filesystem::file_size(path_, error) == 0 || error) return -1;
      try {
        db_ = Connection(path_, SQLITE_OPEN_READONLY);
      } catch (const Error&) {
        return -1;
      }
    }
    try {
      return static_cast<int>(db_.QueryInt("SELECT count(*) FROM MOD", -1));
    } catch (const Error&) {
      db_ = Connection();
      return -1;
    }
  }
  // Lets go of the file, so that the program is its last user and closes it completely.
  void Close() { db_ = Connection(); }

 private:
  std::string path_;
  Connection db_;
};

}  // namespace trovane
