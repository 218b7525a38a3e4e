#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/dialog.h"
#include "form/list_source.h"

namespace trovane {

// Where each column of the list's lines stands, for lines `width` cells wide. In 80 columns:
// the name, size, date, title and quality, the name taking what the others leave. A wider list
// shows the play time, format, source and path too, as many as fit in that order, and gives
// what is left over mostly to the name and the path. A column not shown has width 0.
struct ListColumns {
  int name = 0, name_width = 0;
  int format = 0, format_width = 0;
  int play_time = 0, play_time_width = 0;
  int size = 0, size_width = 0;
  int date = 0, date_width = 0;
  int title = 0, title_width = 0;
  int quality = 0, quality_width = 0;
  int source = 0, source_width = 0;
  int path = 0, path_width = 0;
  int width = 0;

  // Where `column` starts and how wide it is.
  std::pair<int, int> Place(ListColumn column) const;
};
ListColumns LayoutListColumns(int width);

// The list window: over the whole form, one line per record of a ListSource, the selected line
// highlighted, a filter line at its top, the columns' headings below it and the place of the
// selected line in its top frame. Up, Down, PgUp, PgDn, Home, End and the wheel move; Enter or
// a double click chooses the selected line; Escape or the close mark closes with nothing
// chosen. Typed characters and Backspace edit the filter, and the list follows at once. F4 (or
// Ctrl+S) sorts by the next column that has an order, Shift+F4 (or Ctrl+R) turns the order
// round, and a click on a heading sorts by its column (turning it round when it is the
// column sorted by already). Insert marks or unmarks the selected line and steps down; Ctrl+A
// marks every line the filter admits, Ctrl+N unmarks all; F5, F6, F7 give the marked records
// one Source, Notes or Quality and F8 deletes them, the source asking first. A click selects a
// line. F1 shows the help box over it.
class ListDialog : public Dialog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::string_view kTitle = "List";
  static constexpr std::string_view kFilterLabel = "Filter: ";
  static constexpr std::string_view kFooter =
      " Enter opens  Esc closes  F4 sorts  Ins marks  F1 more keys ";
  // Left of a marked line.
  static constexpr char32_t kMark = U'*';
  static constexpr std::string_view kNothing = "No record matches the filter.";
  // Two presses on one line within this time are a double click.
  static constexpr std::chrono::milliseconds kDoubleClick{400};
  static constexpr int kWheelStep = 3;

  ListDialog(ListSource& source, Clock clock);

  void Draw(CellBuffer& screen) const override;
  Reply HandleKey(const InputEvent& event) override;
  Reply HandleClick(Point p) override;
  Reply HandleWheel(Point p, int step) override;
  std::optional<Point> Cursor() const override;
  bool Spreads() const override { return true; }
  bool ShowsHelp() const override { return true; }
  // Over the form's place on a screen of `rows` x `columns`: all of it but the top row, the
  // outer columns and the two rows below.
  void Layout(int rows, int columns) override;

  // True once a line was chosen (the source has been told which); false after Escape.
  bool chosen() const { return chosen_; }
  const Rect& rect() const { return rect_; }
  // The screen row of the page's first line, and how many lines a page has.
  int first_row() const { return rect_.top + 3; }
  int page_rows() const { return rect_.height - 4; }
  int selected() const { return selected_; }
  const std::vector<ListLine>& page() const { return page_; }
  const std::u32string& filter() const { return filter_; }

 private:
  // Reads the page from the source's page top, drawn from there down; a page that would end
  // short of the window's bottom while lines lie above it is moved up to fill the window, the
  // selection staying on its line.
  void Fetch();
  // Moves the selection by `lines`, the page following it.
  Reply MoveSelection(int lines);
  Reply Choose();
  void FilterChanged();
  // Sorts by `column`, the selected record staying selected where it can.
  Reply Sort(ListColumn column, bool descending);
  // Sorts by the next column after the current one that has an order.
  Reply SortByNext();
  // Asks the source to do `action` to the marked records; refused when none is marked.
  Reply ActOnMarks(ListAction action);
  // The place of the selected line and the count, for the top frame: "1,234 of 20,000".
  std::string PlaceText() const;

  ListSource& source_;
  Clock clock_;
  Rect rect_;
  ListColumns columns_;
  std::vector<ListLine> page_;
  int selected_ = 0;
  std::u32string filter_;
  bool chosen_ = false;
  int last_click_line_ = -1;
  std::chrono::steady_clock::time_point last_click_{};
};

}  // namespace trovane
