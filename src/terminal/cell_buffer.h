#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The screen as the toolkit draws it: 80 x 25 cells (or, for the boxes that spread over a
// larger terminal, the terminal's size), each a code point and a style. Every widget draws
// here; only the terminal adapter turns cells into terminal output, so the drawing can be
// checked in memory.
namespace trovane {

// A cell's look. The adapter maps each to colours (or to attributes on a monochrome terminal).
enum class Style : std::uint8_t {
  kDesktop,       // outside the form
  kNormal,        // the form and every control: black on light grey
  kAccessKey,     // the access-key letter of a caption
  kHighlight,     // the menu's current entry, the focused button
  kHighlightKey,  // an access-key letter inside a highlight
  kSelection,     // selected text in a field
  kShadow,        // under a drop-down's or a box's shadow
};

struct Cell {
  char32_t ch = U' ';
  Style style = Style::kDesktop;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Point {
  int row = 0;
  int column = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int top = 0;
  int left = 0;
  int height = 0;
  int width = 0;

  int bottom() const { return top + height; }  // first row below
  int right() const { return left + width; }   // first column to the right
  bool Contains(Point p) const {
    return p.row >= top && p.row < bottom() && p.column >= left && p.column < right();
  }
  bool Overlaps(const Rect& other) const {
    return top < other.bottom() && other.top < bottom() && left < other.right() &&
           other.left < right();
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class FrameKind : std::uint8_t { kSingle, kDouble };

class CellBuffer {
 public:
  // The screen the program's form is laid out on; a larger terminal shows it centred.
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  // As wide as any text can be: no cut.
  static constexpr int kWhole = 1 << 20;

  CellBuffer() : CellBuffer(kRows, kColumns) {}
  CellBuffer(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Where drawing puts its point (0, 0): the 80 x 25 screen of the form drawn at the centre of
  // a larger buffer. Reading (`at`, `TextAt`) is never shifted.
  void set_offset(Point offset) { offset_ = offset; }
  Point offset() const { return offset_; }

  const Cell& at(int row, int column) const { return cells_[Index(row, column)]; }
  const Cell& at(Point p) const { return at(p.row, p.column); }

  // Drawing outside the screen is cut off silently, so a box never needs to clip itself.
  void Put(Point p, char32_t ch, Style style);
  // Code page 437 bytes, one cell each, at most `max_width` cells; returns the cells drawn.
  int PutText(Point p, std::string_view cp437, Style style, int max_width = kWhole);
  // Code points already fit for one cell each (terminal/locale_text.h); returns the cells drawn.
  int PutGlyphs(Point p, std::u32string_view glyphs, Style style, int max_width = kWhole);
  void Fill(const Rect& rect, char32_t ch, Style style);
  void DrawFrame(const Rect& rect, FrameKind kind, Style style);
  // Darkens the cells, keeping their glyphs.
  void Shade(const Rect& rect);

  // `length` cells from `p` as UTF-8 text: how tests and the notice read the screen.
  std::string TextAt(Point p, int length) const;
  std::string RowText(int row) const { return TextAt({row, 0}, columns_); }

  friend bool operator==(const CellBuffer& a, const CellBuffer& b) {
    return a.rows_ == b.rows_ && a.columns_ == b.columns_ && a.cells_ == b.cells_;
  }

 private:
  int Index(int row, int column) const { return row * columns_ + column; }
  bool Inside(Point p) const {
    return p.row >= 0 && p.row < rows_ && p.column >= 0 && p.column < columns_;
  }

  int rows_;
  int columns_;
  Point offset_{};
  std::vector<Cell> cells_;
};

// What a data byte shows as: its code page 437 glyph, byte 0 a blank.
char32_t GlyphOf(unsigned char byte);

// A caption and its access key: "&Previous" shows "Previous" with the P marked; "&&" is "&".
struct Caption {
  std::string text;
  int access_index = -1;  // into `text`; -1 when the caption has no access key

  // The access key as an upper-case letter; 0 for none.
  char AccessKey() const;
};
Caption ParseCaption(std::string_view caption);

// Draws `caption` from `p` (its access letter in `key_style`); returns the cells drawn.
int PutCaption(CellBuffer& screen, Point p, const Caption& caption, Style style, Style key_style,
               int max_width = CellBuffer::kWhole);

}  // namespace trovane
