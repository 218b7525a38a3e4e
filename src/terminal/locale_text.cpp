#include "terminal/locale_text.h"

#include <climits>
#include <cwchar>

namespace trovane {
namespace {

bool ShowsInOneCell(wchar_t ch) {
  // wcwidth gives -1 for control characters and what the locale cannot print, 0 for
  // combining marks, 2 for wide characters.
  return wcwidth(ch) == 1;
}

}  // namespace

std::u32string LocaleGlyphs(std::string_view bytes) {
  std::u32string glyphs;
  glyphs.reserve(bytes.size());
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < bytes.size()) {
    wchar_t ch = 0;
    const std::size_t length = std::mbrtowc(&ch, bytes.data() + at, bytes.size() - at, &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
      // A byte that starts no character here, or a character cut off at the end: that byte
      // alone is marked, and decoding starts afresh after it.
      glyphs += kReplacementGlyph;
      state = std::mbstate_t{};
      ++at;
      continue;
    }
    // A NUL decodes with length 0; it is still one byte.
    at += length == 0 ? 1 : length;
    glyphs += ch != 0 && ShowsInOneCell(ch) ? static_cast<char32_t>(ch) : kReplacementGlyph;
  }
  return glyphs;
}

std::string LocaleBytes(std::u32string_view glyphs) {
  std::string bytes;
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  for (const char32_t ch : glyphs) {
    const std::size_t length = std::wcrtomb(buffer, static_cast<wchar_t>(ch), &state);
    if (length == static_cast<std::size_t>(-1)) {
      state = std::mbstate_t{};
      continue;
    }
    bytes.append(buffer, length);
  }
  return bytes;
}

std::u32string ShortenLeft(std::u32string_view glyphs, int width) {
  if (width <= 0) return {};
  const auto room = static_cast<std::size_t>(width);
  if (glyphs.size() <= room) return std::u32string(glyphs);
  std::u32string shown(1, kEllipsis);
  shown += glyphs.substr(glyphs.size() - (room - 1));
  return shown;
}

std::u32string ShortenRight(std::u32string_view glyphs, int width) {
  if (width <= 0) return {};
  const auto room = static_cast<std::size_t>(width);
  if (glyphs.size() <= room) return std::u32string(glyphs);
  std::u32string shown(glyphs.substr(0, room - 1));
  shown += kEllipsis;
  return shown;
}

}  // namespace trovane
