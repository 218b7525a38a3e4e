/*
 * Builds and runs the input box: the prompt is wrapped and capped, the box is sized from the
 * prompt's lines and the title, and the field and buttons are placed inside it. Keys go first to
 * the box's own handling of Escape, Enter, Tab and Shift+Tab, and only then to the field when it
 * has the focus. Every way out passes through Finish, which stores the answer and returns kClicked
 * for OK and Cancel alike, so the caller reads answer() afterwards.
 */
#include "toolkit/input_box.h"

#include <algorithm>

#include "terminal/text_wrap.h"

namespace trovane {
namespace {

std::vector<std::string> PromptLines(std::string_view prompt) {
  std::vector<std::string> lines = WrapText(prompt, InputBoxDialog::kPromptWidth);
  // Lines past kMaxPromptLines are dropped, so the box never gets more prompt rows than that.
  if (static_cast<int>(lines.size()) > InputBoxDialog::kMaxPromptLines) {
    lines.resize(InputBoxDialog::kMaxPromptLines);
  }
  return lines;
}

// Rows: frame, blank, the prompt, blank, the field's three rows, blank, buttons, frame.
Rect BoxRect(int prompt_lines, std::string_view title) {
  // The field's width, or wider when the title needs it, but never more than the screen less four;
  // the four added back below are the two frame columns and a blank inside each.
  const int width = std::min(
      std::max(InputBoxDialog::kFieldWidth, static_cast<int>(title.size()) + kTitleMargin - 4),
      CellBuffer::kColumns - 4);
  return CentredRect(prompt_lines + 9, width + 4);
}

}  // namespace

// field_'s place uses lines_ and rect_, which works because those members are declared, and so
// built, before it; its top row lies below the frame, a blank, the prompt rows and another blank.
InputBoxDialog::InputBoxDialog(std::string_view prompt, std::string_view title,
                               std::string_view default_answer)
    : title_(title),
      lines_(PromptLines(prompt)),
      rect_(BoxRect(static_cast<int>(lines_.size()), title)),
      field_(
          {rect_.top + 3 + static_cast<int>(lines_.size()), rect_.left + 2, 3, rect_.width - 4}) {
  buttons_ = LayoutButtons({"OK", "Cancel"}, rect_.bottom() - 2, rect_.left + 2, rect_.width - 4);
  field_.field().SetText(default_answer);
  field_.field().SelectAll();
}

void InputBoxDialog::Draw(CellBuffer& screen) const {
  DrawBoxWindow(screen, rect_, title_);
  for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
    screen.PutText({rect_.top + 2 + i, rect_.left + 2}, lines_[i], Style::kNormal);
  }
  field_.Draw(screen, focus_ == kField);
  DrawButtons(screen, buttons_, focus_ == kField ? -1 : focus_ - kOk);
}

std::optional<Point> InputBoxDialog::Cursor() const {
  if (focus_ != kField) return std::nullopt;
  return field_.Cursor();
}

// Escape and Cancel store the empty text, and so does OK on an empty field.
Reply InputBoxDialog::Finish(bool ok) {
  answer_ = ok ? field_.field().text() : std::string();
  return Reply::kClicked;
}

void InputBoxDialog::MoveFocus(int step) {
  if (focus_ == kField) field_.field().LeaveFocus();
  // Adding 3 keeps the sum non-negative: Shift+Tab from the field gives (0 - 1 + 3) % 3 = 2, the
  // Cancel button.
  focus_ = (focus_ + step + 3) % 3;
  if (focus_ == kField) field_.field().SelectAll();
}

Reply InputBoxDialog::HandleKey(const InputEvent& event) {
  if (event.kind != InputEvent::Kind::kKey) return Reply::kIgnored;
  switch (event.key) {
    case Key::kEscape:
      return Finish(false);
    case Key::kEnter:
      return Finish(focus_ != kCancel);
    case Key::kTab:
      MoveFocus(1);
      return Reply::kHandled;
    case Key::kBackTab:
      MoveFocus(-1);
      return Reply::kHandled;
    default:
      break;
  }
  // Only keys not taken above reach the field, so Enter, Escape and Tab never edit its text.
  if (focus_ == kField) return field_.field().HandleKey(event);
  if (event.IsKey(Key::kLeft) || event.IsKey(Key::kRight)) {
    focus_ = focus_ == kOk ? kCancel : kOk;
    return Reply::kHandled;
  }
  // Space presses whichever button has the focus.
  if (event.IsPlainChar() && event.ch == U' ') return Finish(focus_ == kOk);
  return Reply::kIgnored;
}

Reply InputBoxDialog::HandleClick(Point p) {
  if (CloseMarkRect(rect_).Contains(p)) return Finish(true);
  if (field_.rect().Contains(p)) {
    focus_ = kField;
    field_.Click(p);
    return Reply::kHandled;
  }
  switch (ButtonAt(buttons_, p)) {
    case 0:
      return Finish(true);
    case 1:
      return Finish(false);
    default:
      return Reply::kIgnored;
  }
}

}  // namespace trovane
