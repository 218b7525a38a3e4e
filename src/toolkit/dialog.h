#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "terminal/cell_buffer.h"
#include "terminal/input_event.h"

namespace trovane {

// A modal box: the toolkit draws it over the form and runs a nested loop that gives it every
// key and mouse press until it has its answer.
class Dialog {
 public:
  virtual ~Dialog() = default;

  virtual void Draw(CellBuffer& screen) const = 0;
  // kClicked once the box has its answer.
  virtual Reply HandleKey(const InputEvent& event) = 0;
  virtual Reply HandleClick(Point p) = 0;
  // The mouse wheel turned over the screen: `step` -1 up, 1 down. Never a click.
  virtual Reply HandleWheel(Point /*p*/, int /*step*/) { return Reply::kIgnored; }
  virtual std::optional<Point> Cursor() const { return std::nullopt; }

  // Whether the box may spread over a terminal larger than the form's 80 x 25 screen. Such a
  // box draws, and gets its presses, in the cells of a screen of the terminal's size; any
  // other box in those of the form's screen, wherever that stands on the terminal.
  virtual bool Spreads() const { return false; }
  // Whether F1 opens the help box of the list's keys over this box.
  virtual bool ShowsHelp() const { return false; }
  // For a box that spreads: lays it out anew for a screen of `rows` x `columns` (at least the
  // form's), before it is drawn or given an event.
  virtual void Layout(int /*rows*/, int /*columns*/) {}
};

// A button of a box: one row, "< OK >", its access letter marked.
struct BoxButton {
  Caption caption;
  Rect rect;
};

// The cells a row of buttons needs, two blanks apart.
int ButtonRowWidth(const std::vector<std::string_view>& captions);
// Lays the buttons out centred in `row` across `width` cells from `left`.
std::vector<BoxButton> LayoutButtons(const std::vector<std::string_view>& captions, int row,
                                     int left, int width);
// `focused` is the index of the button with the focus, -1 for none.
void DrawButtons(CellBuffer& screen, const std::vector<BoxButton>& buttons, int focused);
// The index of the button under `p`, -1 for none.
int ButtonAt(const std::vector<BoxButton>& buttons, Point p);

// A box's window: a double frame, the title centred in its top row, the close mark at its top
// left, a shadow to the right and below.
void DrawBoxWindow(CellBuffer& screen, const Rect& box, std::string_view title);
// The close mark "[■]" of a box.
inline Rect CloseMarkRect(const Rect& box) {
  return {box.top, box.left + 1, 1, 3};
}
// The columns a box needs beyond its title: the corners, the close mark and the blanks.
inline constexpr int kTitleMargin = 12;

// A rectangle of `height` x `width` centred on the form's screen (or one of `rows` x
// `columns`).
Rect CentredRect(int height, int width, int rows = CellBuffer::kRows,
                 int columns = CellBuffer::kColumns);

}  // namespace trovane
