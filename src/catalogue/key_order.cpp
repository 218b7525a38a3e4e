#include "catalogue/key_order.h"

#include <algorithm>
#include <array>

#include "blank_text.h"
#include "catalogue/table.h"

namespace trovane {
namespace {

// Accents rise in this order; a letter without one sorts first. Every character that is not an
// accented letter has kNoAccent.
enum Accent : std::uint8_t {
  kNoAccent = 1,
  kAcute,
  kGrave,
  kCircumflex,
  kDiaeresis,
  kTilde,
  kRing,
  kCedilla,
};

struct Collation {
  std::uint8_t rank;  // 1 and up
  Accent accent;
};

// Latin-1 codes of code page 437's upper half. Bytes 0-127 are the same code in both.
// Where Latin-1 has the character the entry is that character; otherwise it is a best fit:
// a line or corner becomes '-', '|' or '+', a shade or block '#', a Greek letter the Latin
// letter it resembles, anything else the Latin-1 sign closest in meaning.
constexpr std::array<unsigned char, 128> kUpperHalfToLatin1 = {
    // Ç     ü     é     â     ä     à     å     ç
    0xC7,
    0xFC,
    0xE9,
    0xE2,
    0xE4,
    0xE0,
    0xE5,
    0xE7,
    // ê     ë     è     ï     î     ì     Ä     Å
    0xEA,
    0xEB,
    0xE8,
    0xEF,
    0xEE,
    0xEC,
    0xC4,
    0xC5,
    // É     æ     Æ     ô     ö     ò     û     ù
    0xC9,
    0xE6,
    0xC6,
    0xF4,
    0xF6,
    0xF2,
    0xFB,
    0xF9,
    // ÿ     Ö     Ü     ¢     £     ¥     ₧ (peseta: the currency sign ¤)
    0xFF,
    0xD6,
    0xDC,
    0xA2,
    0xA3,
    0xA5,
    0xA4,
    // ƒ (a small f with a hook)
    'f',
    // á     í     ó     ú     ñ     Ñ     ª     º
    0xE1,
    0xED,
    0xF3,
    0xFA,
    0xF1,
    0xD1,
    0xAA,
    0xBA,
    // ¿     ⌐ (reversed not: ¬)    ¬     ½     ¼     ¡     «     »
    0xBF,
    0xAC,
    0xAC,
    0xBD,
    0xBC,
    0xA1,
    0xAB,
    0xBB,
    // ░    ▒    ▓    │    ┤    ╡    ╢    ╖
    '#',
    '#',
    '#',
    '|',
    '+',
    '+',
    '+',
    '+',
    // ╕    ╣    ║    ╗    ╝    ╜    ╛    ┐
    '+',
    '+',
    '|',
    '+',
    '+',
    '+',
    '+',
    '+',
    // └    ┴    ┬    ├    ─    ┼    ╞    ╟
    '+',
    '+',
    '+',
    '+',
    '-',
    '+',
    '+',
    '+',
    // ╚    ╔    ╩    ╦    ╠    ═    ╬    ╧
    '+',
    '+',
    '+',
    '+',
    '+',
    '-',
    '+',
    '+',
    // ╨    ╤    ╥    ╙    ╘    ╒    ╓    ╫
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    // ╪    ┘    ┌    █    ▄    ▌    ▐    ▀
    '+',
    '+',
    '+',
    '#',
    '#',
    '#',
    '#',
    '#',
    // α    ß     Γ    π    Σ    σ    µ     τ
    'a',
    0xDF,
    'G',
    'p',
    'S',
    's',
    0xB5,
    't',
    // Φ    Θ    Ω    δ    ∞ (the figure it resembles: no Latin-1 sign means infinity)
    'F',
    'O',
    'O',
    'd',
    '8',
    // φ    ε    ∩ (intersection, written as the letter it resembles)
    'f',
    'e',
    'n',
    // ≡    ±     ≥    ≤    ⌠    ⌡ (halves of a drawn integral sign)    ÷     ≈ (approximately)
    '=',
    0xB1,
    '>',
    '<',
    '|',
    '|',
    0xF7,
    '~',
    // °     ∙ (·)  ·     √ (root, as the letter it resembles)  ⁿ    ²     ■ (a block)   nbsp
    0xB0,
    0xB7,
    0xB7,
    'v',
    'n',
    0xB2,
    '#',
    0xA0,
};

// The letters in alphabetical order, as Latin-1 capitals: eth between D and E, then after Z
// the thorn, the slashed O, the ligature AE and the sharp s (which has no capital).
constexpr std::string_view kLetters =
    "ABCD\xD0"
    "EFGHIJKLMNOPQRSTUVWXYZ\xDE\xD8\xC6\xDF";

// The characters that follow Latin-1 code 64 ('@'), in this order, before code 128.
constexpr std::string_view kAfterCommercialAt = "[\\]^_`{|}~\x7F";

constexpr std::uint8_t kFirstUpperHalfRank = 1 + 65 + kAfterCommercialAt.size();
constexpr std::uint8_t kMultiplicationRank = kFirstUpperHalfRank + 64;
constexpr std::uint8_t kDivisionRank = kMultiplicationRank + 1;
constexpr std::uint8_t kFirstLetterRank = kDivisionRank + 1;

// Latin-1 192-222: the capital letter each accented capital is made from, and its accent.
// (The small letters 224-254 are the same 32 codes higher; 215 and 247 are the
// multiplication and division signs.)
struct Decomposition {
  char base;
  Accent accent;
};
constexpr std::array<Decomposition, 31> kAccentedCapitals = {{
    {'A', kGrave},       {'A', kAcute}, {'A', kCircumflex},  {'A', kTilde},
    {'A', kDiaeresis},   {'A', kRing},  {'\xC6', kNoAccent}, {'C', kCedilla},
    {'E', kGrave},       {'E', kAcute}, {'E', kCircumflex},  {'E', kDiaeresis},
    {'I', kGrave},       {'I', kAcute}, {'I', kCircumflex},  {'I', kDiaeresis},
    {'\xD0', kNoAccent}, {'N', kTilde}, {'O', kGrave},       {'O', kAcute},
    {'O', kCircumflex},  {'O', kTilde}, {'O', kDiaeresis},   {'\0', kNoAccent},  // ×
    {'\xD8', kNoAccent}, {'U', kGrave}, {'U', kAcute},       {'U', kCircumflex},
    {'U', kDiaeresis},   {'Y', kAcute}, {'\xDE', kNoAccent},
}};

constexpr std::uint8_t LetterRank(char capital) {
  return static_cast<std::uint8_t>(kFirstLetterRank + kLetters.find(capital));
}

constexpr Collation Latin1Collation(unsigned c) {
  if (c <= 64) return {static_cast<std::uint8_t>(1 + c), kNoAccent};
  if (c >= 'A' && c <= 'Z') return {LetterRank(static_cast<char>(c)), kNoAccent};
  if (c >= 'a' && c <= 'z') return {LetterRank(static_cast<char>(c - 32)), kNoAccent};
  if (c < 128) {
    return {static_cast<std::uint8_t>(66 + kAfterCommercialAt.find(static_cast<char>(c))),
            kNoAccent};
  }
  if (c < 192) return {static_cast<std::uint8_t>(kFirstUpperHalfRank + (c - 128)), kNoAccent};
  if (c == 215) return {kMultiplicationRank, kNoAccent};
  if (c == 247) return {kDivisionRank, kNoAccent};
  if (c == 223) return {LetterRank('\xDF'), kNoAccent};
  if (c == 255) return {LetterRank('Y'), kDiaeresis};
  const Decomposition d = kAccentedCapitals[(c >= 224 ? c - 32 : c) - 192];
  return {LetterRank(d.base), d.accent};
}

constexpr unsigned char Latin1Of(unsigned byte) {
  return byte < 128 ? static_cast<unsigned char>(byte) : kUpperHalfToLatin1[byte - 128];
}

constexpr std::array<Collation, 256> MakeCollationTable() {
  std::array<Collation, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte)
    table[byte] = Latin1Collation(Latin1Of(byte));
  return table;
}

constexpr std::array<Collation, 256> kCollation = MakeCollationTable();

static_assert(kFirstLetterRank + kLetters.size() - 1 <= 255, "a rank fits in one byte");
static_assert(kCollation['a'].rank == kCollation['A'].rank);
static_assert(kCollation['Z'].rank < kCollation[0xE1].rank, "sharp s after Z");

void AppendBigEndian(std::string& key, std::uint64_t bits, int bytes) {
  for (int i = bytes - 1; i >= 0; --i)
    key.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

}  // namespace

unsigned char Cp437ToLatin1(unsigned char byte) {
  return Latin1Of(byte);
}

std::string_view SignificantText(std::string_view text) {
  return TrimTrailingBlanks(text.substr(0, std::min(text.size(), kMaxKeyCharacters)));
}

void AppendTextKey(std::string& key, std::string_view text) {
  text = SignificantText(text);
  std::size_t last_accent = 0;  // one past the last character that has an accent
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Collation c = kCollation[static_cast<unsigned char>(text[i])];
    key.push_back(static_cast<char>(c.rank));
    if (c.accent != kNoAccent) last_accent = i + 1;
  }
  key.push_back(static_cast<char>(kKeyTerminator));
  for (std::size_t i = 0; i < last_accent; ++i) {
    key.push_back(static_cast<char>(kCollation[static_cast<unsigned char>(text[i])].accent));
  }
  key.push_back(static_cast<char>(kKeyTerminator));
}

void AppendInt32Key(std::string& key, std::int32_t value) {
  AppendBigEndian(key, static_cast<std::uint32_t>(value) ^ 0x80000000U, 4);
}

void AppendInt16Key(std::string& key, std::int16_t value) {
  AppendBigEndian(key, static_cast<std::uint16_t>(value) ^ 0x8000U, 2);
}

void AppendInt64Key(std::string& key, std::int64_t value) {
  AppendBigEndian(key, static_cast<std::uint64_t>(value) ^ 0x8000000000000000ULL, 8);
}

std::int64_t ReadInt64Key(std::string_view eight_bytes) {
  std::uint64_t bits = 0;
  for (const char ch : eight_bytes.substr(0, 8))
    bits = (bits << 8) | static_cast<unsigned char>(ch);
  return static_cast<std::int64_t>(bits ^ 0x8000000000000000ULL);
}

int CompareText(std::string_view a, std::string_view b) {
  a = SignificantText(a);
  b = SignificantText(b);
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int ra = kCollation[static_cast<unsigned char>(a[i])].rank;
    const int rb = kCollation[static_cast<unsigned char>(b[i])].rank;
    if (ra != rb) return ra < rb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < common; ++i) {
    const int aa = kCollation[static_cast<unsigned char>(a[i])].accent;
    const int ab = kCollation[static_cast<unsigned char>(b[i])].accent;
    if (aa != ab) return aa < ab ? -1 : 1;
  }
  return 0;
}

std::int64_t TimeSeconds(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return -1;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  std::int64_t seconds = 0;
  int parts = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t colon = std::min(text.find(':', at), text.size());
    const std::string_view part = text.substr(at, colon - at);
    // Minutes and seconds after the first part are two digits each, below 60.
    if (part.empty() || part.size() > 9 || (parts > 0 && part.size() != 2)) return -1;
    std::int64_t value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return -1;
      value = value * 10 + (c - '0');
    }
    if (parts > 0 && value >= 60) return -1;
    seconds = seconds * 60 + value;
    ++parts;
    at = colon + 1;
  }
  return parts == 2 || parts == 3 ? seconds : -1;
}

void AppendTimeKey(std::string& key, std::string_view text) {
  AppendInt64Key(key, TimeSeconds(text));
  AppendTextKey(key, text);
}

}  // namespace trovane
