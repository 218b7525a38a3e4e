#include "toolkit/screen_toolkit.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "terminal/glyphs.h"
#include "toolkit/help_box.h"
#include "toolkit/input_box.h"
#include "toolkit/list_box.h"
#include "terminal/locale_text.h"
#include "toolkit/message_box.h"
#include "form/key_help.h"
#include "form/keys.h"

namespace trovane {

// The form is laid out on the screen the terminal draws.
static_assert(CellBuffer::kRows == kScreenRows && CellBuffer::kColumns == kScreenColumns);
namespace {

constexpr Rect kFormRect{kForm.top, kForm.left, kForm.height, kForm.width};

// The monotonic clock as of the last timer tick (a few milliseconds at most behind): a long
// command reads it for every record, and where the precise clock costs a hundred nanoseconds or
// more (a virtual machine's), this one costs a tenth of that. Its resolution is far finer than
// the intervals it is compared with. Both clocks count from the same start.
std::chrono::steady_clock::time_point CoarseNow() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return std::chrono::steady_clock::now();
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

bool TooSmall(TerminalSize size) {
  return size.rows < CellBuffer::kRows || size.columns < CellBuffer::kColumns;
}

// A larger terminal shows the screen centred.
Point Origin(TerminalSize size) {
  return {(size.rows - CellBuffer::kRows) / 2, (size.columns - CellBuffer::kColumns) / 2};
}

// Below the form: the path of the record on show, then the status line.
constexpr int kPathRow = kForm.top + kForm.height;
constexpr int kStatusRow = kPathRow + 1;
static_assert(kStatusRow == CellBuffer::kRows - 1, "the status line is the screen's last row");

// The form's key an event is, by the form's key table; nullptr for none.
const KeySpec* BoundKey(const InputEvent& event) {
  if (event.IsWheel()) return &FindFormKey(event.wheel > 0 ? FormKey::kWheelDown : FormKey::kWheelUp);
  if (event.kind != InputEvent::Kind::kKey) return nullptr;
  switch (event.key) {
    case Key::kF1:
      return &FindFormKey(FormKey::kF1);
    case Key::kF2:
      return &FindFormKey(FormKey::kF2);
    case Key::kF3:
      return &FindFormKey(FormKey::kF3);
    case Key::kF10:
      return &FindFormKey(FormKey::kF10);
    case Key::kPageDown:
      return &FindFormKey(FormKey::kPageDown);
    case Key::kPageUp:
      return &FindFormKey(FormKey::kPageUp);
    case Key::kHome:
      return event.ctrl ? &FindFormKey(FormKey::kCtrlHome) : nullptr;
    case Key::kEnd:
      return event.ctrl ? &FindFormKey(FormKey::kCtrlEnd) : nullptr;
    case Key::kTab:
      return &FindFormKey(FormKey::kTab);
    case Key::kBackTab:
      return &FindFormKey(FormKey::kShiftTab);
    case Key::kChar:
      return event.IsCtrl() && event.ch == U'L' ? &FindFormKey(FormKey::kCtrlL) : nullptr;
    default:
      return nullptr;
  }
}

bool Is(const KeySpec* key, KeyAction action) {
  return key != nullptr && key->action == action;
}

void PutMark(CellBuffer& screen, Point p, char32_t mark) {
  screen.Put(p, U'[', Style::kNormal);
  screen.Put({p.row, p.column + 1}, mark, Style::kNormal);
  screen.Put({p.row, p.column + 2}, U']', Style::kNormal);
}

}  // namespace

ScreenToolkit::ScreenToolkit(std::unique_ptr<Backend> backend, Clock clock)
    : backend_(std::move(backend)), clock_(std::move(clock)) {
  if (!clock_) clock_ = CoarseNow;
  for (const ControlSpec& control : kControls) {
    widgets_.push_back(MakeWidget(control));
    by_id_[static_cast<std::size_t>(control.id)] = widgets_.back().get();
    if (widgets_.back()->TakesFocus()) tab_order_.push_back(widgets_.back().get());
  }
  std::stable_sort(tab_order_.begin(), tab_order_.end(), [](const Widget* a, const Widget* b) {
    return FindControl(a->id())->tab_index < FindControl(b->id())->tab_index;
  });
  // The focus starts on the control first in tab order.
  focus_ = 0;
}

ScreenToolkit::~ScreenToolkit() = default;

Widget* ScreenToolkit::Find(ControlId control) const {
  return by_id_[static_cast<std::size_t>(control)];
}

ControlId ScreenToolkit::focus() const {
  return Focused()->id();
}

void ScreenToolkit::RunForm(const Handler& handler) {
  handler_ = handler;
  Raise(kForm.id, Event::kLoad);
  // A form is shown once its Load has run, whether or not Load showed it earlier.
  form_shown_ = true;
  dirty_ = true;
  for (;;) {
    const InputEvent event = Wait();
    // A command's result stays until the user does something; what he does then acts too.
    if (status_ == Status::kResult) {
      status_ = Status::kHints;
      dirty_ = true;
    }
    if (event.kind == InputEvent::Kind::kKey) {
      DispatchKey(event);
    } else {
      DispatchMouse(event);
    }
  }
}

void ScreenToolkit::ShowForm() {
  form_shown_ = true;
  Present();
}

void ScreenToolkit::SetText(ControlId control, std::string_view text) {
  Widget* widget = Find(control);
  if (widget && widget->SetText(text)) dirty_ = true;
}

std::string ScreenToolkit::GetText(ControlId control) const {
  const Widget* widget = Find(control);
  return widget ? widget->Text() : std::string();
}

void ScreenToolkit::SetCaption(ControlId control, std::string_view caption) {
  Widget* widget = Find(control);
  if (widget && widget->SetCaption(caption)) dirty_ = true;
}

void ScreenToolkit::AddListItem(ControlId control, std::string_view item) {
  Widget* widget = Find(control);
  if (widget && widget->AddItem(item)) dirty_ = true;
}

Answer ScreenToolkit::MessageBox(std::string_view message, BoxStyle style,
                                 std::string_view title) {
  MessageBoxDialog box(message, style, title);
  RunModal(box);
  return box.answer();
}

std::string ScreenToolkit::InputBox(std::string_view prompt, std::string_view title,
                                    std::string_view default_answer) {
  InputBoxDialog box(prompt, title, default_answer);
  RunModal(box);
  return box.answer();
}

bool ScreenToolkit::ShowList(ListSource& source) {
  menu_.Close();
  ListDialog list(source, clock_);
  RunModal(list);
  return list.chosen();
}

void ScreenToolkit::ShowDetails(std::string_view title, const std::vector<std::string>& lines) {
  menu_.Close();
  HelpDialog details(lines, std::string(title), std::string(HelpDialog::kDetailsFooter),
                     Key::kF3);
  RunModal(details);
}

void ScreenToolkit::EndProgram() {
  throw ProgramEnd{0};
}

void ScreenToolkit::Refresh() {
  // A report calls this for every record, a few hundred thousand times a second: a clock read
  // costs a few nanoseconds, a look at the signals a system call, so the signals are looked at
  // only once kSignalInterval has passed.
  const auto now = clock_();
  if (!signals_seen_ || now - last_signal_look_ >= kSignalInterval) {
    signals_seen_ = true;
    last_signal_look_ = now;
    AnswerSignals();
  }
  TakeTypedKeys(now);
  if (!dirty_) return;
  // After a resize or at the first picture the terminal shows nothing useful, so that cannot
  // wait for the interval, unless resizes come faster than it.
  const bool urgent = full_redraw_ && ResizeDelay() == std::chrono::steady_clock::duration::zero();
  if (urgent || now - last_present_ >= kRefreshInterval) Present();
}

bool ScreenToolkit::FrameDue() const {
  return full_redraw_ || clock_() - last_present_ >= kRefreshInterval;
}

void ScreenToolkit::TakeTypedKeys(std::chrono::steady_clock::time_point now) {
  if (now - last_key_poll_ < kRefreshInterval) return;
  last_key_poll_ = now;
  // Bounded, so that a flood of input cannot hold the command up; what a flood brings beyond
  // the bound stays with the terminal until the next wait.
  while (typed_ahead_.size() < kTypeAhead) {
    const InputEvent event = backend_->PollInput();
    if (event.kind == InputEvent::Kind::kNone) return;
    if (event.IsKey(Key::kEscape) && boxes_.empty()) {
      stop_requested_ = true;
    } else if (Is(BoundKey(event), KeyAction::kRedraw)) {
      full_redraw_ = dirty_ = true;
    } else {
      typed_ahead_.push_back(event);
    }
  }
}

bool ScreenToolkit::TakeStopRequest() {
  return std::exchange(stop_requested_, false);
}

void ScreenToolkit::SetPathRow(std::string_view path) {
  std::u32string shown = ShortenLeft(LocaleGlyphs(path), CellBuffer::kColumns);
  if (shown == path_row_) return;
  path_row_ = std::move(shown);
  dirty_ = true;
}

void ScreenToolkit::SetMissingPathRow(std::string_view path) {
  std::u32string shown = LocaleGlyphs(kMissingMark);
  shown += ShortenLeft(LocaleGlyphs(path), CellBuffer::kColumns - static_cast<int>(shown.size()));
  if (shown == path_row_) return;
  path_row_ = std::move(shown);
  dirty_ = true;
}

void ScreenToolkit::ShowProgress(std::string_view text) {
  // A blank on each side of the text.
  std::u32string shown = ShortenRight(LocaleGlyphs(text), CellBuffer::kColumns - 2);
  if (status_ == Status::kProgress && shown == status_text_) return;
  status_ = Status::kProgress;
  status_text_ = std::move(shown);
  dirty_ = true;
}

void ScreenToolkit::ShowResult(std::string_view text) {
  status_ = Status::kResult;
  status_text_ = ShortenRight(LocaleGlyphs(text), CellBuffer::kColumns - 2);
  dirty_ = true;
}

int ScreenToolkit::RunProgram(const std::vector<std::string>& argv) {
  if (idle_hook_) idle_hook_();
  ProgramOutcome outcome;
  try {
    outcome = backend_->RunProgram(argv);
  } catch (...) {
    // The terminal is back but shows nothing of the form: the box that reports the failure
    // is drawn over a whole form.
    full_redraw_ = dirty_ = true;
    throw;
  }
  if (outcome.end_signal != 0) throw ProgramEnd{128 + outcome.end_signal};
  // Keys typed while the program ran were the program's; an Escape stops nothing here.
  typed_ahead_.clear();
  stop_requested_ = false;
  full_redraw_ = dirty_ = true;
  Present();
  return outcome.status;
}

void ScreenToolkit::AnswerSignals() {
  for (;;) {
    const InputEvent signal = backend_->PollSignal();
    if (signal.kind == InputEvent::Kind::kTerminate) throw ProgramEnd{128 + signal.signal};
    if (signal.kind != InputEvent::Kind::kResize) return;
    NoteResize();
  }
}

void ScreenToolkit::NoteResize() {
  full_redraw_ = dirty_ = resized_ = true;
}

std::chrono::steady_clock::duration ScreenToolkit::ResizeDelay() const {
  if (!resized_) return {};
  const auto since = clock_() - last_resize_present_;
  return since >= kRefreshInterval ? std::chrono::steady_clock::duration::zero()
                                   : kRefreshInterval - since;
}

InputEvent ScreenToolkit::Wait() {
  for (;;) {
    if (idle_hook_) idle_hook_();
    int timeout_ms = -1;
    if (dirty_) {
      const auto delay = ResizeDelay();
      if (delay == std::chrono::steady_clock::duration::zero()) {
        Present();
      } else {
        // Rounded up, so the wait does not end a moment too soon and spin.
        timeout_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(delay).count());
      }
    }
    InputEvent event;
    if (typed_ahead_.empty()) {
      event = backend_->NextEvent(timeout_ms);
    } else {
      event = typed_ahead_.front();
      typed_ahead_.pop_front();
    }
    switch (event.kind) {
      case InputEvent::Kind::kNone:
        continue;
      case InputEvent::Kind::kResize:
        NoteResize();
        continue;
      case InputEvent::Kind::kTerminate:
        throw ProgramEnd{128 + event.signal};
      case InputEvent::Kind::kKey:
        if (Is(BoundKey(event), KeyAction::kRedraw)) {
          full_redraw_ = dirty_ = true;
          continue;
        }
        if (TooSmall(backend_->Size())) {
          // Nothing the user cannot see is acted on, and no question asked that could not be
          // seen: Alt+Q, as the notice says, ends the program at once, as a SIGTERM would (what
          // is done stays, its idle hook having run).
          if (event.IsAlt() && (event.ch == U'q' || event.ch == U'Q')) throw ProgramEnd{0};
          continue;
        }
        return event;
      case InputEvent::Kind::kMouse: {
        const TerminalSize size = backend_->Size();
        if (TooSmall(size)) continue;
        const bool spread = Spread(size);
        const Point origin = spread ? Point{} : Origin(size);
        event.row -= origin.row;
        event.column -= origin.column;
        const int rows = spread ? size.rows : CellBuffer::kRows;
        const int columns = spread ? size.columns : CellBuffer::kColumns;
        if (event.row < 0 || event.row >= rows || event.column < 0 || event.column >= columns) {
          continue;
        }
        return event;
      }
    }
  }
}

void ScreenToolkit::Present() {
  const TerminalSize size = backend_->Size();
  if (TooSmall(size)) {
    if (!showing_notice_ || full_redraw_) backend_->PresentNotice(kSmallNotice);
    showing_notice_ = true;
  } else {
    const bool spread = Spread(size);
    Compose(size, spread);
    std::optional<Point> cursor = CursorPlace();
    if (spread && cursor && !boxes_.back()->Spreads()) {
      const Point offset = Origin(size);
      cursor = Point{cursor->row + offset.row, cursor->column + offset.column};
    }
    backend_->Present(screen_, spread ? Point{} : Origin(size), cursor,
                      full_redraw_ || showing_notice_);
    showing_notice_ = false;
  }
  full_redraw_ = false;
  dirty_ = false;
  last_present_ = clock_();
  if (resized_) last_resize_present_ = last_present_;
  resized_ = false;
}

bool ScreenToolkit::Spread(TerminalSize size) const {
  if (TooSmall(size)) return false;
  if (size.rows == CellBuffer::kRows && size.columns == CellBuffer::kColumns) return false;
  return std::any_of(boxes_.begin(), boxes_.end(), [](const Dialog* box) { return box->Spreads(); });
}

void ScreenToolkit::LayOutBoxes() {
  const TerminalSize size = backend_->Size();
  const bool spread = Spread(size);
  for (Dialog* box : boxes_) {
    if (!box->Spreads()) continue;
    box->Layout(spread ? size.rows : CellBuffer::kRows,
                spread ? size.columns : CellBuffer::kColumns);
  }
}

void ScreenToolkit::Compose(TerminalSize size, bool spread) {
  LayOutBoxes();
  // Spread, the form's screen stands at the centre of one the terminal's size, as it would on
  // the terminal itself; the boxes that spread lie over it all.
  const Point form_origin = spread ? Origin(size) : Point{};
  screen_ = spread ? CellBuffer(size.rows, size.columns) : CellBuffer();
  screen_.set_offset(form_origin);
  if (form_shown_) {
    DrawForm();
    DrawRowsBelow({kPathRow, 0}, CellBuffer::kColumns);
  }
  for (const Dialog* box : boxes_) {
    if (spread && box->Spreads()) {
      screen_.set_offset({});
      // The rows below the form stay in sight, at the terminal's bottom.
      DrawRowsBelow({size.rows - 2, 0}, size.columns);
      box->Draw(screen_);
      screen_.set_offset(form_origin);
    } else {
      box->Draw(screen_);
    }
  }
  screen_.set_offset({});
}

void ScreenToolkit::DrawForm() {
  screen_.Fill(kFormRect, U' ', Style::kNormal);
  // Border style 2 is drawn with double lines; boxes inside it use single ones.
  screen_.DrawFrame(kFormRect, FrameKind::kDouble, Style::kNormal);
  const int title_length = static_cast<int>(kForm.caption.size());
  const int title_column = kFormRect.left + (kFormRect.width - title_length - 2) / 2;
  screen_.PutText({kFormRect.top, title_column}, " ", Style::kNormal);
  screen_.PutText({kFormRect.top, title_column + 1}, kForm.caption, Style::kNormal);
  screen_.PutText({kFormRect.top, title_column + 1 + title_length}, " ", Style::kNormal);
  // The form always fills its screen, so these marks only show what the form has.
  if (kForm.control_box) PutMark(screen_, {kFormRect.top, kFormRect.left + 1}, U'-');
  if (kForm.min_button) {
    PutMark(screen_, {kFormRect.top, kFormRect.right() - 7}, glyph::kArrowDown);
  }
  if (kForm.max_button) {
    PutMark(screen_, {kFormRect.top, kFormRect.right() - 4}, glyph::kArrowUp);
  }
  const Widget* focused = Focused();
  for (const auto& widget : widgets_)
    widget->Draw(screen_, widget.get() == focused);
  // Last, as an open drop-down lies over the widgets.
  menu_.Draw(screen_);
}

void ScreenToolkit::DrawRowsBelow(Point path_at, int width) {
  screen_.Fill({path_at.row, path_at.column, 1, width}, U' ', Style::kDesktop);
  screen_.PutGlyphs(path_at, path_row_, Style::kDesktop);
  const int status_row = path_at.row + 1;
  const Rect status{status_row, path_at.column, 1, width};
  screen_.Fill(status, U' ', Style::kNormal);
  if (status_ != Status::kHints) {
    screen_.PutGlyphs({status_row, 1}, status_text_, Style::kNormal, width - 2);
    return;
  }
  int column = 1;
  for (const KeyHint& hint : Hints()) {
    if (column + static_cast<int>(hint.key.size() + 1 + hint.word.size()) >= status.right()) break;
    column += screen_.PutText({status_row, column}, hint.key, Style::kAccessKey) + 1;
    column += screen_.PutText({status_row, column}, hint.word, Style::kNormal) + 2;
  }
}

std::optional<Point> ScreenToolkit::CursorPlace() const {
  if (!boxes_.empty()) return boxes_.back()->Cursor();
  if (!form_shown_ || menu_.active()) return std::nullopt;
  return Focused()->Cursor();
}

void ScreenToolkit::RunModal(Dialog& box) {
  {
    boxes_.push_back(&box);
    // Also when a signal or the idle hook ends the box by throwing.
    struct Close {
      ScreenToolkit& toolkit;
      ~Close() {
        toolkit.boxes_.pop_back();
        toolkit.dirty_ = true;
      }
    } close{*this};
    Present();  // a box shows at once, even in the middle of a long command
    for (;;) {
      const InputEvent event = Wait();
      Point p{event.row, event.column};
      if (event.kind == InputEvent::Kind::kMouse && !box.Spreads()) {
        const TerminalSize size = backend_->Size();
        if (Spread(size)) {
          // The press came in the spread screen's cells; this box lies on the form's screen.
          const Point offset = Origin(size);
          p = {p.row - offset.row, p.column - offset.column};
        }
      }
      LayOutBoxes();
      if (box.ShowsHelp() && event.IsKey(Key::kF1)) {
        HelpDialog help(ListHelpLines(), "List Keys");
        RunModal(help);
        continue;
      }
      const Reply reply = event.kind == InputEvent::Kind::kKey ? box.HandleKey(event)
                          : event.IsWheel()                    ? box.HandleWheel(p, event.wheel)
                                                               : box.HandleClick(p);
      if (reply == Reply::kRefused) backend_->Beep();
      if (reply != Reply::kIgnored) dirty_ = true;
      if (reply == Reply::kClicked) break;
    }
  }
  // What the box covered shows again at once: the command may go on for a while.
  Present();
}

void ScreenToolkit::DispatchKey(const InputEvent& event) {
  if (event.IsAlt()) {
    const int title = menu_.TitleForLetter(event.ch);
    if (title >= 0) {
      Act(menu_.Open(title));
      return;
    }
  }
  if (menu_.dropdown_open()) {
    Act(menu_.HandleKey(event));
    return;
  }
  const KeySpec* key = BoundKey(event);
  if (Is(key, KeyAction::kMenu)) {
    menu_.ToggleBar();
    dirty_ = true;
    return;
  }
  if (Is(key, KeyAction::kHelp)) {
    menu_.Close();
    ShowHelp();
    return;
  }
  if (event.IsCtrl()) {
    if (event.ch >= U'A' && event.ch <= U'Z') {
      if (const auto entry = FindShortcut(CtrlKey(static_cast<char>(event.ch)))) Click(*entry);
    }
    return;
  }
  if (menu_.active()) {
    Act(menu_.HandleKey(event));
    return;
  }
  // The page keys click what they stand for, so they run exactly what that click runs.
  if (Is(key, KeyAction::kClick)) {
    Click(key->control);
    return;
  }

  Widget* focused = Focused();
  switch (focused->HandleKey(event)) {
    case Reply::kClicked:
      Click(focused->id());
      return;
    case Reply::kRefused:
      backend_->Beep();
      return;
    case Reply::kHandled:
      dirty_ = true;
      return;
    case Reply::kIgnored:
      break;
  }

  if (Is(key, KeyAction::kFocusNext)) {
    MoveFocus(1);
  } else if (Is(key, KeyAction::kFocusPrevious)) {
    MoveFocus(-1);
  } else if (event.IsAlt() && event.ch < 0x80) {
    const char letter = static_cast<char>(std::toupper(static_cast<int>(event.ch)));
    for (const auto& widget : widgets_) {
      // The button is clicked where it stands: the focus stays where it was.
      if (widget->AccessKey() == letter) {
        Click(widget->id());
        return;
      }
    }
  }
}

void ScreenToolkit::ShowHelp() {
  HelpDialog help(HelpLines());
  RunModal(help);
}

void ScreenToolkit::DispatchMouse(const InputEvent& event) {
  const Point p{event.row, event.column};
  if (event.IsWheel()) {
    // The wheel over the form pages through the records; an active menu takes no wheel.
    const KeySpec* key = BoundKey(event);
    if (!menu_.active() && kFormRect.Contains(p) && Is(key, KeyAction::kClick)) {
      Click(key->control);
    }
    return;
  }
  const bool menu_was_active = menu_.active();
  const MenuAction action = menu_.HandleClick(p);
  if (action.reply != Reply::kIgnored) {
    Act(action);
    return;
  }
  if (menu_was_active) {
    // A press outside an open menu only closes it.
    menu_.Close();
    dirty_ = true;
    return;
  }
  for (const auto& widget : widgets_) {
    if (!widget->rect().Contains(p)) continue;
    if (widget->TakesFocus()) FocusOn(widget.get());
    const Reply reply = widget->HandleClick(p);
    dirty_ = true;
    if (reply == Reply::kClicked) Click(widget->id());
    return;
  }
}

void ScreenToolkit::Act(const MenuAction& action) {
  if (action.reply == Reply::kIgnored) return;
  dirty_ = true;
  if (action.reply == Reply::kClicked) Click(action.chosen);
}

void ScreenToolkit::Click(ControlId control) {
  menu_.Close();
  dirty_ = true;
  Raise(control, Event::kClick);
}

void ScreenToolkit::Raise(ControlId control, Event event) {
  if (!handler_) return;
  // An Escape meant for an earlier command stops nothing now.
  stop_requested_ = false;
  handler_(control, event);
  if (status_ == Status::kProgress) {
    status_ = Status::kHints;
    dirty_ = true;
  }
}

void ScreenToolkit::MoveFocus(int step) {
  const int count = static_cast<int>(tab_order_.size());
  Focused()->LoseFocus();
  focus_ = static_cast<std::size_t>((static_cast<int>(focus_) + step + count) % count);
  Focused()->FocusFromKeyboard();
  dirty_ = true;
}

void ScreenToolkit::FocusOn(const Widget* widget) {
  const auto it = std::find(tab_order_.begin(), tab_order_.end(), widget);
  if (it == tab_order_.end() || *it == Focused()) return;
  Focused()->LoseFocus();
  focus_ = static_cast<std::size_t>(it - tab_order_.begin());
  dirty_ = true;
}

}  // namespace trovane
