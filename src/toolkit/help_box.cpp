/*
 * A box of help lines that scrolls by keys, by the wheel and by presses on the arrow marks of its
 * right frame. The constructor turns each line into cells once. Layout wraps those cells to the
 * box's text width into lines_, sizes and centres the box, and redoes this only when the screen
 * size changes, keeping the source line that was at the top in sight. Draw and the handlers then
 * work on lines_ and top_, and ScrollTo keeps top_ within the lines that can show.
 */
#include "toolkit/help_box.h"

#include <algorithm>

#include "cp437.h"
#include "terminal/glyphs.h"
#include "terminal/locale_text.h"

namespace trovane {
namespace {

// A line as its cells: each control byte (below 32, and 127) as its picture, the way the form
// shows such a byte of the catalogue, and the rest decoded in the locale's encoding.
std::u32string LineGlyphs(std::string_view line) {
  std::u32string glyphs;
  std::size_t start = 0;
  // The loop runs one past the end so the last run of ordinary bytes is decoded too.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    const bool control = i < line.size() && (static_cast<unsigned char>(line[i]) < 0x20 ||
                                              line[i] == 0x7F);
    // Ordinary bytes gather into a run, decoded whole so that no multibyte character is split at a
    // control byte.
    if (i < line.size() && !control) continue;
    glyphs += LocaleGlyphs(line.substr(start, i - start));
    // NUL shows as a blank; every other control byte shows as its code page 437 picture.
    if (control) glyphs += line[i] == 0 ? U' ' : Cp437ToUnicode(static_cast<unsigned char>(line[i]));
    start = i + 1;
  }
  return glyphs;
}

}  // namespace

HelpDialog::HelpDialog(const std::vector<std::string>& lines, std::string title,
                       std::string footer, Key close_key)
    : title_(std::move(title)), footer_(std::move(footer)), close_key_(close_key) {
  glyphs_.reserve(lines.size());
  for (const std::string& line : lines) glyphs_.push_back(LineGlyphs(line));
  // Laid out for the form's screen at once, so the box has a rectangle before any larger screen is
  // given.
  Layout(CellBuffer::kRows, CellBuffer::kColumns);
}

void HelpDialog::Layout(int rows, int columns) {
  // The same size again keeps both the wrapping and the scroll position.
  if (rows == laid_out_rows_ && columns == laid_out_columns_) return;
  laid_out_rows_ = rows;
  laid_out_columns_ = columns;
  // The box is as wide as the widest of the footer, the title with its margin, and any line.
  int width = static_cast<int>(std::max(footer_.size(), title_.size() + kTitleMargin));
  for (const std::u32string& line : glyphs_)
    width = std::max(width, static_cast<int>(line.size()));
  // The frame and a blank on each side.
  width = std::min(width + 4, columns - 2);
  const auto text_width = static_cast<std::size_t>(width - 4);
  // The first line in sight stays in sight.
  std::size_t first_glyph = 0;
  for (int i = 0, row = 0; i < static_cast<int>(glyphs_.size()) && row < top_; ++i) {
    // An empty line still takes a row, and the max with 1 keeps a zero width from dividing by
    // zero.
    row += std::max(1, static_cast<int>((glyphs_[i].size() + rows_text_width_ - 1) /
                                        std::max<std::size_t>(rows_text_width_, 1)));
    if (row <= top_) first_glyph = static_cast<std::size_t>(i) + 1;
  }
  lines_.clear();
  int new_top = 0;
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    // new_top becomes the row where that source line now starts.
    if (i == first_glyph) new_top = static_cast<int>(lines_.size());
    const std::u32string& line = glyphs_[i];
    std::size_t at = 0;
    // Each line is cut into pieces of text_width cells, at least one even when it is empty: 70
    // cells at a width of 30 give 3 rows.
    do {
      lines_.push_back(line.substr(at, text_width));
      at += text_width;
    } while (at < line.size());
  }
  // Kept so the next Layout can count rows the way this one wrapped them.
  rows_text_width_ = text_width;
  // The frame takes two rows; the height is capped two rows short of the screen, and the rest
  // scrolls.
  const int height = std::min(static_cast<int>(lines_.size()) + 2, rows - 2);
  rect_ = CentredRect(height, width, rows, columns);
  // Clamped so the last page stays full and a list that fits starts at its first line.
  top_ = std::clamp(new_top, 0, std::max(line_count() - visible_lines(), 0));
}

void HelpDialog::Draw(CellBuffer& screen) const {
  DrawBoxWindow(screen, rect_, title_);
  const int text_width = rect_.width - 4;
  for (int i = 0; i < visible_lines() && top_ + i < line_count(); ++i) {
    screen.PutGlyphs({rect_.top + 1 + i, rect_.left + 2}, lines_[top_ + i], Style::kNormal,
                     text_width);
  }
  // The footer is centred like the title and cut to the width inside the frame.
  const int footer_column = rect_.left + (rect_.width - static_cast<int>(footer_.size())) / 2;
  screen.PutText({rect_.bottom() - 1, footer_column}, footer_, Style::kNormal, rect_.width - 2);
  // Marks on the right frame show that the list goes on above or below.
  if (top_ > 0) screen.Put({rect_.top + 1, rect_.right() - 1}, glyph::kTriangleUp, Style::kNormal);
  if (top_ + visible_lines() < line_count()) {
    screen.Put({rect_.bottom() - 2, rect_.right() - 1}, glyph::kTriangleDown, Style::kNormal);
  }
}

Reply HelpDialog::ScrollTo(int top) {
  // The top that puts the last line on the box's last text row; a list that fits gives 0.
  const int last_top = std::max(line_count() - visible_lines(), 0);
  top_ = std::clamp(top, 0, last_top);
  return Reply::kHandled;
}

Reply HelpDialog::HandleKey(const InputEvent& event) {
  if (event.kind != InputEvent::Kind::kKey) return Reply::kIgnored;
  // The key given as close_key_ is checked first, so it closes the box even when it is one of the
  // scroll keys below.
  if (event.key == close_key_) return Reply::kClicked;
  switch (event.key) {
    case Key::kEscape:
      return Reply::kClicked;
    case Key::kUp:
      return ScrollTo(top_ - 1);
    case Key::kDown:
      return ScrollTo(top_ + 1);
    case Key::kPageUp:
      return ScrollTo(top_ - visible_lines());
    case Key::kPageDown:
      return ScrollTo(top_ + visible_lines());
    case Key::kHome:
      return ScrollTo(0);
    case Key::kEnd:
      // line_count() lies past every valid top; ScrollTo clamps it to the last page.
      return ScrollTo(line_count());
    default:
      return Reply::kIgnored;
  }
}

Reply HelpDialog::HandleClick(Point p) {
  if (CloseMarkRect(rect_).Contains(p)) return Reply::kClicked;
  // Presses on the marks' cells scroll one line whether or not a mark is shown; at either end the
  // clamp makes this change nothing.
  if (p.column == rect_.right() - 1) {
    if (p.row == rect_.top + 1) return ScrollTo(top_ - 1);
    if (p.row == rect_.bottom() - 2) return ScrollTo(top_ + 1);
  }
  return Reply::kIgnored;
}

Reply HelpDialog::HandleWheel(Point /*p*/, int step) {
  // Each wheel step moves kWheelStep lines, clamped like any other scroll.
  return ScrollTo(top_ + step * kWheelStep);
}

}  // namespace trovane
