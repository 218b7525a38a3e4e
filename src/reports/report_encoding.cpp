#include "reports/report_encoding.h"

#include "cp437.h"

namespace trovane {
namespace {

bool IsPlainAscii(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F;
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
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (IsPlainAscii(byte)) continue;
    out.append(text, plain, i - plain);
    out += bytes_[byte];
    plain = i + 1;
  }
  out.append(text, plain, text.size() - plain);
}

}  // namespace trovane
