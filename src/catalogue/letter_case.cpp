/*
 * Folds UTF-8 text to lower case one character at a time. Decode reads one well-formed character,
 * Fold lowers it through a UTF-8 C locale the object opens itself, and Folded rebuilds the string,
 * copying any byte that starts no character unchanged. The constructor opens the locale and the
 * destructor frees it; without it only ASCII letters change.
 */
#include "catalogue/letter_case.h"

#include <wctype.h>

#include <optional>

#include "cp437.h"

namespace trovane {
namespace {

// The character at `at` and its length; none for bytes that are no UTF-8 character.
std::optional<std::pair<char32_t, std::size_t>> Decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t ch = 0;
  // Lead bytes 0xC0, 0xC1 and 0xF5 and up reach the final else, because they could only begin
  // overlong or out-of-range forms.
  if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // A character cut off by the end of the text is rejected rather than read past.
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits; for example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    ch = (ch << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and what lies beyond Unicode are no characters.
  if ((length == 3 && ch < 0x800) || (length == 4 && (ch < 0x10000 || ch > 0x10FFFF)) ||
      (ch >= 0xD800 && ch <= 0xDFFF)) {
    return std::nullopt;
  }
  return std::pair<char32_t, std::size_t>{ch, length};
}

}  // namespace

LetterCase::LetterCase() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {}

LetterCase::~LetterCase() {
  if (utf8_ != static_cast<locale_t>(0)) freelocale(utf8_);
}

char32_t LetterCase::Fold(char32_t ch) const {
  if (ch < 0x80) return ch >= U'A' && ch <= U'Z' ? ch - U'A' + U'a' : ch;
  if (utf8_ == static_cast<locale_t>(0)) return ch;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(ch), utf8_));
}

std::string LetterCase::Folded(std::string_view text) const {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = Decode(text, at);
    if (!decoded) {
      // Moving on by a single byte lets decoding pick up again at the very next byte.
      folded += text[at++];
      continue;
    }
    AppendUtf8(folded, Fold(decoded->first));
    at += decoded->second;
  }
  return folded;
}

}  // namespace trovane
