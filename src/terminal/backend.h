#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_buffer.h"
#include "terminal/input_event.h"

namespace trovane {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

// The terminal beneath the toolkit: where input comes from and where the screen goes. The
// ncurses adapter is one; tests use a scripted one, so the real toolkit runs in memory.
// How a program that was given the terminal (Backend::RunProgram) ended.
struct ProgramOutcome {
  int status = 0;      // its exit status; 128 + the signal's number when a signal ended it
  int end_signal = 0;  // a signal that ends this program came meanwhile: 0 for none
  bool resized = false;  // the terminal changed its size meanwhile
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Waits at most `timeout_ms` milliseconds (without limit when negative) for a key, a mouse
  // press or a signal; Kind::kNone when none came. Mouse places are terminal cells.
  virtual InputEvent NextEvent(int timeout_ms) = 0;
  // The signals that have arrived, without waiting and without reading the keyboard: kTerminate
  // when one of them ends the program, else kResize when the terminal changed its size (once,
  // however many resizes came), else Kind::kNone.
  virtual InputEvent PollSignal() = 0;
  // A key or mouse press already at hand, without waiting and without looking for signals;
  // Kind::kNone when there is none. What a long command reads to learn of Escape.
  virtual InputEvent PollInput() = 0;

  virtual TerminalSize Size() const = 0;

  // Shows `screen` (of any size that fits the terminal from there) with its top left cell at
  // terminal cell `origin`, the cursor at `cursor` (screen cells) or hidden. Only what changed
  // since the last call is sent, unless `full` asks for everything to be drawn again (after a
  // resize, a notice, or Ctrl+L); a screen of another size or origin than the last is drawn
  // whole on a cleared terminal.
  virtual void Present(const CellBuffer& screen, Point origin, std::optional<Point> cursor,
                       bool full) = 0;
  // Shows `text` alone, wrapped to the terminal's width, on a terminal cleared first: the
  // terminal is too small.
  virtual void PresentNotice(std::string_view text) = 0;

  virtual void Beep() = 0;

  // Leaves full-screen mode, runs `argv` in the foreground of the terminal (Toolkit::RunProgram
  // says how), waits for it while answering this program's signals, and comes back to
  // full-screen mode with the type-ahead discarded; the next Present must draw everything.
  // When a signal that ends this program came, that program is ended first and the terminal is
  // left as it is for the ending. Throws Error when the program cannot be started.
  virtual ProgramOutcome RunProgram(const std::vector<std::string>& argv) = 0;
};

}  // namespace trovane
