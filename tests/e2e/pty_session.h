#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace trovane {

// The real program in a pseudo-terminal, its screen read back through a terminal emulator.
// Tests type keys, wait for what the screen shows (always with a deadline) and reap the exit
// status.
class PtySession {
 public:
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
    uid_t user = 0;  // another user (and group) id to run the program as; 0 keeps the test's
  };

  explicit PtySession(const Options& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Send(std::string_view bytes);

  // Reads the program's output until `condition` holds or the deadline passes, and then until
  // the program has finished writing its frame.
  bool WaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));
  bool WaitForText(std::string_view text,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Waits for the program to end; its exit status, or none when it did not end in time.
  std::optional<int> WaitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(10));

  // A screen row, or the whole screen (rows joined by '\n'), as UTF-8.
  std::string Row(int row) const;
  std::string Screen() const;
  bool ScreenHas(std::string_view text) const;
  // The character in one cell.
  char32_t Cell(int row, int column) const;

  void Resize(int rows, int columns);
  // Every byte the program wrote to the terminal, in order.
  const std::string& Output() const { return output_; }
  // Whether the program has left the terminal in full-screen mode (the alternate screen).
  bool AlternateScreen() const;
  pid_t pid() const { return pid_; }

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
  // Takes what the program has written within `timeout`; false when the terminal closed.
  bool Pump(std::chrono::milliseconds timeout);
  // Whether the program writes something within `timeout`.
  bool HasOutput(std::chrono::milliseconds timeout) const;

  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  int rows_;
  int columns_;
};

}  // namespace trovane
