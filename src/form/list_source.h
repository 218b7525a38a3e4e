#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the list window shows, and where it stands, as the command that opens it provides: the
// toolkit draws lines and passes keys on, and never knows where the lines come from. A list may
// be far longer than anything that should be read at once, so the window only ever asks for
// one page around where it stands.
namespace trovane {

// The columns of a line, in the order the window shows them.
enum class ListColumn : std::uint8_t {
  kName,
  kFormat,
  kPlayTime,
  kSize,
  kDate,
  kTitle,
  kQuality,
  kSource,
  kPath,
};
inline constexpr int kListColumnCount = 9;

// One record's line. Texts are in the locale's encoding (a file name from the disk is, and the
// catalogue's code page 437 fields are converted for showing), shown as a path on the rows below
// the form is: nothing in them reaches the terminal as a control code.
struct ListLine {
  std::string name;     // the file's whole name
  std::string size;     // as the form shows it
  std::string date;
  std::string title;
  std::string quality;
  std::string format = {};     // the module format's short name
  std::string play_time = {};  // as the form shows it
  std::string source = {};
  std::string path = {};
  bool marked = false;

  const std::string& Text(ListColumn column) const {
    switch (column) {
      case ListColumn::kName: return name;
      case ListColumn::kFormat: return format;
      case ListColumn::kPlayTime: return play_time;
      case ListColumn::kSize: return size;
      case ListColumn::kDate: return date;
      case ListColumn::kTitle: return title;
      case ListColumn::kQuality: return quality;
      case ListColumn::kSource: return source;
      case ListColumn::kPath: return path;
    }
    return name;
  }
};

// What may be done to the marked records.
enum class ListAction : std::uint8_t { kSetSource, kSetNotes, kSetQuality, kDelete };

// Which column the list is sorted by, and which way; no column when its order is none of the
// columns' (the rows' own order).
struct ListOrder {
  std::optional<ListColumn> column;
  bool descending = false;
  friend bool operator==(const ListOrder&, const ListOrder&) = default;
};

// Where the list stands: the place of its page top among the records the filter admits (0 the
// first), how many it admits, and how many the catalogue holds; none where the list cannot
// tell without reading it all.
struct ListCount {
  std::optional<std::int64_t> top;
  std::optional<std::int64_t> matches;
  std::int64_t records = 0;
};

// The list: the records the filter admits, in one order, with a page top that the window moves.
// Every call may read the catalogue; none may keep it busy once it has returned.
class ListSource {
 public:
  virtual ~ListSource() = default;

  // Up to `count` lines from the page top on; fewer at the end of the list.
  virtual std::vector<ListLine> Page(int count) = 0;
  // Moves the page top by `rows` lines (negative: up); returns how far it moved, less than
  // asked at either end of the list.
  virtual int Scroll(int rows) = 0;
  // The page top on the first line, or on the last.
  virtual void ToFirst() = 0;
  virtual void ToLast() = 0;
  // Keeps only the records whose name, path, title, source or notes, or module texts (whole
  // title, message, sample and instrument names), hold `text` (case not counting; the locale's
  // encoding); the empty text keeps every record. The page top goes to
  // the first of them.
  virtual void SetFilter(std::string_view text) = 0;
  // The user chose line `line` of the page (0 the top): the command makes it current once the
  // window has closed.
  virtual void Choose(int line) = 0;

  // Whether the list can be sorted by `column`.
  virtual bool CanSortBy(ListColumn /*column*/) const { return false; }
  virtual ListOrder order() const { return {}; }
  // Sorts the list by `column` (one it can be sorted by), descending or not; the record on line
  // `line` of the page (when there is one) becomes the page top, else the first line.
  virtual void SortBy(ListColumn /*column*/, bool /*descending*/, int /*line*/) {}
  virtual ListCount Count() { return {}; }

  // Marks or unmarks the record on line `line` of the page.
  virtual void ToggleMark(int /*line*/) {}
  // Marks every record the filter admits, or (`mark` false) unmarks every record.
  virtual void MarkAll(bool /*mark*/) {}
  virtual std::int64_t MarkedCount() const { return 0; }
  // Does `action` to the marked records, asking first (the command that opened the list
  // does); the page top afterwards stays where it was while that record is still listed.
  virtual void Act(ListAction /*action*/) {}
};

}  // namespace trovane
