/*
 * Lays out, draws and hit-tests the rows of buttons in boxes, and draws a box's window.
 * LayoutButtons sizes each button from its parsed caption plus its frame and centres the row,
 * storing the rectangles that DrawButtons and ButtonAt later use. Those rectangles are absolute
 * screen cells, so a box that moves needs its buttons laid out again. DrawBoxWindow paints the
 * frame, the close mark, the centred title and the shadow in one pass.
 */
#include "toolkit/dialog.h"

#include <algorithm>

#include "terminal/glyphs.h"

namespace trovane {
namespace {

// "< " and " >" around the caption.
constexpr int kButtonFrame = 4;
constexpr int kButtonGap = 2;

}  // namespace

int ButtonRowWidth(const std::vector<std::string_view>& captions) {
  int width = 0;
  for (const std::string_view caption : captions) {
    width += static_cast<int>(ParseCaption(caption).text.size()) + kButtonFrame;
  }
  // Gaps come only between buttons: caption texts of 2 and 6 characters give (2+4) + (6+4) + 2 =
  // 18 cells.
  return width + kButtonGap * (static_cast<int>(captions.size()) - 1);
}

std::vector<BoxButton> LayoutButtons(const std::vector<std::string_view>& captions, int row,
                                     int left, int width) {
  std::vector<BoxButton> buttons;
  // Integer halving puts an odd spare cell on the right: a row of 17 in a width of 20 starts one
  // cell in and leaves two after it.
  int column = left + (width - ButtonRowWidth(captions)) / 2;
  for (const std::string_view caption : captions) {
    Caption parsed = ParseCaption(caption);
    const int button_width = static_cast<int>(parsed.text.size()) + kButtonFrame;
    buttons.push_back({std::move(parsed), {row, column, 1, button_width}});
    column += button_width + kButtonGap;
  }
  return buttons;
}

void DrawButtons(CellBuffer& screen, const std::vector<BoxButton>& buttons, int focused) {
  for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
    const BoxButton& button = buttons[i];
    const bool lit = i == focused;
    const Style style = lit ? Style::kHighlight : Style::kNormal;
    const Rect& r = button.rect;
    screen.Fill(r, U' ', style);
    screen.Put({r.top, r.left}, U'<', style);
    // The caption starts after "< "; its access letter gets its own style, which follows the
    // highlight.
    PutCaption(screen, {r.top, r.left + 2}, button.caption, style,
               lit ? Style::kHighlightKey : Style::kAccessKey);
    screen.Put({r.top, r.right() - 1}, U'>', style);
  }
}

int ButtonAt(const std::vector<BoxButton>& buttons, Point p) {
  for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
    // The first button holding `p` wins; laid-out buttons never overlap, since each starts a gap
    // past the last.
    if (buttons[i].rect.Contains(p)) return i;
  }
  return -1;
}

void DrawBoxWindow(CellBuffer& screen, const Rect& box, std::string_view title) {
  screen.Fill(box, U' ', Style::kNormal);
  screen.DrawFrame(box, FrameKind::kDouble, Style::kNormal);
  const Rect mark = CloseMarkRect(box);
  screen.Put({mark.top, mark.left}, U'[', Style::kNormal);
  screen.Put({mark.top, mark.left + 1}, glyph::kSquare, Style::kNormal);
  screen.Put({mark.top, mark.left + 2}, U']', Style::kNormal);
  // The title is cut to leave kTitleMargin columns for the corners, the close mark and the blanks;
  // a box that narrow or narrower shows no title.
  const int room = std::max(box.width - kTitleMargin, 0);
  const int length = std::min(static_cast<int>(title.size()), room);
  if (length > 0) {
    // Centres the title together with its two flanking blanks: a box 40 wide and a title of 10 put
    // the blanks at left + 14 and left + 25, the title between.
    const int column = box.left + (box.width - length - 2) / 2;
    screen.Put({box.top, column}, U' ', Style::kNormal);
    screen.PutText({box.top, column + 1}, title, Style::kNormal, length);
    screen.Put({box.top, column + 1 + length}, U' ', Style::kNormal);
  }
  // The shadow is a two-column strip to the right, starting a row lower, and a one-row strip
  // below, shifted two columns right.
  screen.Shade({box.top + 1, box.right(), box.height, 2});
  screen.Shade({box.bottom(), box.left + 2, 1, box.width});
}

Rect CentredRect(int height, int width, int rows, int columns) {
  // Odd spare cells go below and to the right; a box larger than the screen gets a negative
  // origin.
  return {(rows - height) / 2, (columns - width) / 2, height, width};
}

}  // namespace trovane
