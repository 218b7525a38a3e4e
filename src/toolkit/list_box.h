#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/dialog.h"
#include "form/list_source.h"

namespace trovane {

// Where each column of the list's lines stands, for lines `width` cells wide: the size, date,
// title and quality take what their longest texts need, and the file name everything else, so
// a wider list shows more of the name.
struct ListColumns {
  int name = 0, name_width = 0;
  int size = 0;
  int date = 0;
  int title = 0;
  int quality = 0;
  int width = 0;
};
ListColumns LayoutListColumns(int width);

// The list window: over the whole form, one line per record of a ListSource, the selected line
// highlighted, a filter line at its top. Up, Down, PgUp, PgDn, Home, End and the wheel move;
// Enter or a double click chooses the selected line; Escape or the close mark closes with
// nothing chosen. Typed characters and Backspace edit the filter, and the list follows at once.
// A click selects a line.
class ListDialog : public Dialog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::string_view kTitle = "List";
  static constexpr std::string_view kFilterLabel = "Filter: ";
  static constexpr std::string_view kFooter = " Enter opens  Escape closes  Type to filter ";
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
