/*
 * Checks that CompareText and the byte keys built by AppendTextKey order text identically, so an
 * index over the keys sorts as the comparator does. The case table spells out the collation: case
 * never counts, trailing blanks are ignored, accents decide only between otherwise equal letters,
 * AE and sharp s sort above everything, and only the first 255 characters count. Random pairs
 * drawn from colliding characters cross-check the two beyond the table. The code page's Latin-1
 * mapping and the integer key encodings are checked too.
 */
#include "catalogue/key_order.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/table.h"
#include "cp437.h"

namespace trovane {
namespace {

// Normalizes any comparison result to -1, 0 or 1: for -7 it gives 0-1 = -1.
int Sign(int v) {
  return (v > 0) - (v < 0);
}

// AppendTextKey appends, so the key starts from an empty string.
std::string KeyOf(std::string_view text) {
  std::string key;
  AppendTextKey(key, text);
  return key;
}

// Orders sort keys the way SQLite orders blobs: memcmp, then length.
int CompareKeys(const std::string& a, const std::string& b) {
  // For "AB" against "ABC" the two shared bytes match, and 2-3 then gives -1, so a prefix sorts
  // first.
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return Sign(c);
  return Sign(static_cast<int>(a.size()) - static_cast<int>(b.size()));
}

// Checks the comparator both ways, so it must be antisymmetric, and that the sort keys give the
// same sign.
void ExpectOrder(std::string_view a, std::string_view b, int expected) {
  EXPECT_EQ(Sign(CompareText(a, b)), expected) << '"' << a << "\" vs \"" << b << '"';
  EXPECT_EQ(Sign(CompareText(b, a)), -expected) << '"' << b << "\" vs \"" << a << '"';
  EXPECT_EQ(CompareKeys(KeyOf(a), KeyOf(b)), expected)
      << "sort keys of \"" << a << "\" and \"" << b << '"';
}

struct OrderCase {
  const char* why;
  std::string a;
  std::string b;
  int expected;  // sign of CompareText(a, b)
};

// Code page 437 bytes of the accented letters used below.
constexpr char kEAcute = '\x82', kECapitalAcute = '\x90', kEGrave = '\x8A', kECircumflex = '\x88',
               kEDiaeresis = '\x89', kAAcute = '\xA0', kAGrave = '\x85', kACircumflex = '\x83',
               kADiaeresis = '\x84', kARing = '\x86', kNTilde = '\xA4', kCCedilla = '\x87',
               kUDiaeresis = '\x81', kYDiaeresis = '\x98', kSmallAe = '\x91', kCapitalAe = '\x92',
               kSharpS = '\xE1', kDivision = '\xF6', kInvertedQuestion = '\xA8', kOneHalf = '\xAB',
               kOneQuarter = '\xAC', kCent = '\x9B', kPound = '\x9C';

// A list of chars lets an accented byte be followed by a letter; in a literal like "\x82a" the hex
// escape would swallow the a.
std::string S(std::initializer_list<char> chars) {
  return std::string(chars);
}

const std::vector<OrderCase>& Cases() {
  // The split "\x1F" "A" literal keeps A out of the hex escape, and std::string(1, '\0') is needed
  // because a "\0" literal read as a C string is empty.
  static const std::vector<OrderCase> cases = {
      {"underscore before letters", "SONG_2.MOD", "SONGA.MOD", -1},
      {"digits before letters", "SONG1.MOD", "SONGA.MOD", -1},
      {"digits before letters", "9", "A", -1},
      {"case never counts", "song.mod", "SONG.MOD", 0},
      {"trailing blanks do not count", "SONG.MOD   ", "SONG.MOD", 0},
      {"only blanks is empty", "   ", "", 0},
      {"leading blanks count", " SONG", "SONG", -1},
      {"a beginning sorts first", "SONG", "SONG.MOD", -1},
      {"empty sorts first", "", "\x01", -1},
      {"NUL is a character", std::string(1, '\0'), "", 1},
      {"NUL before control codes", std::string(1, '\0'), "\x01", -1},
      {"control codes before blank",
       "\x1F"
       "A",
       " A", -1},
      {"codes up to 64 by code", "!", "/", -1},
      {"codes up to 64 by code", "/", "0", -1},
      {"codes up to 64 by code", "9", ":", -1},
      {"codes up to 64 by code", "?", "@", -1},
      {"brackets after @", "@", "[", -1},
      {"brackets before letters", "[", "A", -1},
      {"after @ in their own order", "[", "\\", -1},
      {"after @ in their own order", "\\", "]", -1},
      {"after @ in their own order", "]", "^", -1},
      {"after @ in their own order", "^", "_", -1},
      {"after @ in their own order", "_", "`", -1},
      {"after @ in their own order", "`", "{", -1},
      {"after @ in their own order", "{", "|", -1},
      {"after @ in their own order", "|", "}", -1},
      {"after @ in their own order", "}", "~", -1},
      {"after @ in their own order", "~", "\x7F", -1},
      {"127 before the upper half", "\x7F", S({kCent}), -1},
      {"upper half by Latin-1 code", S({kCent}), S({kPound}), -1},
      {"upper half by Latin-1 code", S({kOneQuarter}), S({kOneHalf}), -1},
      {"division after the upper half", S({kInvertedQuestion}), S({kDivision}), -1},
      {"division before letters", S({kDivision}), "A", -1},
      {"accent after its plain letter", "E", S({kEAcute}), -1},
      {"accent before the next letter", S({kEDiaeresis}), "F", -1},
      {"case never counts, accents too", S({kECapitalAcute}), S({kEAcute}), 0},
      {"acute before grave", S({kEAcute}), S({kEGrave}), -1},
      {"grave before circumflex", S({kEGrave}), S({kECircumflex}), -1},
      {"circumflex before diaeresis", S({kECircumflex}), S({kEDiaeresis}), -1},
      {"a: acute, grave", S({kAAcute}), S({kAGrave}), -1},
      {"a: circumflex, diaeresis", S({kACircumflex}), S({kADiaeresis}), -1},
      {"a: diaeresis before ring", S({kADiaeresis}), S({kARing}), -1},
      {"tilde", "n", S({kNTilde}), -1},
      {"tilde is still n", S({kNTilde}), "o", -1},
      {"cedilla", "c", S({kCCedilla}), -1},
      {"u diaeresis between u and v", S({kUDiaeresis}), "v", -1},
      {"y diaeresis between y and z", S({kYDiaeresis}), "z", -1},
      {"accents only between equal ranks", S({kEAcute, 'a'}), "eb", -1},
      {"accents only between equal ranks", "ea", S({kEAcute, 'b'}), -1},
      {"shorter first even when accented", S({kEAcute}), "ea", -1},
      {"accents letter by letter", S({'e', kEAcute}), S({kEAcute, 'e'}), -1},
      {"Z before AE", "Z", S({kCapitalAe}), -1},
      {"AE capital and small", S({kCapitalAe}), S({kSmallAe}), 0},
      {"AE before sharp s", S({kSmallAe}), S({kSharpS}), -1},
      {"words with AE", "ZZZZ", S({kSmallAe, 'A'}), -1},
  };
  return cases;
}

TEST(KeyOrder, CasesAgreeWithSortKeys) {
  for (const OrderCase& c : Cases()) {
    SCOPED_TRACE(c.why);
    ExpectOrder(c.a, c.b, c.expected);
  }
}

// Each byte other than the two AE forms and sharp s must sort below both; those three are skipped
// because the AE forms tie and sharp s sorts above them.
TEST(KeyOrder, AeAndSharpSAboveEveryOtherCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    if (byte == static_cast<unsigned char>(kSmallAe) ||
        byte == static_cast<unsigned char>(kCapitalAe) ||
        byte == static_cast<unsigned char>(kSharpS)) {
      continue;
    }
    SCOPED_TRACE(byte);
    ExpectOrder(text, S({kCapitalAe}), -1);
    ExpectOrder(text, S({kSharpS}), -1);
  }
}

TEST(KeyOrder, OnlyTheFirst255CharactersCount) {
  // 254 letters plus one more make exactly 255 characters, so from the 256th on nothing counts: BX
  // and BY tie, while B and C in 255th place still differ.
  const std::string common(254, 'A');
  ExpectOrder(common + "BX", common + "BY", 0);
  ExpectOrder(common + "B", common + "C", -1);
  ExpectOrder(common + "B" + std::string(10, ' ') + "C", common + "B", 0);
  // The ten letters past the limit are ignored, and b ties B because case never counts.
  ExpectOrder(common + "B" + std::string(10, 'Z'), common + "b", 0);
}

TEST(KeyOrder, UpperHalfMapsToLatin1WhereLatin1HasTheCharacter) {
  // The best-fit table must agree with the code page wherever no fit is needed.
  for (int byte = 0; byte < 256; ++byte) {
    // Below 128 the mapping is the identity; where the glyph's code point is under 0x100, the
    // Latin-1 byte equals it; otherwise the best fit must avoid 0x80 to 0x9F, the C1 controls.
    const char32_t glyph = Cp437ToUnicode(static_cast<unsigned char>(byte));
    const unsigned char latin1 = Cp437ToLatin1(static_cast<unsigned char>(byte));
    if (byte < 128) {
      EXPECT_EQ(latin1, byte);
    } else if (glyph < 0x100) {
      EXPECT_EQ(latin1, glyph) << "byte " << byte;
    } else {
      EXPECT_TRUE(latin1 < 0x80 || latin1 >= 0xA0) << "byte " << byte << " fits a C1 control";
    }
  }
}

TEST(KeyOrder, RandomTextsAgreeWithSortKeys) {
  // Characters chosen to collide: case pairs, accented forms, blanks, ties of rank.
  const std::string alphabet =
      S({'a', 'A', 'e', 'E', kEAcute, kECapitalAcute, kEGrave, ' ', '_', '0', '\0', kSmallAe,
         kCapitalAe, kSharpS, kDivision, '\xE0', kARing, 'z', '['});
  // A fixed seed draws the same 50000 pairs on every run, so a failure repeats.
  std::mt19937 random(1234);
  const auto make = [&] {
    std::string text;
    // Texts of 0 to 5 characters, about a quarter ending in two blanks to exercise the
    // trailing-blank rule.
    const int length = static_cast<int>(random() % 6);
    for (int i = 0; i < length; ++i)
      text += alphabet[random() % alphabet.size()];
    if (random() % 4 == 0) text += "  ";
    return text;
  };
  for (int i = 0; i < 50000; ++i) {
    const std::string a = make();
    const std::string b = make();
    // ASSERT stops at the first disagreement instead of reporting thousands.
    ASSERT_EQ(Sign(CompareText(a, b)), CompareKeys(KeyOf(a), KeyOf(b)))
        << '"' << a << "\" vs \"" << b << '"';
  }
}

TEST(KeyOrder, IntegerKeysOrderByValue) {
  // Ascending values spanning both extremes, the sign change and the step from 255 to 256 where
  // the low byte wraps; each key must sort below the next.
  const std::vector<std::int32_t> values = {INT32_MIN, -70000, -1, 0, 1, 255, 256, INT32_MAX};
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    std::string low, high;
    AppendInt32Key(low, values[i]);
    AppendInt32Key(high, values[i + 1]);
    EXPECT_EQ(CompareKeys(low, high), -1) << values[i];
  }
  std::string low, high;
  // The 16-bit form must also put a negative below a positive.
  AppendInt16Key(low, -2);
  AppendInt16Key(high, 1);
  EXPECT_EQ(CompareKeys(low, high), -1);
  std::string id;
  // The 64-bit key is checked by reading -5 back rather than by its order.
  AppendInt64Key(id, -5);
  EXPECT_EQ(ReadInt64Key(id), -5);
}

}  // namespace
}  // namespace trovane
