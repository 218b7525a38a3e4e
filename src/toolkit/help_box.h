#pragma once

#include <string>
#include <vector>

#include "toolkit/dialog.h"

namespace trovane {

// The help box: every key of the program, as window/key_help.h lists them, in a box centred on
// the screen. A list taller than the box scrolls: Up, Down, PgUp, PgDn, Home, End, the wheel,
// and presses on the marks at the right frame's ends. Escape, F1 or the close mark close it.
class HelpDialog : public Dialog {
 public:
  static constexpr std::string_view kTitle = "Keys";
  static constexpr std::string_view kFooter = " Escape or F1 closes ";
  // Rows 1 to 23: the shadow still fits below it.
  static constexpr int kMaxHeight = CellBuffer::kRows - 2;
  static constexpr int kWheelStep = 3;

  explicit HelpDialog(std::vector<std::string> lines);

  void Draw(CellBuffer& screen) const override;
  Reply HandleKey(const InputEvent& event) override;
  Reply HandleClick(Point p) override;
  Reply HandleWheel(Point p, int step) override;

  const Rect& rect() const { return rect_; }
  int top_line() const { return top_; }
  int visible_lines() const { return rect_.height - 2; }
  int line_count() const { return static_cast<int>(lines_.size()); }

 private:
  // Scrolls so that line `top` is the first shown, kept within the list.
  Reply ScrollTo(int top);

  std::vector<std::string> lines_;
  Rect rect_;
  int top_ = 0;
};

}  // namespace trovane
