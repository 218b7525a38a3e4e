#pragma once

// The toolkit's own drawing characters, and what a terminal that cannot show Unicode gets.
namespace trovane::glyph {

inline constexpr char32_t kHorizontal = U'\u2500';
inline constexpr char32_t kVertical = U'\u2502';
inline constexpr char32_t kTopLeft = U'\u250C';
inline constexpr char32_t kTopRight = U'\u2510';
inline constexpr char32_t kBottomLeft = U'\u2514';
inline constexpr char32_t kBottomRight = U'\u2518';
inline constexpr char32_t kTeeLeft = U'\u251C';   // a separator's left end
inline constexpr char32_t kTeeRight = U'\u2524';  // a separator's right end
inline constexpr char32_t kDoubleHorizontal = U'\u2550';
inline constexpr char32_t kDoubleVertical = U'\u2551';
inline constexpr char32_t kDoubleTopLeft = U'\u2554';
inline constexpr char32_t kDoubleTopRight = U'\u2557';
inline constexpr char32_t kDoubleBottomLeft = U'\u255A';
inline constexpr char32_t kDoubleBottomRight = U'\u255D';
inline constexpr char32_t kArrowUp = U'\u2191';
inline constexpr char32_t kArrowDown = U'\u2193';
inline constexpr char32_t kTriangleUp = U'\u25B2';
inline constexpr char32_t kTriangleDown = U'\u25BC';
inline constexpr char32_t kSquare = U'\u25A0';

// The character a terminal whose locale is not UTF-8 gets for `ch`: ASCII as it is, the
// frame, arrow and square characters above as they are (the adapter draws them with the
// terminal's line-drawing set), anything else as '?'.
char32_t NarrowGlyph(char32_t ch);

}  // namespace trovane::glyph
