// Converts arbitrary bytes between code page 437, UTF-8 and the locale's encoding (UTF-8 here,
// the encoding file names and typed paths have on the machines the program runs on). The input
// is taken both as code page 437 text and as bytes from the locale, as a directory listing
// would give them.

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cp437.h"
#include "fuzz_check.h"

namespace trovane {
namespace {

// The next character of well-formed UTF-8 (shortest form, no surrogate, at most U+10FFFF),
// or none.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0 || lead > 0xF4 || text.size() - i < extra) return std::nullopt;
  char32_t c = lead & (0x3F >> extra);
  for (; extra > 0; --extra) {
    const auto next = static_cast<unsigned char>(text[i++]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  return c;
}

std::size_t Utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// What reaches the screen must never be a control code: not C0, not DEL, not C1.
void CheckShowable(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const auto c = NextUtf8(utf8, i);
    FuzzCheck(c.has_value(), "the glyphs are well-formed UTF-8");
    FuzzCheck(Utf8Length(*c) == i - start, "the glyphs are in their shortest form");
    FuzzCheck(*c <= 0x10FFFF && !(*c >= 0xD800 && *c <= 0xDFFF), "the glyphs are characters");
    FuzzCheck(*c >= 0x20 && !(*c >= 0x7F && *c <= 0x9F), "no glyph is a control code");
  }
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    trovane::FuzzCheck(false, "the C.UTF-8 locale is available");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // As code page 437 text: every byte has a glyph, and the glyph leads back to the byte.
  const std::string glyphs = Cp437ToUtf8(bytes);
  CheckShowable(glyphs);
  FuzzCheck(Utf8ToCp437(glyphs) == bytes, "every byte comes back from its glyph");
  // UTF-8 has every glyph, so nothing is lost through the locale either.
  FuzzCheck(LocaleToCp437(Cp437ToLocale(bytes)) == bytes,
            "every byte comes back through the locale's encoding");

  // As a name from the directory: at most one byte for each character, malformed bytes
  // included, so a name never grows on its way into a fixed-width field.
  FuzzCheck(LocaleToCp437(bytes).size() <= bytes.size(),
            "a name in code page 437 is no longer than in the locale's encoding");
  FuzzCheck(Utf8ToCp437(bytes).size() <= bytes.size(),
            "text in code page 437 is no longer than in UTF-8");
  return 0;
}
