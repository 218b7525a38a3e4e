#include "toolkit/message_box.h"

#include <algorithm>
#include <cctype>

#include "terminal/text_wrap.h"
#include "form/toolkit.h"

namespace trovane {

MessageBoxDialog::MessageBoxDialog(std::string_view message, BoxStyle style,
                                   std::string_view title)
    : title_(title), lines_(WrapText(message, kTextWidth)) {
  std::vector<std::string_view> captions;
  switch (style) {
    case BoxStyle::kYesNoCancel:
      captions = {"&Yes", "&No", "Cancel"};
      answers_ = {Answer::kYes, Answer::kNo, Answer::kCancel};
      escape_answer_ = close_answer_ = Answer::kCancel;
      break;
    case BoxStyle::kYesNoCancelAll:
      // The question's own buttons keep their places, the answers for all come after them, and
      // their letters stay clear of Y and N, which answer Yes and No.
      captions = {"&Yes", "&No", "Cancel", "Yes to &All", "No to A&ll"};
      answers_ = {Answer::kYes, Answer::kNo, Answer::kCancel, Answer::kYesToAll,
                  Answer::kNoToAll};
      escape_answer_ = close_answer_ = Answer::kCancel;
      break;
    case BoxStyle::kOkSkipErrors:
      captions = {"OK", "&Skip Errors"};
      answers_ = {Answer::kOk, Answer::kSkipErrors};
      escape_answer_ = close_answer_ = Answer::kOk;
      break;
    case BoxStyle::kYesNo:
      captions = {"&Yes", "&No"};
      answers_ = {Answer::kYes, Answer::kNo};
      close_answer_ = Answer::kNo;
      break;
    default:
      captions = {"OK"};
      answers_ = {Answer::kOk};
      escape_answer_ = close_answer_ = Answer::kOk;
      break;
  }
  if (static_cast<int>(lines_.size()) > kMaxLines) {
    // A text too long for the screen is mostly a long path: its start says where, its end
    // which file, so both stay and the middle gives way.
    const auto head = static_cast<std::ptrdiff_t>((kMaxLines - 1) / 2);
    const auto tail = static_cast<std::ptrdiff_t>(kMaxLines - 1) - head;
    lines_.erase(lines_.begin() + head, lines_.end() - tail);
    lines_.insert(lines_.begin() + head, "...");
  }

  int text_width = ButtonRowWidth(captions);
  for (const std::string& line : lines_) {
    text_width = std::max(text_width, static_cast<int>(line.size()));
  }
  if (!title_.empty()) {
    text_width = std::max(text_width, static_cast<int>(title_.size()) + kTitleMargin - 4);
  }
  text_width = std::min(text_width, kTextWidth);
  // The frame and a blank on each side; above the text a blank row, below it a blank row and
  // the buttons.
  rect_ = CentredRect(static_cast<int>(lines_.size()) + 5, text_width + 4);
  buttons_ = LayoutButtons(captions, rect_.bottom() - 2, rect_.left + 2, text_width);
}

void MessageBoxDialog::Draw(CellBuffer& screen) const {
  DrawBoxWindow(screen, rect_, title_);
  for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
    screen.PutText({rect_.top + 2 + i, rect_.left + 2}, lines_[i], Style::kNormal, kTextWidth);
  }
  DrawButtons(screen, buttons_, focus_);
}

Reply MessageBoxDialog::Give(trovane::Answer answer) {
  answer_ = answer;
  return Reply::kClicked;
}

Reply MessageBoxDialog::HandleKey(const InputEvent& event) {
  if (event.kind != InputEvent::Kind::kKey) return Reply::kIgnored;
  const int count = static_cast<int>(buttons_.size());
  switch (event.key) {
    case Key::kLeft:
    case Key::kBackTab:
      focus_ = (focus_ + count - 1) % count;
      return Reply::kHandled;
    case Key::kRight:
    case Key::kTab:
      focus_ = (focus_ + 1) % count;
      return Reply::kHandled;
    case Key::kEnter:
      return Give(answers_[focus_]);
    case Key::kEscape:
      return escape_answer_ ? Give(*escape_answer_) : Reply::kIgnored;
    case Key::kChar:
      if (event.ctrl) return Reply::kIgnored;
      if (event.ch == U' ' && !event.alt) return Give(answers_[focus_]);
      if (event.ch < 0x80) {
        const char letter = static_cast<char>(std::toupper(static_cast<int>(event.ch)));
        for (int i = 0; i < count; ++i) {
          if (buttons_[i].caption.AccessKey() == letter) return Give(answers_[i]);
        }
      }
      return Reply::kIgnored;
    default:
      return Reply::kIgnored;
  }
}

Reply MessageBoxDialog::HandleClick(Point p) {
  if (CloseMarkRect(rect_).Contains(p)) return Give(close_answer_);
  const int button = ButtonAt(buttons_, p);
  if (button >= 0) return Give(answers_[button]);
  return Reply::kIgnored;
}

}  // namespace trovane
