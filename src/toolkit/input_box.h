#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/dialog.h"
#include "toolkit/widgets.h"

namespace trovane {

// The input box: its title in the frame, the prompt, a one-line edit field holding the default
// fully selected, and "OK" and "Cancel", centred on the screen. Enter is OK (unless Cancel has
// the focus), Escape is Cancel; Tab and Shift+Tab move the focus between the field and the
// buttons. OK and the close mark give the field's text; Cancel gives the empty text.
class InputBoxDialog : public Dialog {
 public:
  static constexpr int kPromptWidth = 30;
  static constexpr int kMaxPromptLines = 9;
  // The field runs across the box; a longer text scrolls sideways in it.
  static constexpr int kFieldWidth = 44;

  InputBoxDialog(std::string_view prompt, std::string_view title, std::string_view default_answer);

  void Draw(CellBuffer& screen) const override;
  Reply HandleKey(const InputEvent& event) override;
  Reply HandleClick(Point p) override;
  std::optional<Point> Cursor() const override;

  // The answer once HandleKey or HandleClick gave kClicked.
  const std::string& answer() const { return answer_; }

  const Rect& rect() const { return rect_; }
  const std::vector<std::string>& lines() const { return lines_; }
  const FramedField& field() const { return field_; }
  const std::vector<BoxButton>& buttons() const { return buttons_; }

 private:
  enum Focus { kField, kOk, kCancel };

  Reply Finish(bool ok);
  void MoveFocus(int step);

  std::string title_;
  std::vector<std::string> lines_;
  Rect rect_;
  FramedField field_;
  std::vector<BoxButton> buttons_;
  int focus_ = kField;
  std::string answer_;
};

}  // namespace trovane
