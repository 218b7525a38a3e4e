#pragma once

#include <string_view>

namespace trovane {

// Where a report goes, read from the destination text the user typed (code page 437).
struct Destination {
  enum class Kind { kPrinter, kSerial, kFile };
  Kind kind = Kind::kFile;
  // The serial port's device file; empty unless kind is kSerial.
  std::string_view device;
  // The printer's or port's name as the program knows it ("PRN", "COM1"); empty for a file.
  std::string_view name;
};

// PRN and LPT1 are the default printer, COM1 and COM2 the first two serial ports, in any
// letter case and with blanks at the ends and one trailing ':' not counting (as DOS read
// "prn: "). Anything else is a file opened under the text as it stands, blanks included, so
// that a file can be named PRN.TXT or " COM1".
Destination ReadDestination(std::string_view answer);

// True when the destination text names a printer or a serial device anywhere in it, so the
// report is paged with form feeds. The text alone decides: PRNLIST.TXT is paged as a printer.
bool IsDeviceDestination(std::string_view answer);

}  // namespace trovane
