#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/dialog.h"
#include "form/toolkit.h"

namespace trovane {

// The message box: its title in the frame, the message's lines left-aligned, a row of buttons
// chosen by the style, centred on the screen and sized to its text. The first button has the
// focus; Left, Right, Tab and Shift+Tab move it; Enter or Space clicks it; a button's access
// letter (Y, N; A and L for Yes to All and No to All; S for Skip Errors), typed in either
// case, clicks it; Escape answers as the style says; the close
// mark answers as the style says for closing the box.
class MessageBoxDialog : public Dialog {
 public:
  // The message's lines wrap at this width, which with the frame and a blank on each side
  // makes the widest box the screen's width.
  static constexpr int kTextWidth = CellBuffer::kColumns - 4;
  // Lines beyond these rows cannot be shown: the box would be taller than the screen.
  static constexpr int kMaxLines = CellBuffer::kRows - 5;

  MessageBoxDialog(std::string_view message, BoxStyle style, std::string_view title);

  void Draw(CellBuffer& screen) const override;
  Reply HandleKey(const InputEvent& event) override;
  Reply HandleClick(Point p) override;

  // The answer once HandleKey or HandleClick gave kClicked.
  trovane::Answer answer() const { return answer_; }

  const Rect& rect() const { return rect_; }
  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<BoxButton>& buttons() const { return buttons_; }
  int focused_button() const { return focus_; }

 private:
  Reply Give(trovane::Answer answer);

  std::string title_;
  std::vector<std::string> lines_;
  std::vector<BoxButton> buttons_;
  std::vector<trovane::Answer> answers_;             // one per button
  std::optional<trovane::Answer> escape_answer_;     // none: Escape does nothing
  trovane::Answer close_answer_ = trovane::Answer::kOk;
  Rect rect_;
  int focus_ = 0;
  trovane::Answer answer_ = trovane::Answer::kOk;
};

}  // namespace trovane
