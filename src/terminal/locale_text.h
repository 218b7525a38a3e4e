#pragma once

#include <string>
#include <string_view>

// Text that comes from outside the catalogue (a path as the file system holds it, a status
// message naming a file) is in the locale's encoding, not code page 437. These turn it into
// the cells that show it, safely: nothing that reaches the screen is a control code.
namespace trovane {

// Shown in place of a byte that does not decode, a control character, or a character that
// does not take exactly one cell (a wide one would push the rest of the row aside, a
// combining one would join its neighbour).
inline constexpr char32_t kReplacementGlyph = U'\uFFFD';
inline constexpr char32_t kEllipsis = U'\u2026';

// Decodes `bytes` in the locale's encoding (LC_CTYPE), one cell per character; every byte
// that does not decode becomes one kReplacementGlyph.
std::u32string LocaleGlyphs(std::string_view bytes);

// Typed characters back to bytes in the locale's encoding; a character the locale cannot write
// is left out.
std::string LocaleBytes(std::u32string_view glyphs);

// At most `width` cells: a longer text keeps its right end after a leading "…" (a path's
// file name matters most).
std::u32string ShortenLeft(std::u32string_view glyphs, int width);
// At most `width` cells: a longer text keeps its left end before a trailing "…".
std::u32string ShortenRight(std::u32string_view glyphs, int width);

}  // namespace trovane
