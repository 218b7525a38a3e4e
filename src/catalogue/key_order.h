#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The key order of the catalogue's indexes, as memcmp-ordered sort keys.
//
// A text compares first by the rank of each character (case never counts), and only when the
// ranks are equal throughout by the accents, letter by letter. Blanks at its end carry no
// meaning and only its first kMaxKeyCharacters characters count. CompareText (table.h) is the
// same order without building keys; the two must agree for every pair of texts.
namespace trovane {

// Characters of a text that take part in comparisons; the rest is ignored.
inline constexpr std::size_t kMaxKeyCharacters = 255;

// Ends the ranks and the accents of a text in a sort key; lower than every rank and accent, so
// a text that is the beginning of another sorts first.
inline constexpr std::uint8_t kKeyTerminator = 0;

// The Latin-1 character that a code page 437 byte stands for; characters that Latin-1 lacks
// map to the closest one.
unsigned char Cp437ToLatin1(unsigned char byte);

// The part of `text` that comparisons look at: its first kMaxKeyCharacters characters, without
// the blanks at their end.
std::string_view SignificantText(std::string_view text);

// Appends the sort key of one text column: its ranks, a terminator, its accents, a terminator.
// Accents that are kNoAccent at the end are left out: they can only meet the same number of
// accents (equal ranks mean equal lengths), and there kNoAccent still sorts above the
// terminator, so leaving them out keeps the order and spares a byte for almost every text.
void AppendTextKey(std::string& key, std::string_view text);

// Appends the sort key of a text that tells a length of time, "m:ss" or "h:mm:ss" (blanks
// around it allowed): its seconds, then the text's own key. A text that is no such time (an
// empty one, a typed "?") sorts before every time, in text order.
void AppendTimeKey(std::string& key, std::string_view text);
// The seconds `text` tells as AppendTimeKey reads it; -1 for a text that is no time.
std::int64_t TimeSeconds(std::string_view text);

// Appends an integer column's sort key: big-endian with the sign bit flipped, so that memcmp
// orders by value.
void AppendInt32Key(std::string& key, std::int32_t value);
void AppendInt16Key(std::string& key, std::int16_t value);
void AppendInt64Key(std::string& key, std::int64_t value);
std::int64_t ReadInt64Key(std::string_view eight_bytes);

}  // namespace trovane
