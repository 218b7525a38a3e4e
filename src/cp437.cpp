#include "cp437.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace trovane {
namespace {

// Code page 437 as the IBM PC showed it, with pictures for the control codes.
constexpr std::array<char16_t, 256> kGlyphs = {
    0x2400, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Decodes one UTF-8 character at text[i], advancing i; none for a malformed sequence (then
// i has moved past one byte).
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t c;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  const std::size_t start = i;
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      i = start;
      return std::nullopt;
    }
    c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

}  // namespace

char32_t Cp437ToUnicode(unsigned char byte) {
  return kGlyphs[byte];
}

namespace {

// Where the glyphs lie in Unicode: a few pages of 256 characters each.
constexpr int kGlyphPageCount = [] {
  std::array<bool, 256> used{};
  used[0] = true;  // U+0000 itself reads back as byte 0
  for (const char16_t glyph : kGlyphs)
    used[glyph >> 8] = true;
  int count = 0;
  for (const bool u : used)
    count += u ? 1 : 0;
  return count;
}();

// A character's byte in two reads: its page's place in `pages`, then its slot there. Every
// text column of every catalogue row read back passes through here, a million rows in a
// report, so a search per character would cost more than reading the rows.
struct GlyphTable {
  std::array<std::uint8_t, 256> page_of{};  // 0: no glyph on that page; else 1 + its index
  std::array<std::array<std::uint16_t, 256>, kGlyphPageCount> pages{};  // 0: none; else 1 + byte
  bool distinct = true;  // no two bytes share a glyph
};

constexpr GlyphTable kBytesByGlyph = [] {
  GlyphTable table;
  int next = 0;
  const auto put = [&](char16_t glyph, int byte) {
    std::uint8_t& page = table.page_of[glyph >> 8];
    if (page == 0) page = static_cast<std::uint8_t>(++next);
    std::uint16_t& slot = table.pages[page - 1][glyph & 0xFF];
    if (slot != 0) table.distinct = false;
    slot = static_cast<std::uint16_t>(byte + 1);
  };
  for (int b = 0; b < 256; ++b)
    put(kGlyphs[b], b);
  put(0, 0);
  return table;
}();
static_assert(kBytesByGlyph.distinct, "every byte has a glyph of its own, so each reads back");

// Each byte's glyph as UTF-8, ready to copy.
struct Utf8Glyph {
  std::array<char, 3> bytes;
  std::uint8_t length;
};

constexpr std::array<Utf8Glyph, 256> kUtf8Glyphs = [] {
  std::array<Utf8Glyph, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const char16_t c = kGlyphs[b];
    Utf8Glyph& g = table[b];
    if (c < 0x80) {
      g = {{static_cast<char>(c), 0, 0}, 1};
    } else if (c < 0x800) {
      g = {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}, 2};
    } else {
      g = {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))},
           3};
    }
  }
  return table;
}();

bool IsPlainAscii(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F;
}

// Whether the eight bytes at `bytes` are all plain ASCII.
bool AllPlainAscii(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  // A high bit marks a byte below 0x20 (it borrows), one of 0x7F (it carries) and one above.
  const std::uint64_t below = (word - 0x20 * kOnes) & ~word;
  const std::uint64_t above = word + kOnes;
  return ((below | above | word) & kHighs) == 0;
}

}  // namespace

std::optional<unsigned char> UnicodeToCp437(char32_t code_point) {
  if (code_point > 0xFFFF) return std::nullopt;
  const std::uint8_t page = kBytesByGlyph.page_of[code_point >> 8];
  if (page == 0) return std::nullopt;
  const std::uint16_t slot = kBytesByGlyph.pages[page - 1][code_point & 0xFF];
  if (slot == 0) return std::nullopt;
  return static_cast<unsigned char>(slot - 1);
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const Utf8Glyph& glyph = kUtf8Glyphs[static_cast<unsigned char>(ch)];
    out.append(glyph.bytes.data(), glyph.length);
  }
  return out;
}

std::size_t Utf8ToCp437(std::string_view text, std::span<char> out) {
  const auto* const in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const auto follows = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
  std::size_t n = 0;
  for (std::size_t i = 0; i < size && n < out.size();) {
    // Eight bytes of plain ASCII at a time: nearly every stored text is that from end to end.
    if (i + 8 <= size && n + 8 <= out.size() && AllPlainAscii(text.data() + i)) {
      std::memcpy(out.data() + n, text.data() + i, 8);
      i += 8;
      n += 8;
      continue;
    }
    const unsigned char lead = in[i];
    // U+2400, byte 0: a field never written is a run of them.
    if (lead == 0xE2 && i + 2 < size && in[i + 1] == 0x90 && in[i + 2] == 0x80) {
      do {
        out[n++] = '\0';
        i += 3;
      } while (i + 2 < size && n < out.size() && in[i] == 0xE2 && in[i + 1] == 0x90 &&
               in[i + 2] == 0x80);
      continue;
    }
    if (IsPlainAscii(lead)) {
      out[n++] = static_cast<char>(lead);
      ++i;
      continue;
    }
    // Every glyph outside ASCII takes two or three bytes (a never-written field is a run of
    // U+2400), so those are read here at once; the rest, and anything malformed, the long way.
    std::optional<char32_t> c;
    if (lead >= 0xC2 && lead < 0xE0 && i + 1 < size && follows(in[i + 1])) {
      c = static_cast<char32_t>(((lead & 0x1F) << 6) | (in[i + 1] & 0x3F));
      i += 2;
    } else if ((lead & 0xF0) == 0xE0 && i + 2 < size && follows(in[i + 1]) &&
               follows(in[i + 2])) {
      const auto c3 = static_cast<char32_t>(((lead & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) |
                                            (in[i + 2] & 0x3F));
      // Overlong forms and surrogates are malformed, their three bytes one '?'.
      if (c3 >= 0x800 && (c3 < 0xD800 || c3 > 0xDFFF)) c = c3;
      i += 3;
    } else {
      c = DecodeUtf8(text, i);
    }
    const auto byte = c ? UnicodeToCp437(*c) : std::nullopt;
    out[n++] = static_cast<char>(byte ? *byte : '?');
  }
  return n;
}

std::string Utf8ToCp437(std::string_view text) {
  // Never more bytes than the UTF-8 had.
  std::string out(text.size(), '\0');
  out.resize(Utf8ToCp437(text, std::span<char>(out)));
  return out;
}

std::string LocaleToCp437(std::string_view text) {
  std::string out;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    wchar_t wc = 0;
    const std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      out += '?';
      state = {};
      ++i;
      continue;
    }
    const auto byte = UnicodeToCp437(static_cast<char32_t>(wc));
    out += static_cast<char>(byte ? *byte : '?');
    i += n == 0 ? 1 : n;
  }
  return out;
}

std::string Cp437ToLocale(std::string_view text) {
  std::string out;
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    // Plain ASCII stays itself in every locale; only the rest needs the glyph.
    const char32_t c = byte >= 0x20 && byte < 0x7F ? byte : kGlyphs[byte];
    const std::size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(c), &state);
    if (n == static_cast<std::size_t>(-1)) {
      out += '?';
      state = {};
    } else {
      out.append(buffer, n);
    }
  }
  return out;
}

std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace trovane
