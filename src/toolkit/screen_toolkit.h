#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/backend.h"
#include "terminal/cell_buffer.h"
#include "toolkit/dialog.h"
#include "toolkit/menu_bar.h"
#include "toolkit/widgets.h"
#include "form/toolkit.h"

namespace trovane {

// The forms toolkit on a character screen: the form, its widgets and its menu drawn into an
// 80 x 25 cell buffer, events routed to them, modal boxes as nested loops. While a box that
// spreads (the list, help, details) is open on a larger terminal, the buffer is the
// terminal's size, the form's screen drawn at its centre and that box over all of it. The terminal itself
// is behind `Backend`, so the whole toolkit runs in memory under tests.
//
// Routing of a key on the form: first the menu's keys (Alt with a title's letter, and every key
// while a drop-down is open), F1 and F10, and the Ctrl shortcuts of the menu table; then, unless
// the menu bar is active, the form's page keys (form/keys.h); then the focused widget; then
// Tab, Shift+Tab and the buttons' access keys (Alt with the letter). A mouse press goes to the
// menu when it is on the bar or the menu is active, else to the widget under it; the wheel over
// the form is a page key. Below the form, row 23 shows a path and row 24 the status line.
class ScreenToolkit : public Toolkit {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // A long command's Refresh shows the screen at most this often (about 30 times a second):
  // drawing every record of a report would cost more than the report.
  static constexpr std::chrono::milliseconds kRefreshInterval{33};
  // How many keys and presses typed during a long command are kept for after it.
  static constexpr std::size_t kTypeAhead = 64;
  // A long command's Refresh looks for signals at most this often: far within the 50 ms in
  // which a SIGTERM or a resize must be answered, and rare enough that the system call costs
  // nothing beside the command's own work.
  static constexpr std::chrono::milliseconds kSignalInterval{1};
  static constexpr std::string_view kSmallNotice =
      "Please make this terminal at least 80 x 25 characters. Alt+Q quits.";

  // `clock` defaults to the monotonic clock as of the last timer tick (cheap enough to read for
  // every record of a report); tests pass their own.
  explicit ScreenToolkit(std::unique_ptr<Backend> backend, Clock clock = {});
  ~ScreenToolkit() override;

  void RunForm(const Handler& handler) override;
  void ShowForm() override;
  void SetText(ControlId control, std::string_view text) override;
  std::string GetText(ControlId control) const override;
  void SetCaption(ControlId control, std::string_view caption) override;
  void AddListItem(ControlId control, std::string_view item) override;
  Answer MessageBox(std::string_view message, BoxStyle style, std::string_view title) override;
  std::string InputBox(std::string_view prompt, std::string_view title,
                       std::string_view default_answer) override;
  bool ShowList(ListSource& source) override;
  void ShowDetails(std::string_view title, const std::vector<std::string>& lines) override;
  [[noreturn]] void EndProgram() override;
  void Refresh() override;
  bool FrameDue() const override;
  bool TakeStopRequest() override;
  bool InputWaiting() const override { return !typed_ahead_.empty() || stop_requested_; }
  void SetPathRow(std::string_view path) override;
  void SetMissingPathRow(std::string_view path) override;
  void ShowProgress(std::string_view text) override;
  void ShowResult(std::string_view text) override;
  void SetIdleHook(std::function<void()> hook) override { idle_hook_ = std::move(hook); }
  int RunProgram(const std::vector<std::string>& argv) override;

  // The control that has the focus on the form.
  ControlId focus() const;
  const MenuBar& menu() const { return menu_; }
  // The open modal boxes, innermost last.
  const std::vector<Dialog*>& boxes() const { return boxes_; }
  // The widget of a control of the form; nullptr for the form and the menu entries.
  const Widget* widget(ControlId control) const { return Find(control); }

 private:
  Widget* Find(ControlId control) const;
  Widget* Focused() const { return tab_order_[focus_]; }

  // Runs the idle hook, shows what changed, and waits for a key or a mouse press on the
  // screen, answering signals and Ctrl+L on the way. Mouse places come back in screen cells.
  InputEvent Wait();
  // Takes every signal that has arrived: a resize is noted for the next redraw, a signal
  // that ends the program throws ProgramEnd.
  void AnswerSignals();
  void NoteResize();
  // How long a redraw that a resize asks for must still wait: a storm of resizes (a window
  // being dragged) is drawn once an interval, not once a signal. Zero when it need not wait.
  std::chrono::steady_clock::duration ResizeDelay() const;
  // Takes what was typed while a command runs: Escape is noted for TakeStopRequest, Ctrl+L
  // redraws, anything else waits in typed_ahead_ for the next Wait. At most once a refresh
  // interval.
  void TakeTypedKeys(std::chrono::steady_clock::time_point now);
  void Present();
  // Whether the screen is the terminal's size rather than the form's: a box that spreads is
  // open on a terminal larger than 80 x 25.
  bool Spread(TerminalSize size) const;
  // Lays the boxes that spread out for the screen as it now is (a resize may have changed it).
  void LayOutBoxes();
  void Compose(TerminalSize size, bool spread);
  void DrawForm();
  // The path row at `path_at`, the status line below it, `width` cells wide.
  void DrawRowsBelow(Point path_at, int width);
  std::optional<Point> CursorPlace() const;

  void RunModal(Dialog& box);
  // Raises an event through the handler; a command's progress line gives way to the hints
  // once it has run.
  void Raise(ControlId control, Event event);
  void DispatchKey(const InputEvent& event);
  void DispatchMouse(const InputEvent& event);
  void ShowHelp();
  void Act(const MenuAction& action);
  void Click(ControlId control);
  void MoveFocus(int step);
  void FocusOn(const Widget* widget);

  std::unique_ptr<Backend> backend_;
  Clock clock_;
  Handler handler_;
  std::function<void()> idle_hook_;

  std::vector<std::unique_ptr<Widget>> widgets_;  // in the form's list order
  // The widgets by control id, null for the form and the menu entries: a report sets eleven
  // texts for each of a million records.
  std::array<Widget*, 256> by_id_{};
  std::vector<Widget*> tab_order_;                // the widgets that take the focus
  std::size_t focus_ = 0;                         // into tab_order_
  MenuBar menu_;
  std::vector<Dialog*> boxes_;  // the open modal boxes, innermost last

  CellBuffer screen_;
  bool form_shown_ = false;
  bool dirty_ = true;        // something may look different since the last Present
  bool full_redraw_ = true;  // the terminal's picture cannot be trusted
  bool resized_ = false;     // the terminal changed its size since the last Present
  bool showing_notice_ = false;
  std::chrono::steady_clock::time_point last_present_{};
  std::chrono::steady_clock::time_point last_resize_present_{};

  enum class Status : std::uint8_t { kHints, kProgress, kResult };
  std::u32string path_row_;
  Status status_ = Status::kHints;
  std::u32string status_text_;  // the progress or the result
  bool stop_requested_ = false;
  std::deque<InputEvent> typed_ahead_;  // as the terminal gave them, oldest first
  std::chrono::steady_clock::time_point last_key_poll_{};
  bool signals_seen_ = false;  // Refresh has looked for signals at least once
  std::chrono::steady_clock::time_point last_signal_look_{};
};

}  // namespace trovane
