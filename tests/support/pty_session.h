#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace trovane {

// How a child is slowed down: it runs for `run`, then waits stopped for `stopped`.
struct Slices {
  std::chrono::microseconds run;
  std::chrono::microseconds stopped;
};

// The real program in a pseudo-terminal, its screen read back through a terminal emulator.
// Tests type keys, wait for what the screen shows (always with a deadline) and reap the exit
// status. Fault tests also get what a screen hides: the raw wait status (a clean exit with
// status 143 and a death by SIGTERM look alike once folded into one number), stopping and
// continuing the child, and draining its output at sub-millisecond steps. Benchmarks get the
// moment each read happened, so a figure ends when the bytes reached the terminal, not when
// someone looked.
class PtySession {
 public:
  using Clock = std::chrono::steady_clock;

  // XDG_DATA_HOME for the program unless a test sets its own: a place where no catalogue can be
  // made, so the user's own is never reached.
  static constexpr const char* kNoDataHome = "/dev/null/trovane-tests-set-TROVANE_DB";

  struct Options {
    std::vector<std::string> args;           // after the program's name
    std::map<std::string, std::string> env;  // added to TERM=xterm-256color, LC_ALL=C.UTF-8
                                             // and XDG_DATA_HOME=kNoDataHome
    std::string directory;                   // to run in; empty: the test's own
    int rows = 25;
    int columns = 80;
    uid_t user = 0;   // another user (and group) id to run the program as; 0 keeps the test's
    std::string exe;  // the program; empty: the trovane of this build
  };

  explicit PtySession(const Options& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Returns the moment the last byte went out.
  Clock::time_point Send(std::string_view bytes);
  void Signal(int signal) const;

  // Reads the program's output until `condition` holds or the deadline passes, and then until
  // the program has finished writing its frame.
  bool WaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));
  bool WaitForText(std::string_view text,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Waits for the program to end; its exit status (128 + the signal's number when a signal
  // ended it), or none when it did not end in time.
  std::optional<int> WaitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(10));

  // Takes what the program writes during `time`. The program blocks once the terminal's buffer
  // is full, so whoever waits on it must keep reading.
  void Drain(std::chrono::microseconds time);
  // Lets the program run for one slice and stops it again, taking what it writes meanwhile.
  void RunSlice(const Slices& slices);
  // Drains until `condition` holds; false when the deadline passed first.
  template <typename Condition>
  bool DrainUntil(Condition condition, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!condition()) {
      if (Clock::now() >= end) return false;
      Drain(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The raw wait status once the program has ended; none when it has not within `deadline`.
  std::optional<int> Wait(std::chrono::milliseconds deadline = std::chrono::seconds(10));

  // When `condition` first held (the moment of the read that made it true), or none when the
  // deadline passed or the terminal closed first.
  std::optional<Clock::time_point> Await(
      const std::function<bool()>& condition,
      std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Reads until the program has been quiet for `quiet`; the moment the last byte came.
  Clock::time_point AwaitQuiet(std::chrono::milliseconds quiet);
  // SIGTERM, as a session manager would end the program, and its end awaited.
  void Terminate();

  // A screen row, or the whole screen (rows joined by '\n'), as UTF-8.
  std::string Row(int row) const;
  std::string Screen() const;
  bool ScreenHas(std::string_view text) const;
  // The character in one cell.
  char32_t Cell(int row, int column) const;
  // One cell as a comparison of two frames sees it.
  struct CellLook {
    std::uint32_t ch = 0;
    std::uint32_t attributes = 0;
    std::uint32_t colours = 0;
    bool operator==(const CellLook&) const = default;
  };
  // Every cell, row by row.
  std::vector<CellLook> Snapshot() const;

  void Resize(int rows, int columns);
  // Every byte the program wrote to the terminal, in order.
  const std::string& Output() const { return output_; }
  std::size_t bytes() const { return output_.size(); }
  // Whether the program has left the terminal in full-screen mode (the alternate screen).
  bool AlternateScreen() const;
  // The terminal's modes as the program left them (also after it ended).
  termios Modes() const;
  pid_t pid() const { return pid_; }
  // Just before the program was started, and when its output was last read.
  Clock::time_point started() const { return started_; }
  Clock::time_point last_read() const { return last_read_; }

  // Keys as an xterm sends them once the program has switched the keypad to application mode.
  static std::string Alt(char letter) { return std::string("\x1b") + letter; }
  static std::string Ctrl(char letter) { return std::string(1, static_cast<char>(letter & 0x1F)); }
  static constexpr std::string_view kEnter = "\r";
  static constexpr std::string_view kTab = "\t";
  static constexpr std::string_view kEscape = "\x1b";
  static constexpr std::string_view kF10 = "\x1b[21~";
  static constexpr std::string_view kUp = "\x1bOA";
  static constexpr std::string_view kDown = "\x1bOB";
  static constexpr std::string_view kRight = "\x1bOC";
  static constexpr std::string_view kLeft = "\x1bOD";
  static constexpr std::string_view kBackTab = "\x1b[Z";

 private:
  // Takes what arrives within `timeout`: the bytes read, 0 when none came, -1 when the terminal
  // has closed.
  long Read(std::chrono::nanoseconds timeout);
  // Takes what the program has written within `timeout`; false when the terminal closed.
  bool Pump(std::chrono::milliseconds timeout) { return Read(timeout) >= 0; }
  // Whether the program writes something within `timeout`.
  bool HasOutput(std::chrono::milliseconds timeout) const;
  // Takes the raw status if the program has ended, without waiting.
  bool Reaped();

  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;  // the raw wait status
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  int rows_;
  int columns_;
  Clock::time_point started_;
  Clock::time_point last_read_;
};

// Whether the terminal was left in full-screen mode (the alternate screen).
bool LeftInAlternateScreen(const std::string& output);
// Whether the cursor was left hidden: the last of xterm's hide and show sequences is a hide.
bool LeftCursorHidden(const std::string& output);

}  // namespace trovane
