#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Code page 437 is the character set of every text the program stores, compares, shows and
// prints: one byte per character. These conversions are where it meets Unicode (the screen,
// the catalogue file's readable text columns) and the locale's encoding (file names, paths).
namespace trovane {

// The glyph of a byte: bytes 1-31 and 127 are the PC's pictures (☺ ☻ ♥ … ⌂), so no byte ever
// becomes a control code. Byte 0 is U+2400 (␀), which code page 437 otherwise lacks, so that
// every byte maps to a distinct visible character and converts back.
char32_t Cp437ToUnicode(unsigned char byte);

// The byte whose glyph is `code_point`; U+0000 also gives 0. None for anything else.
std::optional<unsigned char> UnicodeToCp437(char32_t code_point);

// Appends one Unicode character to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

// The length of the valid UTF-8 sequence at the start of `text` (not empty), 0 when it starts
// with none: a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or cut
// short. A byte below 0x80 is a sequence of 1.
std::size_t Utf8SequenceLength(std::string_view text);

// Every byte as its glyph, in UTF-8.
std::string Cp437ToUtf8(std::string_view text);

// UTF-8 back to bytes; a character with no code page 437 form, or a malformed sequence,
// becomes '?'.
std::string Utf8ToCp437(std::string_view text);

// The same into `out`, stopping when it is full; the number of bytes written. For reading
// fixed-width fields without building a string for each.
std::size_t Utf8ToCp437(std::string_view text, std::span<char> out);

// Bytes in the locale's encoding (LC_CTYPE, as set by setlocale) to code page 437, '?' for a
// character with no code page 437 form or a byte the locale cannot read.
std::string LocaleToCp437(std::string_view text);

// Code page 437 to the locale's encoding, '?' for a character the locale cannot write.
std::string Cp437ToLocale(std::string_view text);

}  // namespace trovane
