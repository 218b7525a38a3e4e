#pragma once

#include <array>
#include <string>
#include <string_view>

namespace trovane {

// How a report's characters (code page 437 bytes) become the bytes its destination receives.
// The data in a report is whatever the catalogue holds, titles read from module files included,
// so no byte of it may reach a terminal or a printer as a control code. The report's own line
// ends and form feeds are not data and are written as they are, outside this.
class ReportEncoding {
 public:
  // For a printer or a serial port: code page 437 as it stands, which is what such a device
  // prints, but a byte below 32 and 127 become '?', so no title can send it a command.
  static ReportEncoding ForDevice();
  // For a file: each character as its glyph in the locale's encoding (LC_CTYPE as it is now),
  // as the screen shows it: bytes 1 to 31 and 127 as their pictures (☺ ☻ ♥ … ⌂), 0 as a blank,
  // '?' for a glyph the locale cannot write. So `cat` shows the text right on the terminal.
  static ReportEncoding ForFile();

  // Appends `text` to `out`. Plain ASCII is copied as it stands, so the common case costs a
  // scan and a copy.
  void Append(std::string& out, std::string_view text) const;

 private:
  ReportEncoding() = default;
  std::array<std::string, 256> bytes_;  // what each byte becomes
};

}  // namespace trovane
