// Reads arbitrary report destinations: which device, if any, the text names, and whether the
// report is paged as for a device. The answers must not depend on letter case, and the reading
// of a device name must agree with the paging test, which looks for those names anywhere.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "reports/destination_reading.h"

namespace trovane {
namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool Same(const Destination& a, const Destination& b) {
  return a.kind == b.kind && a.device == b.device;
}

// What a device answer must be: one of the four names once blanks at the ends and one trailing
// ':' are gone.
bool IsDeviceName(std::string_view answer) {
  std::string name = Upper(answer);
  name.erase(0, name.find_first_not_of(' '));
  name.erase(name.find_last_not_of(' ') + 1);
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name == "PRN" || name == "LPT1" || name == "COM1" || name == "COM2";
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const Destination destination = ReadDestination(answer);
  const bool paged = IsDeviceDestination(answer);

  using Kind = Destination::Kind;
  FuzzCheck((destination.kind != Kind::kFile) == IsDeviceName(answer),
            "a device is named exactly by PRN, LPT1, COM1 or COM2");
  FuzzCheck(destination.kind == Kind::kFile || paged, "a device destination is paged");
  FuzzCheck((destination.kind == Kind::kSerial) ==
                (destination.device == "/dev/ttyS0" || destination.device == "/dev/ttyS1"),
            "a serial port, and only one, has its device file");

  const std::string upper = Upper(answer);
  FuzzCheck(Same(ReadDestination(upper), destination), "letter case does not count");
  FuzzCheck(IsDeviceDestination(upper) == paged, "letter case does not count for paging");
  FuzzCheck(Same(ReadDestination("  " + std::string(answer) + " "), destination),
            "blanks at the ends do not count");
  if (paged) {
    FuzzCheck(IsDeviceDestination("x" + std::string(answer) + "x"),
              "a device name is found anywhere in the text");
  }
  return 0;
}
