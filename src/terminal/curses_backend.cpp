#include "terminal/curses_backend.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <vector>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "errors.h"
#include "terminal/fatal_signal.h"
#include "terminal/foreground_program.h"
#include "terminal/glyphs.h"
#include "terminal/key_decoder.h"
#include "terminal/text_wrap.h"

namespace trovane {
namespace {

// The terminal's signals stay blocked while the terminal is ours and are read from a signalfd
// beside standard input: no handler runs in the middle of a refresh, and a signal that lands
// while the screen is being drawn waits for the next poll. SIGINT and SIGQUIT can only come
// from another process (the keyboard sends Ctrl+C and Ctrl+\ as keys in raw mode); they end the
// program as SIGTERM does, so what is done is committed and the terminal given back.
class SignalReader {
 public:
  SignalReader() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT})
      sigaddset(&set, signal);
    if (pthread_sigmask(SIG_BLOCK, &set, &old_mask_) != 0) Throw(ErrorKind::kFile, ErrorCode::kDeviceUnavailable);
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
      pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
      Throw(ErrorKind::kFile, ErrorCode::kDeviceUnavailable);
    }
  }
  ~SignalReader() {
    // A signal that came while the program was already ending is answered by that ending; let
    // through, it would kill the program after all and hide the status it ends with.
    while (Next() != 0) {
    }
    close(fd_);
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SignalReader(const SignalReader&) = delete;
  SignalReader& operator=(const SignalReader&) = delete;

  int fd() const { return fd_; }
  // The next pending signal's number; 0 when none is pending.
  int Next() const {
    signalfd_siginfo info;
    const ssize_t n = read(fd_, &info, sizeof info);
    return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
  }

 private:
  sigset_t old_mask_;
  int fd_ = -1;
};

// ncurses puts its own handlers on these signals when they have none; after the terminal is
// given back they would still run, so the program's own dispositions are put back.
class SavedActions {
 public:
  SavedActions() {
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      sigaction(kSignals[i], nullptr, &saved_[i]);
  }
  ~SavedActions() {
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      sigaction(kSignals[i], &saved_[i], nullptr);
  }
  SavedActions(const SavedActions&) = delete;
  SavedActions& operator=(const SavedActions&) = delete;

 private:
  static constexpr std::array<int, 5> kSignals{SIGINT, SIGQUIT, SIGTERM, SIGWINCH, SIGTSTP};
  std::array<struct sigaction, kSignals.size()> saved_{};
};

class Screen {
 public:
  Screen() {
    const char* term = std::getenv("TERM");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || term == nullptr || *term == '\0') {
      Throw(ErrorKind::kFile, ErrorCode::kDeviceUnavailable);
    }
    // What a fatal signal puts back; ncurses keeps its own copy out of reach.
    if (tcgetattr(STDOUT_FILENO, &shell_modes_) != 0) {
      Throw(ErrorKind::kFile, ErrorCode::kDeviceUnavailable);
    }
    // newterm, unlike initscr, reports an unknown terminal instead of ending the program.
    screen_ = newterm(term, stdout, stdin);
    if (screen_ == nullptr) Throw(ErrorKind::kFile, ErrorCode::kDeviceUnavailable);
    set_term(screen_);
    // Without cursor addressing (TERM=dumb) ncurses would print the form as a stream of text
    // that no one can use.
    const char* address = tigetstr("cup");
    if (address == nullptr || address == reinterpret_cast<char*>(-1)) {
      endwin();
      delscreen(screen_);
      Throw(ErrorKind::kFile, ErrorCode::kDeviceUnavailable);
    }
  }
  ~Screen() {
    endwin();
    delscreen(screen_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The terminal's modes before the program took it.
  const termios& shell_modes() const { return shell_modes_; }

 private:
  SCREEN* screen_ = nullptr;
  termios shell_modes_{};
};

// A terminfo string as it is sent, its padding left out (what tputs would wait for); empty when
// the terminal has no such capability.
std::string Capability(const char* text) {
  std::string out;
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return out;
  const std::string_view sequence(text);
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    if (sequence.compare(i, 2, "$<") == 0) {
      const std::size_t end = sequence.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += sequence[i];
  }
  return out;
}

// What endwin sends, as bytes a signal handler can write: attributes reset, mouse reports off,
// keypad back in normal mode, the cursor shown, and last the normal screen again.
std::string EndSequence() {
  std::string bytes = Capability(tigetstr("sgr0"));
  // ncurses switches the mouse through the entry's XM string when it has one, else through
  // xterm's classic mode.
  const char* mouse = tigetstr("XM");
  if (mouse != nullptr && mouse != reinterpret_cast<char*>(-1)) {
    bytes += Capability(tiparm(mouse, 0));
  } else if (!Capability(tigetstr("kmous")).empty()) {
    bytes += "\x1b[?1000l";
  }
  bytes += Capability(tigetstr("rmkx"));
  bytes += Capability(tigetstr("cnorm"));
  bytes += Capability(tigetstr("rmcup"));
  return bytes;
}

// What ncurses has read, as the decoder takes it: characters, the keys the program knows by
// name, mouse reports of the first button.
class CursesInput final : public RawInputSource {
 public:
  std::optional<RawInput> Next() override;

 private:
  // Ctrl+Home and Ctrl+End have no fixed key codes: the library gives codes of its own to
  // the terminal entry's extended names for them, when the entry has them. Looked up at the
  // first read, once the keypad is on and the library knows its keys.
  bool looked_up_ = false;
  int ctrl_home_ = -1;
  int ctrl_end_ = -1;
};

enum Pair : short { kPairForm = 1, kPairAccess, kPairHighlight, kPairHighlightKey, kPairShadow };

class CursesBackend final : public Backend {
 public:
  explicit CursesBackend(std::string_view fatal_note);

  InputEvent NextEvent(int timeout_ms) override;
  InputEvent PollSignal() override;
  InputEvent PollInput() override;
  TerminalSize Size() const override { return {getmaxy(stdscr), getmaxx(stdscr)}; }
  void Present(const CellBuffer& screen, Point origin, std::optional<Point> cursor,
               bool full) override;
  void PresentNotice(std::string_view text) override;
  void Beep() override { beep(); }
  ProgramOutcome RunProgram(const std::vector<std::string>& argv) override;

 private:
  // Full-screen mode again after a program had the terminal, at its size now.
  void TakeScreenBack(bool resized);
  // Whether an input was at hand; `event` is what it means (Kind::kNone for nothing).
  bool ReadKey(InputEvent& event);
  cchar_t MakeCell(const Cell& cell) const;
  void StyleOf(Style style, attr_t& attributes, short& pair) const;

  // Destroyed in reverse: the screen first, then the signal dispositions, then the mask.
  SignalReader signals_;
  SavedActions actions_;
  Screen screen_;
  bool utf8_ = false;
  bool colours_ = false;
  // Taken away before the screen is given back.
  std::optional<FatalSignalGuard> fatal_;
  CursesInput input_;
  KeyDecoder decoder_;
  CellBuffer shown_;  // what the terminal shows, valid when shown_valid_
  bool shown_valid_ = false;
  Point shown_origin_;  // where shown_ stands on the terminal
};

CursesBackend::CursesBackend(std::string_view fatal_note) {
  // The terminal's encoding comes from the locale; ncurses needs it before it starts.
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // Ctrl+C, Ctrl+Q, Ctrl+S and Ctrl+Z arrive as keys, never as signals or flow control.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  // Long enough for a terminal's escape sequences to arrive whole, short enough that Escape
  // answers at once; a letter within it after ESC is Alt and the letter.
  set_escdelay(25);
  mouseinterval(0);
  // Buttons 4 and 5 are the wheel.
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
  curs_set(0);
  colours_ = has_colors();
  if (colours_) {
    start_color();
    init_pair(kPairForm, COLOR_BLACK, COLOR_WHITE);
    init_pair(kPairAccess, COLOR_RED, COLOR_WHITE);
    init_pair(kPairHighlight, COLOR_WHITE, COLOR_BLACK);
    init_pair(kPairHighlightKey, COLOR_YELLOW, COLOR_BLACK);
    init_pair(kPairShadow, COLOR_WHITE, COLOR_BLACK);
  }
  fatal_.emplace(EndSequence(), screen_.shell_modes(), fatal_note);
}

InputEvent CursesBackend::PollSignal() {
  // Everything that has arrived at once is one answer: the program ends, or the terminal has
  // one new size, however many resizes came.
  InputEvent event;
  for (int signal = signals_.Next(); signal != 0; signal = signals_.Next()) {
    if (signal != SIGWINCH) {
      event.kind = InputEvent::Kind::kTerminate;
      event.signal = signal;
      return event;
    }
    event.kind = InputEvent::Kind::kResize;
  }
  if (event.kind == InputEvent::Kind::kResize) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resize_term(size.ws_row, size.ws_col);
    }
    shown_valid_ = false;
  }
  return event;
}

ProgramOutcome CursesBackend::RunProgram(const std::vector<std::string>& argv) {
  // The normal screen, the terminal's modes as they were before this program started.
  def_prog_mode();
  endwin();
  // ncurses' SIGTSTP handler would take the screen back from under the program when the user
  // suspends both with Ctrl+Z; at the default they stop and go on together.
  struct sigaction stop_default{};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  struct sigaction saved_stop{};
  sigaction(SIGTSTP, &stop_default, &saved_stop);
  ProgramOutcome outcome;
  try {
    outcome = RunForegroundProgram(argv, signals_.fd());
  } catch (...) {
    sigaction(SIGTSTP, &saved_stop, nullptr);
    TakeScreenBack(false);
    throw;
  }
  sigaction(SIGTSTP, &saved_stop, nullptr);
  // The program is ending: the terminal stays as the player left it for the ending to restore.
  if (outcome.end_signal != 0) return outcome;
  TakeScreenBack(outcome.resized);
  // Ctrl+C typed before the terminal was raw again went to this program alone.
  TakeProgramSignals(signals_.fd(), outcome);
  return outcome;
}

void CursesBackend::TakeScreenBack(bool resized) {
  if (resized) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resize_term(size.ws_row, size.ws_col);
    }
  }
  reset_prog_mode();
  // What was typed for the program is not for the form: the terminal's queue and ncurses' own.
  flushinp();
  decoder_ = KeyDecoder();
  // The next frame is drawn whole; the first refresh also brings back the alternate screen,
  // the keypad and the mouse.
  shown_valid_ = false;
}

InputEvent CursesBackend::NextEvent(int timeout_ms) {
  for (;;) {
    InputEvent event = PollSignal();
    if (event.kind != InputEvent::Kind::kNone) return event;
    // ncurses may hold keys already read from the terminal, which poll() cannot see.
    if (ReadKey(event)) {
      if (event.kind != InputEvent::Kind::kNone) return event;
      continue;
    }
    std::array<pollfd, 2> fds{{{STDIN_FILENO, POLLIN, 0}, {signals_.fd(), POLLIN, 0}}};
    const int ready = poll(fds.data(), fds.size(), timeout_ms);
    if (ready == 0) return event;
    if (ready < 0 && errno == EINTR) continue;
    // Nothing was left to read, so a hangup or an error means the terminal is gone: end as
    // on SIGHUP rather than wait on it for ever.
    if (ready < 0 || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      event.kind = InputEvent::Kind::kTerminate;
      event.signal = SIGHUP;
      return event;
    }
  }
}

InputEvent CursesBackend::PollInput() {
  InputEvent event;
  if (!ReadKey(event)) return InputEvent();
  return event;
}

bool CursesBackend::ReadKey(InputEvent& event) {
  const std::optional<InputEvent> read = decoder_.Read(input_);
  if (!read) return false;
  event = *read;
  return true;
}

// The key code the library gave the terminal entry's extended key `name`; -1 for none.
int ExtendedKeyCode(const char* name) {
  const char* sequence = tigetstr(name);
  if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) return -1;
  const int code = key_defined(sequence);
  return code > 0 ? code : -1;
}

std::optional<RawInput> CursesInput::Next() {
  if (!looked_up_) {
    ctrl_home_ = ExtendedKeyCode("kHOM5");
    ctrl_end_ = ExtendedKeyCode("kEND5");
    looked_up_ = true;
  }
  wint_t ch = 0;
  const int status = wget_wch(stdscr, &ch);
  if (status == ERR) return std::nullopt;
  RawInput input;
  if (status != KEY_CODE_YES) {
    input.ch = static_cast<char32_t>(ch);
    return input;
  }
  input.kind = RawInput::Kind::kNamedKey;
  switch (ch) {
    case KEY_SLEFT:
      input.shift = true;
      [[fallthrough]];
    case KEY_LEFT:
      input.key = Key::kLeft;
      break;
    case KEY_SRIGHT:
      input.shift = true;
      [[fallthrough]];
    case KEY_RIGHT:
      input.key = Key::kRight;
      break;
    case KEY_SHOME:
      input.shift = true;
      [[fallthrough]];
    case KEY_HOME:
      input.key = Key::kHome;
      break;
    case KEY_SEND:
      input.shift = true;
      [[fallthrough]];
    case KEY_END:
      input.key = Key::kEnd;
      break;
    case KEY_UP:
      input.key = Key::kUp;
      break;
    case KEY_DOWN:
      input.key = Key::kDown;
      break;
    case KEY_DC:
      input.key = Key::kDelete;
      break;
    case KEY_BACKSPACE:
      input.key = Key::kBackspace;
      break;
    case KEY_ENTER:
      input.key = Key::kEnter;
      break;
    case KEY_BTAB:
      input.key = Key::kBackTab;
      break;
    case KEY_F(10):
      input.key = Key::kF10;
      break;
    case KEY_F(1):
      input.key = Key::kF1;
      break;
    case KEY_F(2):
      input.key = Key::kF2;
      break;
    case KEY_F(3):
      input.key = Key::kF3;
      break;
    // Shift+F4 is F16 in the terminfo entries of xterm and its kind.
    case KEY_F(16):
      input.shift = true;
      [[fallthrough]];
    case KEY_F(4):
      input.key = Key::kF4;
      break;
    case KEY_F(5):
      input.key = Key::kF5;
      break;
    case KEY_F(6):
      input.key = Key::kF6;
      break;
    case KEY_F(7):
      input.key = Key::kF7;
      break;
    case KEY_F(8):
      input.key = Key::kF8;
      break;
    case KEY_IC:
      input.key = Key::kInsert;
      break;
    case KEY_NPAGE:
      input.key = Key::kPageDown;
      break;
    case KEY_PPAGE:
      input.key = Key::kPageUp;
      break;
    case KEY_MOUSE: {
      input.kind = RawInput::Kind::kMouse;
      MEVENT mouse{};
      if (getmouse(&mouse) != OK) break;
      if ((mouse.bstate & BUTTON1_PRESSED) != 0) input.mouse |= RawInput::kPressed;
      if ((mouse.bstate & BUTTON1_RELEASED) != 0) input.mouse |= RawInput::kReleased;
      if ((mouse.bstate & BUTTON1_CLICKED) != 0) input.mouse |= RawInput::kClicked;
      if ((mouse.bstate & BUTTON4_PRESSED) != 0) input.mouse |= RawInput::kWheelUp;
      if ((mouse.bstate & BUTTON5_PRESSED) != 0) input.mouse |= RawInput::kWheelDown;
      input.row = mouse.y;
      input.column = mouse.x;
      break;
    }
    default:
      if (static_cast<int>(ch) == ctrl_home_ || static_cast<int>(ch) == ctrl_end_) {
        input.key = static_cast<int>(ch) == ctrl_home_ ? Key::kHome : Key::kEnd;
        input.ctrl = true;
        break;
      }
      input.kind = RawInput::Kind::kUnnamedKey;
      break;
  }
  return input;
}

void CursesBackend::StyleOf(Style style, attr_t& attributes, short& pair) const {
  attributes = A_NORMAL;
  pair = 0;
  if (colours_) {
    switch (style) {
      case Style::kDesktop:
        break;
      case Style::kNormal:
        pair = kPairForm;
        break;
      case Style::kAccessKey:
        pair = kPairAccess;
        break;
      case Style::kHighlight:
      case Style::kSelection:
        pair = kPairHighlight;
        break;
      case Style::kHighlightKey:
        pair = kPairHighlightKey;
        attributes = A_BOLD;
        break;
      case Style::kShadow:
        pair = kPairShadow;
        attributes = A_DIM;
        break;
    }
    return;
  }
  switch (style) {
    case Style::kDesktop:
    case Style::kNormal:
      break;
    case Style::kAccessKey:
      attributes = A_UNDERLINE;
      break;
    case Style::kHighlight:
    case Style::kSelection:
      attributes = A_REVERSE;
      break;
    case Style::kHighlightKey:
      attributes = A_REVERSE | A_UNDERLINE;
      break;
    case Style::kShadow:
      attributes = A_DIM;
      break;
  }
}

cchar_t CursesBackend::MakeCell(const Cell& cell) const {
  attr_t attributes;
  short pair;
  StyleOf(cell.style, attributes, pair);
  const char32_t ch = utf8_ ? cell.ch : glyph::NarrowGlyph(cell.ch);
  cchar_t out{};
  if (!utf8_ && ch >= 0x80) {
    // Frames and marks come from the terminal's line-drawing set.
    const cchar_t* line = nullptr;
    switch (ch) {
      case glyph::kHorizontal:
        line = WACS_HLINE;
        break;
      case glyph::kVertical:
        line = WACS_VLINE;
        break;
      case glyph::kTopLeft:
        line = WACS_ULCORNER;
        break;
      case glyph::kTopRight:
        line = WACS_URCORNER;
        break;
      case glyph::kBottomLeft:
        line = WACS_LLCORNER;
        break;
      case glyph::kBottomRight:
        line = WACS_LRCORNER;
        break;
      case glyph::kTeeLeft:
        line = WACS_LTEE;
        break;
      case glyph::kTeeRight:
        line = WACS_RTEE;
        break;
      case glyph::kDoubleHorizontal:
        line = WACS_D_HLINE;
        break;
      case glyph::kDoubleVertical:
        line = WACS_D_VLINE;
        break;
      case glyph::kDoubleTopLeft:
        line = WACS_D_ULCORNER;
        break;
      case glyph::kDoubleTopRight:
        line = WACS_D_URCORNER;
        break;
      case glyph::kDoubleBottomLeft:
        line = WACS_D_LLCORNER;
        break;
      case glyph::kDoubleBottomRight:
        line = WACS_D_LRCORNER;
        break;
      case glyph::kArrowUp:
      case glyph::kTriangleUp:
        line = WACS_UARROW;
        break;
      case glyph::kArrowDown:
      case glyph::kTriangleDown:
        line = WACS_DARROW;
        break;
      default:
        line = WACS_BLOCK;
        break;
    }
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t line_attributes = A_NORMAL;
    short line_pair = 0;
    getcchar(line, text, &line_attributes, &line_pair, nullptr);
    setcchar(&out, text, attributes | line_attributes, pair, nullptr);
    return out;
  }
  const wchar_t text[2] = {static_cast<wchar_t>(ch), L'\0'};
  setcchar(&out, text, attributes, pair, nullptr);
  return out;
}

void CursesBackend::Present(const CellBuffer& screen, Point origin, std::optional<Point> cursor,
                            bool full) {
  // A buffer of another size, or placed elsewhere, shares no cell with what is shown.
  const bool moved = !shown_valid_ || shown_.rows() != screen.rows() ||
                     shown_.columns() != screen.columns() || !(shown_origin_ == origin);
  if (full || moved) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  std::vector<cchar_t> row(static_cast<std::size_t>(screen.columns()) + 1);
  for (int r = 0; r < screen.rows(); ++r) {
    bool changed = full || moved;
    for (int c = 0; c < screen.columns() && !changed; ++c) {
      changed = !(screen.at(r, c) == shown_.at(r, c));
    }
    if (!changed) continue;
    for (int c = 0; c < screen.columns(); ++c)
      row[c] = MakeCell(screen.at(r, c));
    // Unlike adding characters one by one, this neither wraps nor scrolls at the last cell.
    mvwadd_wchnstr(stdscr, origin.row + r, origin.column, row.data(), screen.columns());
  }
  shown_origin_ = origin;
  shown_ = screen;
  shown_valid_ = true;
  if (cursor) {
    curs_set(1);
    wmove(stdscr, origin.row + cursor->row, origin.column + cursor->column);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void CursesBackend::PresentNotice(std::string_view text) {
  // Shown only after a resize or Ctrl+L, when what the terminal keeps of the old picture may
  // sit elsewhere than ncurses believes: the terminal is cleared, not just told the changes.
  werase(stdscr);
  clearok(curscr, TRUE);
  const TerminalSize size = Size();
  const std::vector<std::string> lines = WrapText(text, size.columns);
  const int top = std::max(0, (size.rows - static_cast<int>(lines.size())) / 2);
  for (int i = 0; i < static_cast<int>(lines.size()) && top + i < size.rows; ++i) {
    const int left = std::max(0, (size.columns - static_cast<int>(lines[i].size())) / 2);
    mvwaddnstr(stdscr, top + i, left, lines[i].c_str(), size.columns - left);
  }
  curs_set(0);
  wnoutrefresh(stdscr);
  doupdate();
  shown_valid_ = false;
}

}  // namespace

std::unique_ptr<Backend> OpenCursesBackend(std::string_view fatal_note) {
  return std::make_unique<CursesBackend>(fatal_note);
}

}  // namespace trovane
