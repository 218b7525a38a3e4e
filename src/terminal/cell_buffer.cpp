/*
 * Every drawing call goes through Put, which shifts by the offset and drops cells outside the
 * buffer, while reading (at, TextAt) is never shifted. Captions are parsed once, then drawn with
 * their access letter restyled, and NarrowGlyph narrows code points to what a non-UTF-8 terminal
 * can show.
 */
#include "terminal/cell_buffer.h"

#include <algorithm>
#include <cctype>

#include "cp437.h"
#include "terminal/glyphs.h"

namespace trovane {

void CellBuffer::Put(Point p, char32_t ch, Style style) {
  // The offset is added before the bounds test, so a box is clipped where it lands, not where it
  // was asked for.
  p = {p.row + offset_.row, p.column + offset_.column};
  if (Inside(p)) cells_[Index(p.row, p.column)] = Cell{ch, style};
}

int CellBuffer::PutText(Point p, std::string_view cp437, Style style, int max_width) {
  // A negative width draws nothing. With 10 bytes and max_width 4, four cells are drawn and 4 is
  // returned, even when some fall off the edge.
  const int count = std::min(static_cast<int>(cp437.size()), std::max(max_width, 0));
  for (int i = 0; i < count; ++i) {
    Put({p.row, p.column + i}, GlyphOf(static_cast<unsigned char>(cp437[i])), style);
  }
  return count;
}

int CellBuffer::PutGlyphs(Point p, std::u32string_view glyphs, Style style, int max_width) {
  const int count = std::min(static_cast<int>(glyphs.size()), std::max(max_width, 0));
  for (int i = 0; i < count; ++i)
    Put({p.row, p.column + i}, glyphs[i], style);
  return count;
}

void CellBuffer::Fill(const Rect& rect, char32_t ch, Style style) {
  for (int r = rect.top; r < rect.bottom(); ++r) {
    for (int c = rect.left; c < rect.right(); ++c)
      Put({r, c}, ch, style);
  }
}

void CellBuffer::DrawFrame(const Rect& rect, FrameKind kind, Style style) {
  // Below 2 x 2 there is no room for the four corners, so nothing is drawn.
  if (rect.height < 2 || rect.width < 2) return;
  const bool single = kind == FrameKind::kSingle;
  const char32_t horizontal = single ? glyph::kHorizontal : glyph::kDoubleHorizontal;
  const char32_t vertical = single ? glyph::kVertical : glyph::kDoubleVertical;
  const int last_row = rect.bottom() - 1;
  const int last_column = rect.right() - 1;
  // The edges stop short of the corners, which are drawn last; a 3-wide frame gets one horizontal
  // cell per edge.
  for (int c = rect.left + 1; c < last_column; ++c) {
    Put({rect.top, c}, horizontal, style);
    Put({last_row, c}, horizontal, style);
  }
  for (int r = rect.top + 1; r < last_row; ++r) {
    Put({r, rect.left}, vertical, style);
    Put({r, last_column}, vertical, style);
  }
  Put({rect.top, rect.left}, single ? glyph::kTopLeft : glyph::kDoubleTopLeft, style);
  Put({rect.top, last_column}, single ? glyph::kTopRight : glyph::kDoubleTopRight, style);
  Put({last_row, rect.left}, single ? glyph::kBottomLeft : glyph::kDoubleBottomLeft, style);
  Put({last_row, last_column}, single ? glyph::kBottomRight : glyph::kDoubleBottomRight, style);
}

void CellBuffer::Shade(const Rect& rect) {
  for (int r = rect.top; r < rect.bottom(); ++r) {
    for (int c = rect.left; c < rect.right(); ++c) {
      // The offset is applied here directly because only the style changes, not the glyph.
      const Point p{r + offset_.row, c + offset_.column};
      if (Inside(p)) cells_[Index(p.row, p.column)].style = Style::kShadow;
    }
  }
}

std::string CellBuffer::TextAt(Point p, int length) const {
  std::string text;
  for (int i = 0; i < length; ++i) {
    const Point q{p.row, p.column + i};
    // Cells outside the buffer read as spaces, so any length can be asked for.
    AppendUtf8(text, Inside(q) ? at(q).ch : U' ');
  }
  return text;
}

char32_t GlyphOf(unsigned char byte) {
  // Byte 0 shows as a blank, not through the table.
  return byte == 0 ? U' ' : Cp437ToUnicode(byte);
}

char Caption::AccessKey() const {
  if (access_index < 0) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[access_index])));
}

Caption ParseCaption(std::string_view caption) {
  Caption parsed;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // A lone '&' at the end is kept as text. "Save && &Quit" gives "Save & Quit" with access_index
    // 7, and only the first marker counts.
    if (caption[i] == '&' && i + 1 < caption.size()) {
      ++i;
      if (caption[i] != '&' && parsed.access_index < 0) {
        parsed.access_index = static_cast<int>(parsed.text.size());
      }
    }
    parsed.text += caption[i];
  }
  return parsed;
}

int PutCaption(CellBuffer& screen, Point p, const Caption& caption, Style style, Style key_style,
               int max_width) {
  const int drawn = screen.PutText(p, caption.text, style, max_width);
  // The letter is restyled only when it fell inside the cells drawn.
  if (caption.access_index >= 0 && caption.access_index < drawn) {
    screen.PutText({p.row, p.column + caption.access_index},
                   std::string_view(caption.text).substr(caption.access_index, 1), key_style);
  }
  return drawn;
}

namespace glyph {

char32_t NarrowGlyph(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return ch;
  switch (ch) {
    case kHorizontal:
    case kVertical:
    case kTopLeft:
    case kTopRight:
    case kBottomLeft:
    case kBottomRight:
    case kTeeLeft:
    case kTeeRight:
    case kDoubleHorizontal:
    case kDoubleVertical:
    case kDoubleTopLeft:
    case kDoubleTopRight:
    case kDoubleBottomLeft:
    case kDoubleBottomRight:
    case kArrowUp:
    case kArrowDown:
    case kTriangleUp:
    case kTriangleDown:
    case kSquare:
      return ch;
    default:
      // Any code point outside printable ASCII and the glyphs listed shows as '?'.
      return U'?';
  }
}

}  // namespace glyph
}  // namespace trovane
