/*
 * Runs the program in a pseudo-terminal and passes every byte it writes both to a raw log
 * (output_) and to a libvterm screen, so tests can check escape sequences as well as what a user
 * would see. The constructor forks the child with a fixed environment and sets up the emulator,
 * whose replies to the program's queries go back through WriteBack. Read is the one place that
 * takes output into the log and the emulator, and Drain, Await and AwaitQuiet are built on it.
 * Reaped stores the wait status in status_, and the destructor checks status_ so that it only
 * kills a child not yet reaped.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "cp437.h"

namespace trovane {
namespace {

// Writes until every byte is taken; on an error or a zero-byte write the rest of the reply is
// dropped. `user` is the address of master_, registered in the constructor.
void WriteBack(const char* bytes, size_t length, void* user) {
  // The emulator's answers to the program's queries go back through the terminal.
  const int master = *static_cast<int*>(user);
  while (length > 0) {
    const ssize_t n = write(master, bytes, length);
    if (n <= 0) break;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace

// Only the last enable and the last disable count: enable, disable, enable gives true, and enable
// then disable gives false.
bool LeftInAlternateScreen(const std::string& output) {
  const auto on = output.rfind("\x1b[?1049h");
  const auto off = output.rfind("\x1b[?1049l");
  return on != std::string::npos && (off == std::string::npos || off < on);
}

bool LeftCursorHidden(const std::string& output) {
  const auto hide = output.rfind("\x1b[?25l");
  const auto show = output.rfind("\x1b[?25h");
  return hide != std::string::npos && (show == std::string::npos || show < hide);
}

// The program path and arguments are copied before forking, so the child only builds pointers into
// data it already owns.
PtySession::PtySession(const Options& options) : rows_(options.rows), columns_(options.columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  std::string exe = options.exe.empty() ? std::string(TROVANE_EXE) : options.exe;
  std::vector<std::string> args = options.args;
  started_ = Clock::now();
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    setenv("TERM", "xterm-256color", 1);
    // options.env is applied after these defaults, so a test can override TERM, LC_ALL or
    // XDG_DATA_HOME.
    setenv("LC_ALL", "C.UTF-8", 1);
    // A test that forgot TROVANE_DB must fail, not reach the user's own catalogue: no directory
    // can be made under /dev/null.
    setenv("XDG_DATA_HOME", kNoDataHome, 1);
    for (const auto& [name, value] : options.env)
      setenv(name.c_str(), value.c_str(), 1);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
    // options.user is used as both group and user id; the group is set first because after setuid
    // the process may no longer change it. Exit status 126 marks this failure, 127 a failed chdir
    // or exec.
    if (options.user != 0 && (setgid(options.user) != 0 || setuid(options.user) != 0)) _exit(126);
    std::vector<char*> argv{exe.data()};
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // Non-blocking, so Read's loop ends at EAGAIN instead of hanging once the terminal is empty.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, WriteBack, &master_);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

bool PtySession::AlternateScreen() const {
  return LeftInAlternateScreen(output_);
}

// Returns the time the last byte was accepted. On EAGAIN the terminal is full, so output is taken
// meanwhile in case the program is blocked writing. Any other error throws.
PtySession::Clock::time_point PtySession::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        Pump(std::chrono::milliseconds(10));
        continue;
      }
      throw std::runtime_error("write to the terminal failed");
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Clock::now();
}

void PtySession::Signal(int signal) const {
  kill(pid_, signal);
}

// A negative timeout is clamped to zero, which makes it a single check without waiting. Returns
// the bytes read, 0 when nothing arrived in time, and -1 when the terminal is closed and nothing
// was read. last_read_ is updated on every chunk.
long PtySession::Read(std::chrono::nanoseconds timeout) {
  const auto ns = std::max<std::int64_t>(timeout.count(), 0);
  const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  pollfd fd{master_, POLLIN, 0};
  if (ppoll(&fd, 1, &wait, nullptr) <= 0) return 0;
  long total = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      last_read_ = Clock::now();
      total += n;
      output_.append(buffer, static_cast<size_t>(n));
      vterm_input_write(vterm_, buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return total;
    return total > 0 ? total : -1;  // EIO: no one holds the terminal any more
  }
}

// Only checks for output and consumes nothing.
bool PtySession::HasOutput(std::chrono::milliseconds timeout) const {
  pollfd fd{master_, POLLIN, 0};
  return poll(&fd, 1, static_cast<int>(timeout.count())) > 0;
}

// The condition is checked again after the screen settles, so it can return false if the last
// bytes change the screen.
bool PtySession::WaitFor(const std::function<bool()>& condition,
                         std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    if (condition()) {
      // A frame reaches the terminal in several writes: let it finish before the caller
      // looks at the rest of the screen.
      while (HasOutput(std::chrono::milliseconds(50)) && Pump(std::chrono::milliseconds(0))) {
      }
      return condition();
    }
    if (Clock::now() >= end) return false;
    if (!Pump(std::chrono::milliseconds(20))) return condition();
  }
}

bool PtySession::WaitForText(std::string_view text, std::chrono::milliseconds deadline) {
  return WaitFor([&] { return ScreenHas(text); }, deadline);
}

bool PtySession::Reaped() {
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  status_ = status;
  return true;
}

std::optional<int> PtySession::WaitForExit(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (!status_) {
    Pump(std::chrono::milliseconds(20));
    if (Reaped()) {
      // Take what the program wrote last, until the terminal is quiet or closed.
      while (Pump(std::chrono::milliseconds(50))) {
        if (!HasOutput(std::chrono::milliseconds(0))) break;
      }
      break;
    }
    if (Clock::now() >= end) return std::nullopt;
  }
  // Folds the status into one number: an exit code, or 128 plus the signal. SIGTERM (15) gives
  // 143, the same as exit(143).
  return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
}

// Even with no time left, Read runs once with a zero timeout, so output already waiting is still
// taken.
void PtySession::Drain(std::chrono::microseconds time) {
  const auto end = Clock::now() + time;
  for (;;) {
    const auto left = std::max<Clock::duration>(end - Clock::now(), Clock::duration::zero());
    if (Read(left) < 0 || left == Clock::duration::zero()) return;
  }
}

void PtySession::RunSlice(const Slices& slices) {
  Signal(SIGCONT);
  Drain(slices.run);
  Signal(SIGSTOP);
  Drain(slices.stopped);
}

// Unlike WaitForExit, returns the raw wait status, which keeps an exit and a death by a signal
// apart.
std::optional<int> PtySession::Wait(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (!status_) {
    if (Reaped()) {
      Drain(std::chrono::milliseconds(20));  // the last bytes it wrote
      break;
    }
    if (Clock::now() >= end) break;
    Drain(std::chrono::milliseconds(2));
  }
  return status_;
}

// Returns when the read that made the condition true finished, not when the check ran. It returns
// nullopt if the deadline passes or the terminal closes first. Each wait lasts at least 1 ms so
// the loop does not spin.
std::optional<PtySession::Clock::time_point> PtySession::Await(
    const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  if (condition()) return Clock::now();
  while (Clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    const long got = Read(std::max(left, std::chrono::milliseconds(1)));
    if (got < 0) return std::nullopt;
    if (got > 0 && condition()) return last_read_;
  }
  return std::nullopt;
}

// Returns once `quiet` passes with no output; the time is that of the last read, which may be
// earlier than the call if nothing arrived.
PtySession::Clock::time_point PtySession::AwaitQuiet(std::chrono::milliseconds quiet) {
  while (Read(quiet) > 0) {
  }
  return last_read_;
}

void PtySession::Terminate() {
  Signal(SIGTERM);
  Wait(std::chrono::seconds(10));
}

// Only the cell's first code point is returned, and an empty cell reads as a space.
char32_t PtySession::Cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  return cell.chars[0] == 0 ? U' ' : cell.chars[0];
}

std::string PtySession::Row(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    if (cell.width == 0) continue;  // the right half of a wide character
    AppendUtf8(text, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
  }
  return text;
}

std::string PtySession::Screen() const {
  std::string text;
  for (int row = 0; row < rows_; ++row) {
    if (row > 0) text += '\n';
    text += Row(row);
  }
  return text;
}

bool PtySession::ScreenHas(std::string_view text) const {
  return Screen().find(text) != std::string::npos;
}

// Cells in row-major order. attributes: bold 1, reverse 2, underline 4. colours: foreground index
// in bits 8 to 15, background in bits 0 to 7. Unlike Cell, an empty cell keeps 0.
std::vector<PtySession::CellLook> PtySession::Snapshot() const {
  std::vector<CellLook> cells;
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      CellLook look;
      look.ch = cell.chars[0];
      look.attributes = (cell.attrs.bold ? 1u : 0u) | (cell.attrs.reverse ? 2u : 0u) |
                        (cell.attrs.underline ? 4u : 0u);
      look.colours = (static_cast<std::uint32_t>(cell.fg.indexed.idx) << 8) |
                     static_cast<std::uint32_t>(cell.bg.indexed.idx);
      cells.push_back(look);
    }
  }
  return cells;
}

// The emulator is resized before the terminal, so the program's redraw after the size change lands
// on a screen that already has the new size.
void PtySession::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

termios PtySession::Modes() const {
  // On a pseudo-terminal's master side these are the modes of the side the program uses.
  termios modes{};
  if (tcgetattr(master_, &modes) != 0) throw std::runtime_error("tcgetattr failed");
  return modes;
}

}  // namespace trovane
