/*
 * Checks the list window, ListDialog, both on its own and as the toolkit runs it over the form.
 * The dialog holds no records: it reads a page through Page, moves with Scroll, ToFirst and
 * ToLast, passes typed text to SetFilter and a chosen page row to Choose. VectorSource answers
 * these from a vector and records the filters and choices, so a test can check both what the
 * dialog shows and what it asked for. ListBox tests build a dialog by hand with a clock they move
 * themselves. ListWindow tests queue keys, resizes and Then checks on the fake backend, which are
 * taken in order once Run starts and the list opens modally through ShowList.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/list_box.h"
#include "toolkit/toolkit_fixture.h"
#include "form/keys.h"

namespace trovane {
namespace {

using ::testing::ElementsAre;

// A list held in memory: line i is named "NAME<i>.MOD"; the filter keeps the names that hold
// it (case counting, which is the command's business, not the window's).
class VectorSource : public ListSource {
 public:
  // Record i gets size i * 1000 and the quality digit i % 10, so record 2 draws as 2000 and 2
  // further down. start becomes the page top as given: VectorSource(100, 50) puts NAME50.MOD on
  // top.
  explicit VectorSource(int count, int start = 0) {
    for (int i = 0; i < count; ++i) {
      all_.push_back({"NAME" + std::to_string(i) + ".MOD", std::to_string(i * 1000), "01-02-1999",
                      "Title " + std::to_string(i), std::to_string(i % 10)});
    }
    // shown_ starts empty, so the records must be admitted before start is set. With the empty
    // filter every record passes, since find of an empty string returns 0.
    Admit();
    top_ = start;
  }

  // Copies up to count admitted records, starting from the page top; near the end of the list it
  // returns fewer. pages counts the calls.
  std::vector<ListLine> Page(int count) override {
    ++pages;
    std::vector<ListLine> lines;
    for (int i = top_; i < static_cast<int>(shown_.size()) && i < top_ + count; ++i)
      lines.push_back(all_[shown_[i]]);
    return lines;
  }
  // Moves the top by rows but keeps it within the admitted records, and reports how far it really
  // went: with 100 records and the top at 98, Scroll(5) stops at 99 and returns 1. The top may
  // reach the last record, which leaves a page of one line.
  int Scroll(int rows) override {
    const int last = std::max(static_cast<int>(shown_.size()) - 1, 0);
    const int to = std::clamp(top_ + rows, 0, last);
    const int moved = to - top_;
    top_ = to;
    return moved;
  }
  void ToFirst() override { top_ = 0; }
  // Puts the last record itself on top, a page of one line; the end-of-list cases below still
  // expect a full page.
  void ToLast() override { top_ = std::max(static_cast<int>(shown_.size()) - 1, 0); }
  // Every text is logged, even a repeat or the empty one. The top goes back to the first match, so
  // after each keystroke the list restarts from its start.
  void SetFilter(std::string_view text) override {
    filters.emplace_back(text);
    filter_ = std::string(text);
    Admit();
    top_ = 0;
  }
  // line counts from the page top, so the record chosen is the one the page shows at that row.
  void Choose(int line) override { chosen = all_[shown_[top_ + line]].name; }

  std::vector<std::string> filters;  // every filter set, in order
  // Name passed to Choose last; it stays empty when nothing was chosen.
  std::string chosen;
  int pages = 0;
  // The name on the page top.
  std::string TopName() const { return shown_.empty() ? "" : all_[shown_[top_]].name; }

 private:
  // Admits by plain substring search, with case counting: E75 admits only NAME75.MOD, and E75x
  // admits none.
  void Admit() {
    shown_.clear();
    for (int i = 0; i < static_cast<int>(all_.size()); ++i) {
      if (all_[i].name.find(filter_) != std::string::npos) shown_.push_back(i);
    }
  }

  // Every record, in creation order; filtering never changes it.
  std::vector<ListLine> all_;
  // Indices into all_ of the admitted records, in their order; top_ indexes this vector, not all_.
  std::vector<int> shown_;
  std::string filter_;
  int top_ = 0;
};

// A plain key event, as the fake backend builds it.
InputEvent KeyOf(Key key) {
  return FakeBackend::KeyEvent(key);
}
// A typed character is a kChar event carrying its code point; tests set ctrl or alt on the result
// themselves.
InputEvent CharOf(char32_t ch) {
  InputEvent event = KeyOf(Key::kChar);
  event.ch = ch;
  return event;
}

class ListBox : public ::testing::Test {
 protected:
  // The dialog takes its time from now_ through the lambda, so moving now_ between presses decides
  // whether they make a double click.
  ListDialog Open(VectorSource& source) {
    return ListDialog(source, [this] { return now_; });
  }
  // selected() is a row of the current page, not a record number; an empty page gives the empty
  // name.
  static std::string SelectedName(const ListDialog& list) {
    return list.page().empty() ? "" : list.page()[list.selected()].name;
  }
  // Moves only when a test adds to it.
  std::chrono::steady_clock::time_point now_{std::chrono::seconds(1000)};
};

// The source's top names the current record. The dialog selects it yet keeps the page full, which
// means showing records above it too.
TEST_F(ListBox, OpensWithTheCurrentRecordSelectedAndContextAboveIt) {
  VectorSource source(100, 50);
  ListDialog list = Open(source);
  EXPECT_EQ(SelectedName(list), "NAME50.MOD");
  // A row above zero means the page was moved up to show earlier records.
  EXPECT_GT(list.selected(), 0);
  EXPECT_EQ(static_cast<int>(list.page().size()), list.page_rows());
  // Near the end, the page is still full: the current record stands lower.
  VectorSource end_source(100, 99);
  ListDialog at_end = Open(end_source);
  EXPECT_EQ(SelectedName(at_end), "NAME99.MOD");
  EXPECT_EQ(at_end.selected(), at_end.page_rows() - 1);
  // A list shorter than a page.
  VectorSource short_source(3, 1);
  ListDialog small = Open(short_source);
  EXPECT_EQ(SelectedName(small), "NAME1.MOD");
  EXPECT_EQ(small.page().size(), 3u);
}

// The page height depends on the dialog, not on the source, so one probe dialog measures it for
// the expected names.
TEST_F(ListBox, KeysMoveTheSelectionAndThePageFollows) {
  VectorSource probe_source(100);
  const int rows = Open(probe_source).page_rows();
  // Each case starts with record 0 on top. PageDown moves a whole page, so it selects
  // NAME<rows>.MOD. Down or PageDown at the end stays on record 99. End followed by two PageUps
  // lands 2 * rows above it, for example NAME59.MOD for 20 rows.
  const struct {
    std::vector<Key> keys;
    std::string selected;
  } cases[] = {
      {{Key::kDown}, "NAME1.MOD"},
      {{Key::kUp}, "NAME0.MOD"},
      {{Key::kPageDown}, "NAME" + std::to_string(rows) + ".MOD"},
      {{Key::kPageDown, Key::kPageUp}, "NAME0.MOD"},
      {{Key::kEnd}, "NAME99.MOD"},
      {{Key::kEnd, Key::kDown}, "NAME99.MOD"},
      {{Key::kEnd, Key::kPageDown}, "NAME99.MOD"},
      {{Key::kEnd, Key::kUp}, "NAME98.MOD"},
      {{Key::kEnd, Key::kHome}, "NAME0.MOD"},
      {{Key::kEnd, Key::kPageUp, Key::kPageUp}, "NAME" + std::to_string(99 - 2 * rows) + ".MOD"},
  };
  // A new source and dialog for each case, so no case starts where the last one left off.
  for (const auto& c : cases) {
    VectorSource source(100);
    ListDialog list = Open(source);
    for (const Key key : c.keys)
      EXPECT_EQ(list.HandleKey(KeyOf(key)), Reply::kHandled);
    // The streamed key count tells the failing case apart.
    EXPECT_EQ(SelectedName(list), c.selected) << ::testing::PrintToString(c.keys.size());
    // The page always shows the selection, and stays full.
    EXPECT_EQ(static_cast<int>(list.page().size()), rows);
  }
  // Walking down line by line passes every record once, in order.
  VectorSource source(40);
  ListDialog list = Open(source);
  for (int i = 1; i < 40; ++i) {
    // ASSERT stops at the first wrong step, where a record was skipped or repeated.
    list.HandleKey(KeyOf(Key::kDown));
    ASSERT_EQ(SelectedName(list), "NAME" + std::to_string(i) + ".MOD");
  }
}

// The dialog opens on record 5, and one Down selects record 6. Enter hands its page row to the
// source, which maps it back to NAME6.MOD. Escape also ends the dialog with kClicked but chooses
// nothing, so the source never hears of a choice.
TEST_F(ListBox, EnterChoosesTheSelectedLineAndEscapeChoosesNothing) {
  VectorSource source(30, 5);
  ListDialog list = Open(source);
  list.HandleKey(KeyOf(Key::kDown));
  EXPECT_EQ(list.HandleKey(KeyOf(Key::kEnter)), Reply::kClicked);
  EXPECT_TRUE(list.chosen());
  EXPECT_EQ(source.chosen, "NAME6.MOD");

  VectorSource other(30, 5);
  ListDialog closed = Open(other);
  EXPECT_EQ(closed.HandleKey(KeyOf(Key::kEscape)), Reply::kClicked);
  EXPECT_FALSE(closed.chosen());
  EXPECT_EQ(other.chosen, "");
}

// Each character typed sends the whole filter text to the source, which resets its top to the
// first match; the dialog then selects from the new page.
TEST_F(ListBox, TypingEditsTheFilterAndTheListFollows) {
  VectorSource source(100, 40);
  ListDialog list = Open(source);
  // The loop over the UTF-32 literal also yields its terminating null, which is skipped.
  for (const char32_t ch : U"E7")
    if (ch != 0) list.HandleKey(CharOf(ch));
  EXPECT_EQ(list.filter(), U"E7");
  // One SetFilter per keystroke, each with the full text so far.
  EXPECT_THAT(source.filters, ElementsAre("E", "E7"));
  EXPECT_EQ(SelectedName(list), "NAME7.MOD");
  // "NAME7.MOD" and "NAME70.MOD" … "NAME79.MOD".
  EXPECT_EQ(list.page().size(), 11u);
  // The filter becomes E75, which only NAME75.MOD holds.
  list.HandleKey(CharOf(U'5'));
  EXPECT_EQ(SelectedName(list), "NAME75.MOD");
  // E75x matches nothing, so the page empties and Enter is refused.
  list.HandleKey(CharOf(U'x'));
  EXPECT_TRUE(list.page().empty());
  EXPECT_EQ(list.HandleKey(KeyOf(Key::kEnter)), Reply::kRefused) << "nothing to choose";
  // Two backspaces take the filter back to E7. The source's reset to the first match brings
  // NAME7.MOD back as the selection.
  list.HandleKey(KeyOf(Key::kBackspace));
  list.HandleKey(KeyOf(Key::kBackspace));
  EXPECT_EQ(list.filter(), U"E7");
  EXPECT_EQ(SelectedName(list), "NAME7.MOD");
  // Two more backspaces empty the filter, and a Backspace on an empty filter is refused. The
  // source was last told the empty text, which admits all records again.
  list.HandleKey(KeyOf(Key::kBackspace));
  list.HandleKey(KeyOf(Key::kBackspace));
  EXPECT_EQ(list.HandleKey(KeyOf(Key::kBackspace)), Reply::kRefused) << "the filter is empty";
  EXPECT_EQ(source.filters.back(), "");
  // A character outside ASCII reaches the source in the locale's encoding; control characters
  // and Ctrl or Alt keys never join the filter (Ctrl+A marks, below).
  list.HandleKey(CharOf(U'\u00e9'));
  InputEvent ctrl = CharOf(U'B');
  ctrl.ctrl = true;
  EXPECT_EQ(list.HandleKey(ctrl), Reply::kIgnored);
  InputEvent alt = CharOf(U'a');
  alt.alt = true;
  EXPECT_EQ(list.HandleKey(alt), Reply::kIgnored);
  // Escape arriving as a character is a control code, not a key press, so it is ignored rather
  // than closing the list.
  EXPECT_EQ(list.HandleKey(CharOf(U'\x1b')), Reply::kIgnored);
  EXPECT_EQ(list.filter(), U"\u00e9");
}

// The dialog opens with record 0 on top, so screen row first_row() + n shows record n.
TEST_F(ListBox, AClickSelectsADoubleClickChoosesAndTheWheelScrolls) {
  VectorSource source(100);
  ListDialog list = Open(source);
  const int column = list.rect().left + 5;
  EXPECT_EQ(list.HandleClick({list.first_row() + 3, column}), Reply::kHandled);
  EXPECT_EQ(SelectedName(list), "NAME3.MOD");
  EXPECT_FALSE(list.chosen());
  // Two presses on different lines, or too far apart, are two single clicks.
  list.HandleClick({list.first_row() + 4, column});
  now_ += ListDialog::kDoubleClick + std::chrono::milliseconds(1);
  EXPECT_EQ(list.HandleClick({list.first_row() + 4, column}), Reply::kHandled);
  // The third press comes 100 ms after the second, which is inside the interval as long as
  // kDoubleClick exceeds 100 ms, and it chooses record 4.
  now_ += std::chrono::milliseconds(100);
  EXPECT_EQ(list.HandleClick({list.first_row() + 4, column}), Reply::kClicked);
  EXPECT_TRUE(list.chosen());
  EXPECT_EQ(source.chosen, "NAME4.MOD");

  VectorSource wheel_source(100);
  ListDialog wheel = Open(wheel_source);
  // One wheel notch down scrolls three lines. The selection had scrolled off, so it moves to the
  // new top line.
  wheel.HandleWheel({wheel.first_row(), column}, 1);
  EXPECT_EQ(wheel.page().front().name, "NAME3.MOD");
  EXPECT_EQ(SelectedName(wheel), "NAME3.MOD");
  // Two notches up: the first brings record 0 back, and the second finds the top already reached.
  wheel.HandleWheel({wheel.first_row(), column}, -1);
  wheel.HandleWheel({wheel.first_row(), column}, -1);
  EXPECT_EQ(wheel.page().front().name, "NAME0.MOD");
  // Below the last line and on the frame, a press does nothing; the close mark closes.
  VectorSource few(3);
  ListDialog small = Open(few);
  // Three records leave row 5 below the last line.
  EXPECT_EQ(small.HandleClick({small.first_row() + 5, column}), Reply::kIgnored);
  // The press goes to the close mark when CloseMarkRect places it on the frame's top row, two
  // cells in from the corner; otherwise it goes to the screen origin.
  EXPECT_EQ(small.HandleClick(CloseMarkRect(small.rect()).top == small.rect().top
                                  ? Point{small.rect().top, small.rect().left + 2}
                                  : Point{}),
            Reply::kClicked);
  EXPECT_FALSE(small.chosen());
}

// LayoutListColumns takes the width inside the frame and returns an offset and a width for each
// column; a zero width hides a column.
TEST_F(ListBox, ColumnsFitEightyColumnsAndAWiderListShowsMoreOfThemAndMoreOfTheName) {
  const ListColumns narrow = LayoutListColumns(74);
  EXPECT_GE(narrow.name_width, 15) << "a whole stored name fits";
  // quality is the column's offset. Its cells, seven wide as the draw check shows, must end within
  // the width.
  EXPECT_LE(narrow.quality + 7, 74);
  EXPECT_EQ(narrow.format_width + narrow.play_time_width + narrow.source_width +
                narrow.path_width,
            0)
      << "80 columns look as they always did";
  // Each wider list adds one more column, in the order Play Time, Format, Source, Path, and keeps
  // all of them from there on.
  const struct {
    int width;
    bool play_time, format, source, path;
  } cases[] = {{84, true, false, false, false},
               {92, true, true, false, false},
               {120, true, true, true, false},
               {156, true, true, true, true},
               {300, true, true, true, true}};
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.width);
    const ListColumns c = LayoutListColumns(expected.width);
    EXPECT_EQ(c.play_time_width > 0, expected.play_time);
    EXPECT_EQ(c.format_width > 0, expected.format);
    EXPECT_EQ(c.source_width > 0, expected.source);
    EXPECT_EQ(c.path_width > 0, expected.path);
    EXPECT_GE(c.name_width, narrow.name_width);
    EXPECT_GE(c.name_width, c.title_width) << "the name is given the most";
    // Side by side, in their order, within the width.
    int end = 0;
    for (int i = 0; i < kListColumnCount; ++i) {
      const auto [left, width] = c.Place(static_cast<ListColumn>(i));
      if (width == 0) continue;
      EXPECT_GE(left, end);
      end = left + width;
    }
    // The columns end within the width, and at most one cell short of it.
    EXPECT_LE(end, expected.width);
    EXPECT_GE(end, expected.width - 1) << "nothing left over";
  }

  // The draw check reads row 2, which is record 2. Its cells start two columns inside the frame's
  // left edge, at the offsets LayoutListColumns gives for the width inside the frame.
  VectorSource source(5);
  ListDialog list = Open(source);
  CellBuffer screen;
  list.Draw(screen);
  const int left = list.rect().left + 2;
  const int row = list.first_row() + 2;
  const ListColumns c = LayoutListColumns(list.rect().width - 4);
  EXPECT_EQ(screen.TextAt({row, left + c.name}, 9), "NAME2.MOD");
  // Size is right-aligned in 13 cells and quality in 7; name, date and title start at their
  // column's left edge.
  EXPECT_EQ(screen.TextAt({row, left + c.size}, 13), "         2000");
  EXPECT_EQ(screen.TextAt({row, left + c.date}, 10), "01-02-1999");
  EXPECT_EQ(screen.TextAt({row, left + c.title}, 7), "Title 2");
  EXPECT_EQ(screen.TextAt({row, left + c.quality}, 7), "      2");
  // Record 0 is selected, so the first list row is lit and the third is not.
  EXPECT_EQ(screen.at(list.first_row(), left).style, Style::kHighlight);
  EXPECT_EQ(screen.at(row, left).style, Style::kNormal);
  EXPECT_NE(screen.RowText(list.rect().top).find(" List "), std::string::npos);
  EXPECT_NE(screen.RowText(list.rect().top + 1).find("Filter:"), std::string::npos);
}

// OneLine ignores the records and the count, and gives back one line: its name overflows and ends
// in an escape sequence, its date is a bell and its title holds a tab.
TEST_F(ListBox, ALongNameIsCutWithAMarkAndNoDataByteBecomesAControlCode) {
  class OneLine : public VectorSource {
   public:
    // No records of its own; only the overridden Page feeds the dialog.
    OneLine() : VectorSource(0) {}
    std::vector<ListLine> Page(int) override {
      return {{std::string(60, 'n') + "\x1b[31m", "1", "\x07", "t\tt", "3"}};
    }
  } source;
  ListDialog list = Open(source);
  CellBuffer screen;
  list.Draw(screen);
  const int left = list.rect().left + 2;
  const ListColumns c = LayoutListColumns(list.rect().width - 4);
  const std::string name = screen.TextAt({list.first_row(), left + c.name}, c.name_width);
  // The name keeps name_width - 1 of its letters plus an ellipsis, so the escape sequence after
  // the 60 letters never reaches the screen.
  EXPECT_EQ(name, std::string(static_cast<std::size_t>(c.name_width - 1), 'n') + "…");
  // Every cell of the row, frame and blanks included, holds a character at or above the blank, so
  // the bell and the tab were not drawn as they are.
  for (int column = 0; column < CellBuffer::kColumns; ++column)
    EXPECT_GE(screen.at(list.first_row(), column).ch, U' ');
}

// A list that can be sorted by name and size, keeping what it was asked; its top is the line
// number its name carries, of 20,000 records.
class SortableSource : public VectorSource {
 public:
  using VectorSource::VectorSource;
  // Only name and size can order the list; F4 and heading clicks skip or refuse the rest.
  bool CanSortBy(ListColumn column) const override {
    return column == ListColumn::kName || column == ListColumn::kSize;
  }
  ListOrder order() const override { return order_; }
  // Records the order and the line handed along with it, but leaves the records as they are, so
  // the page does not change.
  void SortBy(ListColumn column, bool descending, int line) override {
    order_ = {column, descending};
    sorts.push_back({order_, line});
  }
  // The position is read from the top record's name, so NAME1234.MOD gives 1234. The number of
  // matches is known only while the filter is empty or was never set; otherwise it is left
  // unknown.
  ListCount Count() override {
    const std::string top = TopName();
    return {std::stoll(top.substr(4)), filters.empty() || filters.back().empty()
                                           ? std::optional<std::int64_t>(20000)
                                           : std::nullopt,
            20000};
  }
  std::vector<std::pair<ListOrder, int>> sorts;

 private:
  // Starts ascending by name, which the heading shows as File Name▲ before any key.
  ListOrder order_{ListColumn::kName, false};
};

// Each SortBy call is appended to sorts, so the test reads the three key presses back in order.
TEST_F(ListBox, F4SortsByTheNextColumnShiftF4AndAHeadingTurnItRoundAndTheFrameSaysWhere) {
  SortableSource source(3000, 1234);
  ListDialog list = Open(source);
  CellBuffer screen;
  list.Draw(screen);
  EXPECT_NE(screen.RowText(list.rect().top).find(" 1,235 of 20,000 "), std::string::npos)
      << screen.RowText(list.rect().top);
  EXPECT_NE(screen.RowText(list.rect().top + 2).find("File Name▲"), std::string::npos);
  InputEvent shift_f4 = KeyOf(Key::kF4);
  shift_f4.shift = true;
  InputEvent ctrl_s = CharOf(U'S');
  ctrl_s.ctrl = true;
  EXPECT_EQ(list.HandleKey(KeyOf(Key::kF4)), Reply::kHandled);  // Format, Play Time: no order
  EXPECT_EQ(list.HandleKey(shift_f4), Reply::kHandled);
  EXPECT_EQ(list.HandleKey(ctrl_s), Reply::kHandled);  // back to the name, by way of the end
  // Kept to check that a heading click passes the selected row along with the new order.
  const int selected = list.selected();
  ASSERT_EQ(source.sorts.size(), 3u);
  EXPECT_EQ(source.sorts[0].first, (ListOrder{ListColumn::kSize, false}));
  EXPECT_EQ(source.sorts[1].first, (ListOrder{ListColumn::kSize, true}));
  EXPECT_EQ(source.sorts[2].first, (ListOrder{ListColumn::kName, false}));
  list.Draw(screen);
  EXPECT_NE(screen.RowText(list.rect().top + 2).find("File Name▲"), std::string::npos);
  // A click on a heading: its column; on the column sorted by, the other way round.
  const int heading = list.rect().top + 2;
  const int left = list.rect().left + 2;
  const ListColumns c = LayoutListColumns(list.rect().width - 4);
  // The list is already sorted by name, ascending, so a click one cell into the name heading turns
  // it round.
  EXPECT_EQ(list.HandleClick({heading, left + c.name + 1}), Reply::kHandled);
  EXPECT_EQ(source.sorts.back().first, (ListOrder{ListColumn::kName, true}));
  EXPECT_EQ(source.sorts.back().second, selected);
  list.Draw(screen);
  EXPECT_NE(screen.RowText(heading).find("File Name▼"), std::string::npos);
  // Date cannot order the list, so the click is refused and sorts stays at four entries.
  EXPECT_EQ(list.HandleClick({heading, left + c.date + 1}), Reply::kRefused) << "no order";
  EXPECT_EQ(source.sorts.size(), 4u);
  // Filtered: the place among the matches, where the list can tell them.
  list.HandleKey(CharOf(U'1'));
  list.Draw(screen);
  EXPECT_NE(screen.RowText(list.rect().top).find(" 2 of many matches "), std::string::npos)
      << screen.RowText(list.rect().top);
}

// Marks are the source's: the window passes Insert (stepping down), Ctrl+A and Ctrl+N on, asks
// the source to act only when something is marked, and says how many are marked in its frame.
TEST_F(ListBox, InsertMarksAndStepsDownAndTheActionKeysWantMarks) {
  // ToggleMark records the page top's name with the row, which shows whether the page scrolled
  // between toggles. MarkAll just sets the count to 300 or 0.
  struct MarkingSource : SortableSource {
    using SortableSource::SortableSource;
    void ToggleMark(int line) override { toggled.push_back(TopName() + "+" + std::to_string(line)); }
    void MarkAll(bool mark) override { marked = mark ? 300 : 0; }
    std::int64_t MarkedCount() const override { return marked; }
    void Act(ListAction action) override { acts.push_back(action); }
    std::vector<std::string> toggled;
    std::vector<ListAction> acts;
    std::int64_t marked = 0;
  } source(50);
  ListDialog list = Open(source);
  // No marks yet, so the action key is refused without calling Act.
  EXPECT_EQ(list.HandleKey(KeyOf(Key::kF8)), Reply::kRefused) << "nothing marked";
  // Insert toggles row 0 and moves the selection to row 1.
  EXPECT_EQ(list.HandleKey(KeyOf(Key::kInsert)), Reply::kHandled);
  EXPECT_EQ(list.selected(), 1);
  list.HandleKey(KeyOf(Key::kInsert));
  // Both toggles saw record 0 on top: the step down moved the selection, not the page.
  EXPECT_EQ(source.toggled, (std::vector<std::string>{"NAME0.MOD+0", "NAME0.MOD+1"}));
  InputEvent ctrl_a = CharOf(U'A');
  ctrl_a.ctrl = true;
  // Ctrl+A goes to MarkAll(true), so MarkedCount becomes 300.
  list.HandleKey(ctrl_a);
  EXPECT_TRUE(list.filter().empty()) << "Ctrl+A is no filter text";
  CellBuffer screen;
  list.Draw(screen);
  EXPECT_NE(screen.RowText(list.rect().top).find(", 300 marked "), std::string::npos)
      << screen.RowText(list.rect().top);
  // With marks present, F5 to F8 each reach Act once, in this order of actions.
  for (const Key key : {Key::kF5, Key::kF6, Key::kF7, Key::kF8}) list.HandleKey(KeyOf(key));
  EXPECT_EQ(source.acts, (std::vector<ListAction>{ListAction::kSetSource, ListAction::kSetNotes,
                                                  ListAction::kSetQuality, ListAction::kDelete}));
  InputEvent ctrl_n = CharOf(U'N');
  ctrl_n.ctrl = true;
  // Ctrl+N clears the marks through MarkAll(false).
  list.HandleKey(ctrl_n);
  EXPECT_EQ(source.MarkedCount(), 0);
}

// Runs the whole toolkit over the form with a fake backend; input and Then checks are queued
// before Run.
class ListWindow : public ToolkitTest {};

// The queue holds a snapshot of the form, F2 opening the list, a check that the list is drawn at
// the form's top, Down, and Escape closing it with the form restored cell for cell. Then come F2
// again, E4 typed and Enter. Each F2 clicks mnuSearchList, and the handler runs ShowList modally
// over the queued input.
TEST_F(ListWindow, F2ClicksTheListEntryAndTheWindowRunsModallyOverTheForm) {
  EXPECT_EQ(FindFormKey(FormKey::kF2).control, ControlId::mnuSearchList);
  VectorSource source(50, 10);
  // Set by each ShowList. The first opening ends with Escape, so only the second leaves it true.
  bool chosen = true;
  CellBuffer before;
  backend().Then([&] { before = screen(); });
  backend().Press(Key::kF2);
  backend().Then([&] {
    EXPECT_NE(screen().RowText(kForm.top).find(" List "), std::string::npos);
    EXPECT_NE(screen().RowText(kForm.top + 3).find("NAME"), std::string::npos);
  });
  backend().Press(Key::kDown);
  backend().Press(Key::kEscape);
  backend().Then([&] { EXPECT_EQ(screen(), before); });
  backend().Press(Key::kF2);
  backend().Type("E4");
  backend().Press(Key::kEnter);
  const auto clicks = Run({}, [&](ControlId id) {
    if (id == ControlId::mnuSearchList) chosen = toolkit().ShowList(source);
  });
  EXPECT_THAT(clicks, ElementsAre(ControlId::mnuSearchList, ControlId::mnuSearchList));
  EXPECT_TRUE(chosen);
  // E4 admits NAME4.MOD first, ahead of NAME40.MOD to NAME49.MOD, so Enter on the first match
  // chooses it.
  EXPECT_EQ(source.chosen, "NAME4.MOD");
}

// A filter that takes long (a walk through a large catalogue) answers the terminal meanwhile,
// and what is typed then waits for the list, which takes it next: Escape too, which closes the
// list instead of becoming a stop request that nobody takes.
TEST_F(ListWindow, WhatIsTypedWhileTheFilterWorksWaitsForTheListEscapeToo) {
  // SetFilter filters and then calls meanwhile, during which the test feeds input as if the user
  // typed while filtering went on.
  struct SlowSource : VectorSource {
    using VectorSource::VectorSource;
    void SetFilter(std::string_view text) override {
      VectorSource::SetFilter(text);
      if (meanwhile) meanwhile();
    }
    std::function<void()> meanwhile;
  } source(50);
  bool waiting = false;
  // Escape arrives in the middle of filtering; the clock moves and Refresh runs, and InputWaiting
  // must then see the queued Escape.
  source.meanwhile = [&] {
    backend().typed.push_back(FakeBackend::KeyEvent(Key::kEscape));
    now_ += std::chrono::milliseconds(50);
    toolkit().Refresh();
    waiting = toolkit().InputWaiting();
  };
  bool chosen = true;
  backend().Press(Key::kF2);
  backend().Type("a");
  Run({}, [&](ControlId id) {
    if (id == ControlId::mnuSearchList) chosen = toolkit().ShowList(source);
  });
  // The Escape typed during filtering reached the list, closed it with no choice, and left no stop
  // request behind.
  EXPECT_TRUE(waiting);
  EXPECT_FALSE(chosen);
  EXPECT_FALSE(toolkit().TakeStopRequest());
}

// On a terminal larger than the form's screen the list spreads over all of it, the rows below
// the form at its bottom, and follows a resize; at 80 x 25 it lies over the form as before, and
// once it closes the form's screen stands at the centre again.
TEST_F(ListWindow, TheListSpreadsOverALargerTerminalAndFollowsAResize) {
  VectorSource source(200, 10);
  // Rows then columns, larger than the form's screen.
  backend().size = {50, 160};
  // Checks that the list covers the terminal. The screen is as large as the terminal, at origin
  // 0,0. The frame runs from row 1 to the third-last row, with the outermost columns left free.
  // The last row is the status line.
  const auto spread_like = [&](int rows, int columns) {
    SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns));
    EXPECT_EQ(screen().rows(), rows);
    EXPECT_EQ(screen().columns(), columns);
    EXPECT_EQ(backend().origin, (Point{0, 0}));
    // The frame from the second row to the third last, the outer columns left free.
    EXPECT_EQ(screen().at(1, 1).ch, U'╔');
    EXPECT_EQ(screen().at(1, columns - 2).ch, U'╗');
    EXPECT_EQ(screen().at(rows - 3, 1).ch, U'╚');
    EXPECT_NE(screen().RowText(1).find(" List "), std::string::npos);
    // As many lines as the rows give, the name column the widest.
    EXPECT_NE(screen().RowText(rows - 5).find("NAME"), std::string::npos);
    EXPECT_NE(screen().RowText(rows - 1).find("F1"), std::string::npos) << "the status line";
  };
  backend().Press(Key::kF2);
  backend().Then([&] { spread_like(50, 160); });
  // A second passes first, so this resize is not held back as one coming close behind another.
  backend().Then([&] { now_ += std::chrono::seconds(1); });
  // At 80 x 25 the list frame lines up with the form's own rectangle.
  backend().Resize(25, 80);
  backend().Then([&] {
    EXPECT_EQ(screen().rows(), 25);
    EXPECT_EQ(screen().at(kForm.top, kForm.left).ch, U'╔');
    EXPECT_EQ(screen().at(kForm.top, kForm.left + kForm.width - 1).ch, U'╗');
    EXPECT_NE(screen().RowText(kForm.top + kForm.height - 2).find("NAME"), std::string::npos);
  });
  // Resizes that come close together are drawn once an interval.
  backend().Then([&] { now_ += std::chrono::seconds(1); });
  backend().Resize(40, 120);
  backend().Then([&] { spread_like(40, 120); });
  // A press in the terminal's cells selects the line under it.
  InputEvent press;
  press.kind = InputEvent::Kind::kMouse;
  // Row 34 of the 40-row terminal lies among the list lines. Two presses with no time passing make
  // a double click and choose the line.
  press.row = 4 + 30;
  press.column = 100;
  backend().Push(press);
  backend().Push(press);
  backend().Then([&] {
    EXPECT_EQ(screen().rows(), 25) << "closed: the form's screen again";
    // Once the list closes on a 40 x 120 terminal, the 25 x 80 form screen sits centred: (40 - 25)
    // / 2 = 7 rows down and (120 - 80) / 2 = 20 columns in.
    EXPECT_EQ(backend().origin, (Point{(40 - 25) / 2, (120 - 80) / 2}));
  });
  bool chosen = false;
  Run({}, [&](ControlId id) {
    if (id == ControlId::mnuSearchList) chosen = toolkit().ShowList(source);
  });
  EXPECT_TRUE(chosen);
  EXPECT_FALSE(source.chosen.empty());
}

// Counts the rows with text in the middle column of help at 80 x 25, then at 60 x 100, and expects
// more rows there.
TEST_F(ListWindow, HelpSpreadsToShowMoreOfItsLinesAtOnce) {
  int rows_at_80 = 0;
  backend().Press(Key::kF1);
  backend().Then([&] {
    // Column 40 is the middle of 80 columns; the later count uses column 50 of 100.
    for (int row = 0; row < screen().rows(); ++row) rows_at_80 += screen().at(row, 40).ch != U' ';
  });
  backend().Press(Key::kEscape);
  backend().Resize(60, 100);
  backend().Press(Key::kF1);
  backend().Then([&] {
    EXPECT_EQ(screen().rows(), 60);
    int rows = 0;
    for (int row = 0; row < screen().rows(); ++row) rows += screen().at(row, 50).ch != U' ';
    EXPECT_GT(rows, rows_at_80);
  });
  Run();
}

// F1 inside the list opens the list's key help over it. The first Escape returns to the list, and
// the second closes it.
TEST_F(ListWindow, F1InTheListShowsTheListsKeysOverIt) {
  VectorSource source(20);
  backend().Press(Key::kF2);
  backend().Press(Key::kF1);
  backend().Then([&] {
    bool title = false, insert = false;
    for (int row = 0; row < screen().rows(); ++row) {
      title = title || screen().RowText(row).find(" List Keys ") != std::string::npos;
      insert = insert || screen().RowText(row).find("Insert") != std::string::npos;
    }
    EXPECT_TRUE(title);
    EXPECT_TRUE(insert);
  });
  backend().Press(Key::kEscape);
  backend().Then([&] { EXPECT_NE(screen().RowText(kForm.top).find(" List "), std::string::npos); });
  backend().Press(Key::kEscape);
  Run({}, [&](ControlId id) {
    if (id == ControlId::mnuSearchList) toolkit().ShowList(source);
  });
}

}  // namespace
}  // namespace trovane
