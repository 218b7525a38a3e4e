#pragma once

#include <string>
#include <vector>

#include "terminal/input_event.h"

#include "toolkit/dialog.h"

namespace trovane {

// The help box: every key of the program, as form/key_help.h lists them, in a box centred on
// the screen; and the details box, any lines of text under a title of its own. A list taller
// than the box scrolls: Up, Down, PgUp, PgDn, Home, End, the wheel, and presses on the marks at
// the right frame's ends. Escape, the key that opened it (F1, F3) or the close mark close it.
// Lines are in the locale's encoding; each character takes one cell, a control character its
// picture; a line wider than the box goes on on the rows below it.
class HelpDialog : public Dialog {
 public:
  static constexpr std::string_view kTitle = "Keys";
  static constexpr std::string_view kFooter = " Escape or F1 closes ";
  static constexpr std::string_view kDetailsFooter = " Escape or F3 closes ";
  // Rows 1 to 23 of the form's screen: the shadow still fits below it.
  static constexpr int kMaxHeight = CellBuffer::kRows - 2;
  static constexpr int kWheelStep = 3;

  explicit HelpDialog(const std::vector<std::string>& lines, std::string title = std::string(kTitle),
                      std::string footer = std::string(kFooter), Key close_key = Key::kF1);

  void Draw(CellBuffer& screen) const override;
  Reply HandleKey(const InputEvent& event) override;
  Reply HandleClick(Point p) override;
  Reply HandleWheel(Point p, int step) override;
  bool Spreads() const override { return true; }
  // As wide as the longest line needs, up to the screen's width less two; as tall as the lines
  // need, up to the screen's height less two; centred.
  void Layout(int rows, int columns) override;

  const Rect& rect() const { return rect_; }
  int top_line() const { return top_; }
  int visible_lines() const { return rect_.height - 2; }
  int line_count() const { return static_cast<int>(lines_.size()); }

 private:
  // Scrolls so that line `top` is the first shown, kept within the list.
  Reply ScrollTo(int top);

  std::vector<std::u32string> glyphs_;  // the lines given, as their cells
  std::vector<std::u32string> lines_;   // as shown: one row each
  std::string title_;
  std::string footer_;
  Key close_key_;
  Rect rect_;
  int top_ = 0;
  int laid_out_rows_ = 0, laid_out_columns_ = 0;
  std::size_t rows_text_width_ = 0;  // the width lines_ were cut to
};

}  // namespace trovane
