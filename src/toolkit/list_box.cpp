#include "toolkit/list_box.h"

#include <algorithm>

#include "form/form.h"
#include "terminal/locale_text.h"

namespace trovane {
namespace {

// The widest texts of the columns beside the name: a size up to "2,147,483,647", a date
// "MM-DD-YYYY", a title of the record's 20 characters, and the heading "Quality".
constexpr int kSizeWidth = 13;
constexpr int kDateWidth = 10;
constexpr int kTitleWidth = 20;
constexpr int kQualityWidth = 7;
constexpr int kGap = 1;
constexpr int kFixedWidth = kSizeWidth + kDateWidth + kTitleWidth + kQualityWidth + 4 * kGap;
// Below this the name would show too little to tell files apart; the columns right of it are
// cut off instead.
constexpr int kMinNameWidth = 12;

int PutLocale(CellBuffer& screen, Point p, std::string_view text, Style style, int width) {
  return screen.PutGlyphs(p, ShortenRight(LocaleGlyphs(text), width), style, width);
}

// Right-aligned in `width` cells.
void PutRight(CellBuffer& screen, Point p, std::string_view text, Style style, int width) {
  const std::u32string glyphs = ShortenRight(LocaleGlyphs(text), width);
  screen.PutGlyphs({p.row, p.column + width - static_cast<int>(glyphs.size())}, glyphs, style,
                   width);
}

}  // namespace

ListColumns LayoutListColumns(int width) {
  ListColumns c;
  c.width = width;
  c.name = 0;
  c.name_width = std::max(width - kFixedWidth, kMinNameWidth);
  c.size = c.name + c.name_width + kGap;
  c.date = c.size + kSizeWidth + kGap;
  c.title = c.date + kDateWidth + kGap;
  c.quality = c.title + kTitleWidth + kGap;
  return c;
}

ListDialog::ListDialog(ListSource& source, Clock clock)
    : source_(source),
      clock_(std::move(clock)),
      rect_{kForm.top, kForm.left, kForm.height, kForm.width},
      columns_(LayoutListColumns(rect_.width - 4)) {
  // The record the list opens at stands a third of the way down, with what comes before it
  // in sight above it.
  selected_ = -source_.Scroll(-page_rows() / 3);
  Fetch();
}

void ListDialog::Layout(int rows, int columns) {
  const Rect rect{kForm.top, kForm.left, rows - (CellBuffer::kRows - kForm.height),
                  columns - (CellBuffer::kColumns - kForm.width)};
  if (rect == rect_) return;
  const int old_rows = page_rows();
  rect_ = rect;
  columns_ = LayoutListColumns(rect_.width - 4);
  if (page_rows() != old_rows) Fetch();
}

void ListDialog::Fetch() {
  const int rows = page_rows();
  page_ = source_.Page(rows);
  if (static_cast<int>(page_.size()) < rows) {
    const int back = source_.Scroll(static_cast<int>(page_.size()) - rows);
    if (back != 0) {
      selected_ -= back;
      page_ = source_.Page(rows);
    }
  }
  selected_ = std::clamp(selected_, 0, std::max(static_cast<int>(page_.size()) - 1, 0));
}

Reply ListDialog::MoveSelection(int lines) {
  const int rows = page_rows();
  const int target = selected_ + lines;
  if (target >= 0 && target < static_cast<int>(page_.size())) {
    selected_ = target;
    return Reply::kHandled;
  }
  if (target < 0) {
    selected_ = target - source_.Scroll(target);
  } else {
    const int moved = source_.Scroll(target - (rows - 1));
    selected_ = target - moved;
  }
  Fetch();
  return Reply::kHandled;
}

Reply ListDialog::Choose() {
  if (page_.empty()) return Reply::kRefused;
  source_.Choose(selected_);
  chosen_ = true;
  return Reply::kClicked;
}

void ListDialog::FilterChanged() {
  source_.SetFilter(LocaleBytes(filter_));
  selected_ = 0;
  Fetch();
}

Reply ListDialog::HandleKey(const InputEvent& event) {
  if (event.kind != InputEvent::Kind::kKey) return Reply::kIgnored;
  const int rows = page_rows();
  switch (event.key) {
    case Key::kEscape:
      return Reply::kClicked;
    case Key::kEnter:
      return Choose();
    case Key::kUp:
      return MoveSelection(-1);
    case Key::kDown:
      return MoveSelection(1);
    case Key::kPageUp:
      return MoveSelection(-rows);
    case Key::kPageDown:
      return MoveSelection(rows);
    case Key::kHome:
      source_.ToFirst();
      selected_ = 0;
      Fetch();
      return Reply::kHandled;
    case Key::kEnd:
      source_.ToLast();
      selected_ = 0;
      Fetch();
      selected_ = std::max(static_cast<int>(page_.size()) - 1, 0);
      return Reply::kHandled;
    case Key::kBackspace:
      if (filter_.empty()) return Reply::kRefused;
      filter_.pop_back();
      FilterChanged();
      return Reply::kHandled;
    case Key::kChar:
      // Below a blank are control codes, which no filter holds.
      if (!event.IsPlainChar() || event.ch < U' ' || event.ch == U'\x7f') return Reply::kIgnored;
      filter_ += event.ch;
      FilterChanged();
      return Reply::kHandled;
    default:
      return Reply::kIgnored;
  }
}

Reply ListDialog::HandleClick(Point p) {
  if (CloseMarkRect(rect_).Contains(p)) return Reply::kClicked;
  const int line = p.row - first_row();
  const bool on_line = line >= 0 && line < static_cast<int>(page_.size()) &&
                       p.column > rect_.left && p.column < rect_.right() - 1;
  if (!on_line) {
    last_click_line_ = -1;
    return Reply::kIgnored;
  }
  const auto now = clock_();
  const bool twice = line == last_click_line_ && now - last_click_ <= kDoubleClick;
  selected_ = line;
  last_click_line_ = twice ? -1 : line;
  last_click_ = now;
  return twice ? Choose() : Reply::kHandled;
}

Reply ListDialog::HandleWheel(Point /*p*/, int step) {
  selected_ -= source_.Scroll(step * kWheelStep);
  // The selection stays on its record while that is in sight, else on the nearest line.
  Fetch();
  last_click_line_ = -1;
  return Reply::kHandled;
}

std::optional<Point> ListDialog::Cursor() const {
  const int room = rect_.width - 4 - static_cast<int>(kFilterLabel.size()) - 1;
  const int shown = std::min(static_cast<int>(filter_.size()), room);
  return Point{rect_.top + 1, rect_.left + 2 + static_cast<int>(kFilterLabel.size()) + shown};
}

void ListDialog::Draw(CellBuffer& screen) const {
  DrawBoxWindow(screen, rect_, kTitle);
  const int left = rect_.left + 2;
  const int inner = rect_.width - 4;
  // The filter: its right end, where the typing goes, stays in sight.
  const int label = screen.PutText({rect_.top + 1, left}, kFilterLabel, Style::kNormal);
  const int room = inner - label - 1;
  std::u32string shown = filter_;
  for (char32_t& ch : shown) {
    if (ch < U' ') ch = kReplacementGlyph;
  }
  screen.PutGlyphs({rect_.top + 1, left + label}, ShortenLeft(shown, room), Style::kSelection,
                   room);

  const int heading = rect_.top + 2;
  const ListColumns& c = columns_;
  const auto fits = [&](int column, int width) { return column + width <= inner; };
  screen.PutText({heading, left + c.name}, "File Name", Style::kAccessKey, c.name_width);
  if (fits(c.size, kSizeWidth)) {
    PutRight(screen, {heading, left + c.size}, "Size", Style::kAccessKey, kSizeWidth);
  }
  if (fits(c.date, kDateWidth)) {
    screen.PutText({heading, left + c.date}, "Date", Style::kAccessKey, kDateWidth);
  }
  if (fits(c.title, kTitleWidth)) {
    screen.PutText({heading, left + c.title}, "Title", Style::kAccessKey, kTitleWidth);
  }
  if (fits(c.quality, kQualityWidth)) {
    screen.PutText({heading, left + c.quality}, "Quality", Style::kAccessKey, kQualityWidth);
  }

  if (page_.empty()) {
    screen.PutText({first_row(), left}, kNothing, Style::kNormal, inner);
  }
  for (int i = 0; i < static_cast<int>(page_.size()) && i < page_rows(); ++i) {
    const ListLine& line = page_[i];
    const int row = first_row() + i;
    const Style style = i == selected_ ? Style::kHighlight : Style::kNormal;
    screen.Fill({row, rect_.left + 1, 1, rect_.width - 2}, U' ', style);
    PutLocale(screen, {row, left + c.name}, line.name, style, c.name_width);
    if (fits(c.size, kSizeWidth)) {
      PutRight(screen, {row, left + c.size}, line.size, style, kSizeWidth);
    }
    if (fits(c.date, kDateWidth)) {
      PutLocale(screen, {row, left + c.date}, line.date, style, kDateWidth);
    }
    if (fits(c.title, kTitleWidth)) {
      PutLocale(screen, {row, left + c.title}, line.title, style, kTitleWidth);
    }
    if (fits(c.quality, kQualityWidth)) {
      PutRight(screen, {row, left + c.quality}, line.quality, style, kQualityWidth);
    }
  }
  const int footer = rect_.left + (rect_.width - static_cast<int>(kFooter.size())) / 2;
  screen.PutText({rect_.bottom() - 1, footer}, kFooter, Style::kNormal, rect_.width - 2);
}

}  // namespace trovane
