#include "reports/report_encoding.h"

#include <cstdint>
#include <cstring>

#include "cp437.h"

namespace trovane {
namespace {

bool IsPlainAscii(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F;
}

// Where the first byte that is not plain ASCII stands, at or after `from`; eight bytes at a
// time, since nearly every line of a report is plain ASCII from end to end.
std::size_t FirstNotPlain(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // A high bit marks a byte below 0x20 (it borrows), one of 0x7F (it carries) and one above.
    const std::uint64_t below = (word - 0x20 * kOnes) & ~word;
    const std::uint64_t above = word + kOnes;
    if (((below | above | word) & kHighs) != 0) break;
  }
  while (i < text.size() && IsPlainAscii(static_cast<unsigned char>(text[i])))
    ++i;
  return i;
}

}  // namespace

ReportEncoding ReportEncoding::ForDevice() {
  ReportEncoding encoding;
  for (int b = 0; b < 256; ++b) {
    const bool control = b < 0x20 || b == 0x7F;
    encoding.bytes_[b] = std::string(1, control ? '?' : static_cast<char>(b));
  }
  return encoding;
}

ReportEncoding ReportEncoding::ForFile() {
  ReportEncoding encoding;
  for (int b = 0; b < 256; ++b) {
    // The screen shows a zero byte as a blank; Cp437ToLocale would give it the picture ␀ that
    // keeps it apart from a blank in the catalogue file.
    const char byte = b == 0 ? ' ' : static_cast<char>(b);
    encoding.bytes_[b] = Cp437ToLocale(std::string_view(&byte, 1));
  }
  return encoding;
}

void ReportEncoding::Append(std::string& out, std::string_view text) const {
  std::size_t plain = 0;  // start of the run of plain ASCII not yet copied
  for (std::size_t i = FirstNotPlain(text, 0); i < text.size(); i = FirstNotPlain(text, i + 1)) {
    out.append(text, plain, i - plain);
    out += bytes_[static_cast<unsigned char>(text[i])];
    plain = i + 1;
  }
  out.append(text, plain, text.size() - plain);
}

}  // namespace trovane
