/*
 * Lays out the list window's columns and runs the list. The dialog keeps only one page of ListLine
 * rows and a selection index relative to that page; the ListSource holds the position, order,
 * filter and marks. Each move, sort, filter change or mark action asks the source to scroll or
 * change, then Fetch reads the page again and pulls the selection back inside it.
 * LayoutListColumns decides which columns exist for a width; Draw and HandleClick both use that
 * placing, so a heading press maps to the column drawn under it.
 */
#include "toolkit/list_box.h"

#include <algorithm>

#include "form/form.h"
#include "terminal/glyphs.h"
#include "terminal/locale_text.h"

namespace trovane {
namespace {

// The widest texts of the columns beside the name: a size up to "2,147,483,647", a date
// "MM-DD-YYYY", a title of the record's 20 characters, the heading "Quality", a format's short
// name, a play time "h:mm:ss" and its heading.
constexpr int kSizeWidth = 13;
constexpr int kDateWidth = 10;
constexpr int kTitleWidth = 20;
constexpr int kQualityWidth = 7;
constexpr int kFormatWidth = 6;
constexpr int kPlayTimeWidth = 9;
constexpr int kSourceWidth = 16;
constexpr int kMinPathWidth = 24;
constexpr int kGap = 1;
// Size, date, title and quality plus the four one-cell gaps between the five columns always shown:
// 13 + 10 + 20 + 7 + 4 = 54 cells, with the name's width coming on top of this.
constexpr int kFixedWidth = kSizeWidth + kDateWidth + kTitleWidth + kQualityWidth + 4 * kGap;
// Below this the name would show too little to tell files apart; the columns right of it are
// cut off instead.
constexpr int kMinNameWidth = 12;
// The name's width in 80 columns: what the columns beyond it are laid out from.
constexpr int kBaseNameWidth = 20;

// Turns the locale's bytes into cells, cuts them to `width`, and returns what PutGlyphs returns.
int PutLocale(CellBuffer& screen, Point p, std::string_view text, Style style, int width) {
  return screen.PutGlyphs(p, ShortenRight(LocaleGlyphs(text), width), style, width);
}

// Right-aligned in `width` cells.
void PutRight(CellBuffer& screen, Point p, std::string_view text, Style style, int width) {
  const std::u32string glyphs = ShortenRight(LocaleGlyphs(text), width);
  // The text's last cell lands on the column's last cell: "1,234" in a width of 13 starts 8 cells
  // in.
  screen.PutGlyphs({p.row, p.column + width - static_cast<int>(glyphs.size())}, glyphs, style,
                   width);
}

struct ColumnLook {
  ListColumn column;
  std::string_view heading;
  bool right_aligned;
};
// The placing loop and Draw walk this table, so its order is the left-to-right order of the
// columns on a line.
constexpr ColumnLook kLooks[kListColumnCount] = {
    {ListColumn::kName, "File Name", false}, {ListColumn::kFormat, "Format", false},
    {ListColumn::kPlayTime, "Time", true},   {ListColumn::kSize, "Size", true},
    {ListColumn::kDate, "Date", false},      {ListColumn::kTitle, "Title", false},
    {ListColumn::kQuality, "Quality", true}, {ListColumn::kSource, "Source", false},
    {ListColumn::kPath, "Path", false},
};

std::string Grouped(std::int64_t n) {
  // Commas go in from the right, so earlier insert points stay valid: "1234567" takes one at 4,
  // then at 1, giving "1,234,567".
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return n < 0 ? "-" + digits : digits;
}

}  // namespace

std::pair<int, int> ListColumns::Place(ListColumn column) const {
  switch (column) {
    case ListColumn::kName: return {name, name_width};
    case ListColumn::kFormat: return {format, format_width};
    case ListColumn::kPlayTime: return {play_time, play_time_width};
    case ListColumn::kSize: return {size, size_width};
    case ListColumn::kDate: return {date, date_width};
    case ListColumn::kTitle: return {title, title_width};
    case ListColumn::kQuality: return {quality, quality_width};
    case ListColumn::kSource: return {source, source_width};
    case ListColumn::kPath: return {path, path_width};
  }
  // A value outside the enumerators gets width 0, which every caller treats as a column not shown.
  return {0, 0};
}

ListColumns LayoutListColumns(int width) {
  ListColumns c;
  c.width = width;
  c.size_width = kSizeWidth;
  c.date_width = kDateWidth;
  c.title_width = kTitleWidth;
  c.quality_width = kQualityWidth;
  // Under 66 cells the name stays at 12 and the fixed columns run past `width`; Draw and
  // HandleClick then leave out any column ending beyond the inner width.
  c.name_width = std::max(width - kFixedWidth, kMinNameWidth);
  // Beyond 80 columns, the further columns as long as they fit, then the rest shared out.
  int spare = width - kFixedWidth - kBaseNameWidth;
  if (spare > 0) {
    c.name_width = kBaseNameWidth;
    const auto take = [&](int& column_width, int wanted) {
      if (spare < wanted + kGap) return false;
      column_width = wanted;
      spare -= wanted + kGap;
      return true;
    };
    // The && chain stops at the first column that does not fit, so later ones are not tried even
    // if smaller: at width 100, spare 26 takes play time (26-10=16) and format (16-7=9), then
    // source needs 17 and fails, so path is never tried.
    take(c.play_time_width, kPlayTimeWidth) && take(c.format_width, kFormatWidth) &&
        take(c.source_width, kSourceWidth) && take(c.path_width, kMinPathWidth);
    // What is left goes a fifth to the title, half the rest to the path if shown, the remainder to
    // the name: at 140, spare 7 gives title 21, path 24+3, name 20+3.
    const int to_title = spare / 5;
    c.title_width += to_title;
    spare -= to_title;
    if (c.path_width > 0) {
      c.path_width += spare / 2;
      spare -= spare / 2;
    }
    c.name_width += spare;
  }
  int left = 0;
  // Places follow kLooks's order, not the order widths were taken in; a width-0 column gets no
  // place and no gap.
  for (const ColumnLook& look : kLooks) {
    auto [column_left, column_width] = c.Place(look.column);
    (void)column_left;
    if (column_width == 0) continue;
    int* place = nullptr;
    switch (look.column) {
      case ListColumn::kName: place = &c.name; break;
      case ListColumn::kFormat: place = &c.format; break;
      case ListColumn::kPlayTime: place = &c.play_time; break;
      case ListColumn::kSize: place = &c.size; break;
      case ListColumn::kDate: place = &c.date; break;
      case ListColumn::kTitle: place = &c.title; break;
      case ListColumn::kQuality: place = &c.quality; break;
      case ListColumn::kSource: place = &c.source; break;
      case ListColumn::kPath: place = &c.path; break;
    }
    *place = left;
    left += column_width + kGap;
  }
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

// The window keeps the form's fixed margins from the screen's edges; the columns are always laid
// out again, but the page is read again only when its row count changed.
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
  // A short page means the source ran out below; scrolling back fills the window and the selection
  // moves down by as much: 12 lines of 20 asks Scroll(-8), and a move of -5 adds 5 to selected_.
  if (static_cast<int>(page_.size()) < rows) {
    const int back = source_.Scroll(static_cast<int>(page_.size()) - rows);
    if (back != 0) {
      selected_ -= back;
      page_ = source_.Page(rows);
    }
  }
  // Any index from the moves above is pulled onto the page; an empty page gives 0.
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
    // Scrolls up by as far as the target lies above; at the list's start Scroll moves 0, selected_
    // becomes -1, and Fetch clamps it to 0.
    selected_ = target - source_.Scroll(target);
  } else {
    // Puts the target on the last row: 20 rows, selected 19, Down asks Scroll(1); a move of 1
    // gives 19, while at the end a move of 0 gives 20, which Fetch clamps to the last line.
    const int moved = source_.Scroll(target - (rows - 1));
    selected_ = target - moved;
  }
  Fetch();
  return Reply::kHandled;
}

Reply ListDialog::Choose() {
  // Nothing to choose on an empty page; the source is told the page-relative index.
  if (page_.empty()) return Reply::kRefused;
  source_.Choose(selected_);
  chosen_ = true;
  return Reply::kClicked;
}

std::string ListDialog::PlaceText() const {
  const ListCount count = source_.Count();
  const bool filtered = !filter_.empty();
  std::string text;
  // The line's number comes from the page top's index when the source knows it: top 1233 and
  // selection 0 give "1,234 of ".
  if (count.top && !page_.empty()) text = Grouped(*count.top + selected_ + 1) + " of ";
  const std::int64_t marked = source_.MarkedCount();
  const std::string marks = marked == 0 ? "" : ", " + Grouped(marked) + " marked";
  if (!filtered) return text + Grouped(count.records) + marks;
  // With a filter but no match count, "many matches" appears only when a position is known;
  // otherwise the frame shows nothing.
  if (!count.matches) return text.empty() ? std::string() : text + "many matches" + marks;
  // E.g. "3 of 5 matches (20,000), 2 marked"; the total in brackets appears only beside a
  // position.
  return text + Grouped(*count.matches) + (*count.matches == 1 ? " match" : " matches") +
         (text.empty() ? "" : " (" + Grouped(count.records) + ")") + marks;
}

Reply ListDialog::Sort(ListColumn column, bool descending) {
  if (!source_.CanSortBy(column)) return Reply::kRefused;
  // -1 tells the source no record is selected.
  source_.SortBy(column, descending, page_.empty() ? -1 : selected_);
  // As when the list opens: the record stands a third of the way down.
  selected_ = -source_.Scroll(-page_rows() / 3);
  Fetch();
  return Reply::kHandled;
}

Reply ListDialog::SortByNext() {
  const std::optional<ListColumn> now = source_.order().column;
  // With no order yet, from = -1 and the search starts at column 0; the current column is checked
  // last, so it is sorted ascending again when it is the only one with an order.
  int from = now ? static_cast<int>(*now) : -1;
  for (int i = 1; i <= kListColumnCount; ++i) {
    const auto column = static_cast<ListColumn>((from + i) % kListColumnCount);
    if (source_.CanSortBy(column)) return Sort(column, false);
  }
  return Reply::kRefused;
}

Reply ListDialog::ActOnMarks(ListAction action) {
  if (source_.MarkedCount() == 0) return Reply::kRefused;
  source_.Act(action);
  // Marked records may have changed or gone, so the page is read again.
  Fetch();
  return Reply::kHandled;
}

void ListDialog::FilterChanged() {
  source_.SetFilter(LocaleBytes(filter_));
  // The selection goes back to the page's first line.
  selected_ = 0;
  Fetch();
}

Reply ListDialog::HandleKey(const InputEvent& event) {
  if (event.kind != InputEvent::Kind::kKey) return Reply::kIgnored;
  const int rows = page_rows();
  switch (event.key) {
    case Key::kEscape:
      // chosen_ stays false, which tells the caller nothing was chosen.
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
      // Selected after Fetch, so it is the last line of the page as Fetch filled it from the end.
      selected_ = std::max(static_cast<int>(page_.size()) - 1, 0);
      return Reply::kHandled;
    case Key::kF4: {
      if (!event.shift) return SortByNext();
      const ListOrder order = source_.order();
      if (!order.column) return Reply::kRefused;
      return Sort(*order.column, !order.descending);
    }
    case Key::kInsert:
      if (page_.empty()) return Reply::kRefused;
      source_.ToggleMark(selected_);
      // Read again so the mark shows on the line before the selection steps down.
      page_ = source_.Page(rows);
      return MoveSelection(1);
    case Key::kF5:
      return ActOnMarks(ListAction::kSetSource);
    case Key::kF6:
      return ActOnMarks(ListAction::kSetNotes);
    case Key::kF7:
      return ActOnMarks(ListAction::kSetQuality);
    case Key::kF8:
      return ActOnMarks(ListAction::kDelete);
    case Key::kBackspace:
      if (filter_.empty()) return Reply::kRefused;
      filter_.pop_back();
      FilterChanged();
      return Reply::kHandled;
    case Key::kChar:
      if (event.IsCtrl() && (event.ch == U'S' || event.ch == U's')) return SortByNext();
      if (event.IsCtrl() && (event.ch == U'A' || event.ch == U'a' || event.ch == U'N' ||
                             event.ch == U'n')) {
        // A marks every line, N unmarks every line.
        source_.MarkAll(event.ch == U'A' || event.ch == U'a');
        Fetch();
        return Reply::kHandled;
      }
      if (event.IsCtrl() && (event.ch == U'R' || event.ch == U'r')) {
        const ListOrder order = source_.order();
        if (!order.column) return Reply::kRefused;
        return Sort(*order.column, !order.descending);
      }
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
  if (p.row == rect_.top + 2) {
    // A heading: its column's order, turned round when it is the order already.
    const int at = p.column - (rect_.left + 2);
    for (const ColumnLook& look : kLooks) {
      const auto [column, width] = columns_.Place(look.column);
      // Hidden columns and those running past the inner width are skipped, as in Draw, so only a
      // heading that is drawn can be pressed.
      if (width == 0 || at < column || at >= column + width || column + width > rect_.width - 4) {
        continue;
      }
      const ListOrder order = source_.order();
      // A heading press breaks any double click in progress.
      last_click_line_ = -1;
      // Descending only when this column is already sorted ascending; otherwise ascending.
      return Sort(look.column, order.column == look.column && !order.descending);
    }
    return Reply::kIgnored;
  }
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
  // After a double click the line is forgotten, so a third quick press starts a new pair.
  last_click_line_ = twice ? -1 : line;
  last_click_ = now;
  return twice ? Choose() : Reply::kHandled;
}

Reply ListDialog::HandleWheel(Point /*p*/, int step) {
  // Subtracting the distance moved keeps selected_ on its record; Fetch clamps it when that record
  // scrolled out of sight.
  selected_ -= source_.Scroll(step * kWheelStep);
  // The selection stays on its record while that is in sight, else on the nearest line.
  Fetch();
  last_click_line_ = -1;
  return Reply::kHandled;
}

std::optional<Point> ListDialog::Cursor() const {
  // The filter's room: inner width less the label and one cell, so the caret stays inside the box
  // when the filter is longer than its room.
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
    // Control characters have no cell of their own and show as the replacement glyph.
    if (ch < U' ') ch = kReplacementGlyph;
  }
  screen.PutGlyphs({rect_.top + 1, left + label}, ShortenLeft(shown, room), Style::kSelection,
                   room);

  const int heading = rect_.top + 2;
  const ListColumns& c = columns_;
  const auto fits = [&](int column, int width) { return width > 0 && column + width <= inner; };
  const ListOrder order = source_.order();
  for (const ColumnLook& look : kLooks) {
    const auto [column, width] = c.Place(look.column);
    if (!fits(column, width)) continue;
    std::u32string text = LocaleGlyphs(look.heading);
    if (order.column == look.column) {
      const char32_t mark = order.descending ? glyph::kTriangleDown : glyph::kTriangleUp;
      // The arrow goes before a right-aligned heading so the text still ends at the column's right
      // edge.
      text = look.right_aligned ? mark + text : text + mark;
    }
    // A heading wider than its column is cut to the column's width.
    const int shown = std::min(static_cast<int>(text.size()), width);
    const int at = look.right_aligned ? column + width - shown : column;
    screen.PutGlyphs({heading, left + at}, text, Style::kAccessKey, shown);
  }

  if (page_.empty()) {
    screen.PutText({first_row(), left}, kNothing, Style::kNormal, inner);
  }
  for (int i = 0; i < static_cast<int>(page_.size()) && i < page_rows(); ++i) {
    const ListLine& line = page_[i];
    const int row = first_row() + i;
    const Style style = i == selected_ ? Style::kHighlight : Style::kNormal;
    // The fill covers the blank margin left of the columns too, so the highlight runs frame to
    // frame.
    screen.Fill({row, rect_.left + 1, 1, rect_.width - 2}, U' ', style);
    // The mark sits in that margin, one cell left of the name column.
    if (line.marked) screen.Put({row, rect_.left + 1}, kMark, style);
    for (const ColumnLook& look : kLooks) {
      const auto [column, width] = c.Place(look.column);
      if (!fits(column, width)) continue;
      if (look.right_aligned) {
        PutRight(screen, {row, left + column}, line.Text(look.column), style, width);
      } else {
        PutLocale(screen, {row, left + column}, line.Text(look.column), style, width);
      }
    }
  }
  // Where the selected line stands, at the right of the top frame.
  const std::string place = PlaceText();
  if (!place.empty()) {
    const int length = static_cast<int>(place.size()) + 2;
    const int at = rect_.right() - 2 - length;
    // Drawn only when it starts past the title's right end, which is centred, plus two cells, so
    // it never covers the title.
    if (at > rect_.left + (rect_.width + static_cast<int>(kTitle.size())) / 2 + 2) {
      screen.PutText({rect_.top, at}, " " + place + " ", Style::kNormal);
    }
  }
  // The footer is centred and cut to the width inside the frame.
  const int footer = rect_.left + (rect_.width - static_cast<int>(kFooter.size())) / 2;
  screen.PutText({rect_.bottom() - 1, footer}, kFooter, Style::kNormal, rect_.width - 2);
}

}  // namespace trovane
