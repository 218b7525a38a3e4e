#pragma once

#include <csignal>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/backend.h"

namespace trovane {

// A terminal for tests and benchmarks: input comes from a script, and what the toolkit presents
// is kept for the test to read. When the script runs out it sends SIGTERM, so every loop ends,
// unless `on_script_end` says otherwise.
class FakeBackend : public Backend {
 public:
  // Script steps, in order.
  void Push(InputEvent event) {
    steps_.push_back([event] { return event; });
  }
  // Runs `action` when the toolkit next waits (after it has presented what it drew).
  void Then(std::function<void()> action) {
    steps_.push_back([action = std::move(action)] {
      action();
      return InputEvent();
    });
  }
  void Press(Key key, bool shift = false) {
    InputEvent event = KeyEvent(key);
    event.shift = shift;
    Push(event);
  }
  // Each character of `text` typed (ASCII, or one code point per call through TypeChar).
  void Type(std::string_view text) {
    for (const char c : text)
      TypeChar(static_cast<unsigned char>(c));
  }
  void TypeChar(char32_t ch) {
    InputEvent event = KeyEvent(Key::kChar);
    event.ch = ch;
    Push(event);
  }
  void Ctrl(char letter) {
    InputEvent event = KeyEvent(Key::kChar);
    event.ch = static_cast<char32_t>(letter);
    event.ctrl = true;
    Push(event);
  }
  void Alt(char letter) {
    InputEvent event = KeyEvent(Key::kChar);
    event.ch = static_cast<char32_t>(letter);
    event.alt = true;
    Push(event);
  }
  // A mouse press on screen cell `p`, placed as the terminal's size puts the screen.
  void Click(Point p) {
    InputEvent event;
    event.kind = InputEvent::Kind::kMouse;
    event.row = p.row + (size.rows - CellBuffer::kRows) / 2;
    event.column = p.column + (size.columns - CellBuffer::kColumns) / 2;
    Push(event);
  }
  // The wheel turned over screen cell `p`: `step` -1 up, 1 down.
  void Wheel(Point p, int step) {
    InputEvent event;
    event.kind = InputEvent::Kind::kMouse;
    event.row = p.row + (size.rows - CellBuffer::kRows) / 2;
    event.column = p.column + (size.columns - CellBuffer::kColumns) / 2;
    event.wheel = step;
    Push(event);
  }
  void Resize(int rows, int columns) {
    Then([this, rows, columns] { size = {rows, columns}; });
    InputEvent event;
    event.kind = InputEvent::Kind::kResize;
    Push(event);
  }
  void Signal(int number) { Push(Terminate(number)); }

  static InputEvent KeyEvent(Key key) {
    InputEvent event;
    event.kind = InputEvent::Kind::kKey;
    event.key = key;
    return event;
  }
  static InputEvent Terminate(int number) {
    InputEvent event;
    event.kind = InputEvent::Kind::kTerminate;
    event.signal = number;
    return event;
  }

  // Backend
  InputEvent NextEvent(int /*timeout_ms*/) override {
    ++waits;
    if (steps_.empty()) return on_script_end ? on_script_end() : Terminate(SIGTERM);
    const auto step = std::move(steps_.front());
    steps_.pop_front();
    return step();
  }
  InputEvent PollSignal() override {
    if (on_poll_signal) on_poll_signal();
    if (signals.empty()) return InputEvent();
    const InputEvent event = signals.front();
    signals.pop_front();
    if (event.kind == InputEvent::Kind::kResize) size = resize_to;
    return event;
  }
  InputEvent PollInput() override {
    ++input_polls;
    if (typed.empty()) return InputEvent();
    const InputEvent event = typed.front();
    typed.pop_front();
    return event;
  }
  TerminalSize Size() const override { return size; }
  void Present(const CellBuffer& cells, Point at, std::optional<Point> where, bool full) override {
    screen = cells;
    origin = at;
    cursor = where;
    ++presents;
    if (full) ++full_presents;
    showing_notice = false;
    if (on_present) on_present();
  }
  void PresentNotice(std::string_view text) override {
    notice = std::string(text);
    showing_notice = true;
    ++notices;
  }
  void Beep() override { ++beeps; }
  ProgramOutcome RunProgram(const std::vector<std::string>& argv) override {
    programs.push_back(argv);
    return on_program ? on_program(argv) : ProgramOutcome();
  }

  // What the toolkit presented last.
  CellBuffer screen;
  Point origin;
  std::optional<Point> cursor;
  std::string notice;
  bool showing_notice = false;
  int presents = 0;
  int full_presents = 0;
  int notices = 0;
  int beeps = 0;
  int waits = 0;
  int input_polls = 0;

  TerminalSize size{CellBuffer::kRows, CellBuffer::kColumns};
  // Signals for Refresh to find; a kResize among them sets the size to `resize_to`.
  std::deque<InputEvent> signals;
  TerminalSize resize_to{CellBuffer::kRows, CellBuffer::kColumns};
  // What the user types while a command runs, for Refresh to find; the script is for waits.
  std::deque<InputEvent> typed;

  // Every program given the terminal, and what runs in its place (it may throw Error as a
  // program that cannot be started does); unset: it ends at once with status 0.
  std::vector<std::vector<std::string>> programs;
  std::function<ProgramOutcome(const std::vector<std::string>&)> on_program;

  // What the next wait returns once the script is used up; unset: SIGTERM.
  std::function<InputEvent()> on_script_end;
  // Runs after each Present, once the frame is kept.
  std::function<void()> on_present;
  // Runs on every PollSignal, so a test can count how often the toolkit looks for signals.
  std::function<void()> on_poll_signal;

 private:
  std::deque<std::function<InputEvent()>> steps_;
};

}  // namespace trovane
