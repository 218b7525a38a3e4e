#include "toolkit/help_box.h"

#include <algorithm>

#include "terminal/glyphs.h"

namespace trovane {

HelpDialog::HelpDialog(std::vector<std::string> lines) : lines_(std::move(lines)) {
  int width = static_cast<int>(std::max(kFooter.size(), kTitle.size() + kTitleMargin));
  for (const std::string& line : lines_)
    width = std::max(width, static_cast<int>(line.size()));
  // The frame and a blank on each side.
  width = std::min(width + 4, CellBuffer::kColumns - 2);
  const int height = std::min(static_cast<int>(lines_.size()) + 2, kMaxHeight);
  rect_ = CentredRect(height, width);
}

void HelpDialog::Draw(CellBuffer& screen) const {
  DrawBoxWindow(screen, rect_, kTitle);
  const int text_width = rect_.width - 4;
  for (int i = 0; i < visible_lines() && top_ + i < line_count(); ++i) {
    screen.PutText({rect_.top + 1 + i, rect_.left + 2}, lines_[top_ + i], Style::kNormal,
                   text_width);
  }
  const int footer_column = rect_.left + (rect_.width - static_cast<int>(kFooter.size())) / 2;
  screen.PutText({rect_.bottom() - 1, footer_column}, kFooter, Style::kNormal, rect_.width - 2);
  // Marks on the right frame show that the list goes on above or below.
  if (top_ > 0) screen.Put({rect_.top + 1, rect_.right() - 1}, glyph::kTriangleUp, Style::kNormal);
  if (top_ + visible_lines() < line_count()) {
    screen.Put({rect_.bottom() - 2, rect_.right() - 1}, glyph::kTriangleDown, Style::kNormal);
  }
}

Reply HelpDialog::ScrollTo(int top) {
  const int last_top = std::max(line_count() - visible_lines(), 0);
  top_ = std::clamp(top, 0, last_top);
  return Reply::kHandled;
}

Reply HelpDialog::HandleKey(const InputEvent& event) {
  if (event.kind != InputEvent::Kind::kKey) return Reply::kIgnored;
  switch (event.key) {
    case Key::kEscape:
    case Key::kF1:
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
      return ScrollTo(line_count());
    default:
      return Reply::kIgnored;
  }
}

Reply HelpDialog::HandleClick(Point p) {
  if (CloseMarkRect(rect_).Contains(p)) return Reply::kClicked;
  if (p.column == rect_.right() - 1) {
    if (p.row == rect_.top + 1) return ScrollTo(top_ - 1);
    if (p.row == rect_.bottom() - 2) return ScrollTo(top_ + 1);
  }
  return Reply::kIgnored;
}

Reply HelpDialog::HandleWheel(Point /*p*/, int step) {
  return ScrollTo(top_ + step * kWheelStep);
}

}  // namespace trovane
