/*
 * Runs the program under forkpty and feeds each byte it writes both into a raw log and into a
 * libvterm screen, so tests can check the exact bytes or the drawn cells. The terminal is read
 * only inside Pump, which Send, WaitFor and WaitForExit call; the screen changes only while one of
 * these runs. The emulator's answers to the program's queries go back through WriteBack on the
 * same master descriptor. The destructor kills and reaps a child whose exit WaitForExit never saw.
 */
#include "e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "cp437.h"

namespace trovane {
namespace {

// `user` is `&master_`, registered in the constructor; a failed or zero-length write drops the
// rest of the answer.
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

PtySession::PtySession(const Options& options) : rows_(options.rows), columns_(options.columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // The child's standard streams become the slave side, already sized, so the program reads 25 by
  // 80 at start unless Options says otherwise.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    // A test that forgot TROVANE_DB must fail, not reach the user's own catalogue: no directory
    // can be made under /dev/null.
    setenv("XDG_DATA_HOME", kNoDataHome, 1);
    for (const auto& [name, value] : options.env)
      setenv(name.c_str(), value.c_str(), 1);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
    // The group goes first because, once the user id is dropped, changing the group is no longer
    // permitted; 126 tells this failure apart from the 127 of chdir or execv.
    if (options.user != 0 && (setgid(options.user) != 0 || setuid(options.user) != 0)) _exit(126);
    std::vector<char*> argv;
    std::string exe = TROVANE_EXE;
    argv.push_back(exe.data());
    // A mutable copy, since execv takes non-const char pointers.
    std::vector<std::string> args = options.args;
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // Non-blocking, so Pump's read loop ends on EAGAIN once drained instead of hanging.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, WriteBack, &master_);
  screen_ = vterm_obtain_screen(vterm_);
  // Lets the emulator follow the program's switches to and from the alternate screen.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  // A set exit status means waitpid already reaped the child.
  if (!exit_status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

bool PtySession::AlternateScreen() const {
  // Judged from the raw bytes, not the emulator: in "on, off, on" the last on follows the last
  // off, so true; only the 1049 form counts.
  const auto on = output_.rfind("\x1b[?1049h");
  const auto off = output_.rfind("\x1b[?1049l");
  return on != std::string::npos && (off == std::string::npos || off < on);
}

void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      // A full input buffer: take the program's output so it can go on and read what is waiting.
      if (errno == EAGAIN || errno == EINTR) {
        Pump(std::chrono::milliseconds(10));
        continue;
      }
      throw std::runtime_error("write to the terminal failed");
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool PtySession::Pump(std::chrono::milliseconds timeout) {
  pollfd fd{master_, POLLIN, 0};
  // A timeout or a poll error counts as "nothing yet", not as a closed terminal.
  if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
      vterm_input_write(vterm_, buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    // A read of zero or any other error is taken as the terminal gone.
    return false;  // EIO: the program closed the terminal
  }
}

bool PtySession::WaitFor(const std::function<bool()>& condition,
                         std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition()) {
      // A frame reaches the terminal in several writes: let it finish before the caller
      // looks at the rest of the screen.
      while (HasOutput(std::chrono::milliseconds(50)) && Pump(std::chrono::milliseconds(0))) {
      }
      return condition();
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    // No more output can come, so the current screen is final.
    if (!Pump(std::chrono::milliseconds(20))) return condition();
  }
}

bool PtySession::HasOutput(std::chrono::milliseconds timeout) const {
  pollfd fd{master_, POLLIN, 0};
  return poll(&fd, 1, static_cast<int>(timeout.count())) > 0;
}

bool PtySession::WaitForText(std::string_view text, std::chrono::milliseconds deadline) {
  return WaitFor([&] { return ScreenHas(text); }, deadline);
}

std::optional<int> PtySession::WaitForExit(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!exit_status_) {
    Pump(std::chrono::milliseconds(20));
    int status = 0;
    // Polled with WNOHANG after a Pump, so a program blocked on a full terminal can still finish.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Take what the program wrote last, until the terminal is quiet or closed.
      while (Pump(std::chrono::milliseconds(50))) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) break;
      }
      // Shell convention: SIGTERM (15) gives 128 + 15 = 143.
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
  }
  return exit_status_;
}

char32_t PtySession::Cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  // An empty cell reads as a blank.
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

// The emulator and rows_/columns_ change first so Screen covers the new size; TIOCSWINSZ then
// makes the kernel send SIGWINCH to the program's foreground group.
void PtySession::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

}  // namespace trovane
