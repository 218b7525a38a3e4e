/*
 * Reads the report destination the user typed as a printer, a serial port or a file, and tells
 * whether the text names a device anywhere. Both walk one table of four device names, compared
 * with only a to z upper-cased.
 */
#include "reports/destination_reading.h"

#include <array>

#include "blank_text.h"

namespace trovane {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Exact after upper-casing a to z only: the other letters of code page 437 never make up a
// device name.
bool SameName(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Upper(text[i]) != name[i]) return false;
  }
  return true;
}

struct Device {
  std::string_view name;
  Destination destination;
};

constexpr std::array<Device, 4> kDevices{{
    {"PRN", {Destination::Kind::kPrinter, {}, "PRN"}},
    {"LPT1", {Destination::Kind::kPrinter, {}, "LPT1"}},
    {"COM1", {Destination::Kind::kSerial, "/dev/ttyS0", "COM1"}},
    {"COM2", {Destination::Kind::kSerial, "/dev/ttyS1", "COM2"}},
}};

}  // namespace

Destination ReadDestination(std::string_view answer) {
  std::string_view name = TrimBlanks(answer);
  // A blank answer, like any unmatched one, gives the default: a file, with empty device and name.
  if (name.empty()) return {};
  // Only one colon is dropped: "prn::" stays a file name.
  if (name.back() == ':') name.remove_suffix(1);
  for (const Device& device : kDevices) {
    if (SameName(name, device.name)) return device.destination;
  }
  return {};
}

bool IsDeviceDestination(std::string_view answer) {
  for (const Device& device : kDevices) {
    const std::string_view name = device.name;
    // Every offset is tried, so "myprn.txt" matches PRN at offset 2.
    for (std::size_t at = 0; at + name.size() <= answer.size(); ++at) {
      if (SameName(answer.substr(at, name.size()), name)) return true;
    }
  }
  return false;
}

}  // namespace trovane
