/*
 * Checks how a report's destination answer is read. ReadDestination trims blanks and matches a
 * device name in any a-to-z case, with at most one colon right after it. It maps PRN and LPT1 to a
 * printer and COM1 and COM2 to serial devices; anything else is a file with no device.
 * IsDeviceDestination instead looks for a device name anywhere in the text.
 */
#include "reports/destination_reading.h"

#include <string>

#include <gtest/gtest.h>

namespace trovane {
namespace {

using Kind = Destination::Kind;

TEST(DestinationReading, DeviceNamesInAnyCaseWithBlanksAndOneColonElseAFile) {
  const struct {
    std::string answer;
    Kind kind;
    std::string device;
  } cases[] = {
      {"PRN", Kind::kPrinter, ""},
      {"prn", Kind::kPrinter, ""},
      {" prn: ", Kind::kPrinter, ""},
      {"Lpt1:", Kind::kPrinter, ""},
      {"COM1", Kind::kSerial, "/dev/ttyS0"},
      {"  com2:  ", Kind::kSerial, "/dev/ttyS1"},
      {"com1 :", Kind::kFile, ""},  // the colon must follow the name
      {"PRN::", Kind::kFile, ""},   // one colon only
      {":PRN", Kind::kFile, ""},
      {"PRN.TXT", Kind::kFile, ""},  // paged as a printer, but written as a file
      {"LPT2", Kind::kFile, ""},
      {"COM3", Kind::kFile, ""},
      {"AUX", Kind::kFile, ""},
      {"\tPRN", Kind::kFile, ""},   // only blanks are trimmed
      {"P\x90N", Kind::kFile, ""},  // no upper-casing beyond a to z
      {"/tmp/prn", Kind::kFile, ""},
      {"", Kind::kFile, ""},
      {"   ", Kind::kFile, ""},
      {":", Kind::kFile, ""},
  };
  for (const auto& c : cases) {
    // COM1 maps to /dev/ttyS0 and COM2 to /dev/ttyS1; printers and files leave the device empty.
    const Destination destination = ReadDestination(c.answer);
    EXPECT_EQ(destination.kind, c.kind) << '"' << c.answer << '"';
    EXPECT_EQ(destination.device, c.device) << '"' << c.answer << '"';
  }
}

TEST(DeviceTest, LooksForADeviceNameAnywhereInTheText) {
  const struct {
    const char* answer;
    bool device;
  } cases[] = {
      {"prn", true},         {"PRNLIST.TXT", true}, {"lpt1", true},  {"LPT2", false},
      {"LPT3", false},       {"AUX", false},        {"com1:", true}, {"/tmp/com2/out.txt", true},
      {"report.txt", false}, {"", false},           {"xPrNx", true}, {"PR", false},
  };
  // LPT2, LPT3 and AUX count as no device here, while a path that merely contains com2 counts as
  // one.
  for (const auto& c : cases)
    EXPECT_EQ(IsDeviceDestination(c.answer), c.device) << c.answer;
}

}  // namespace
}  // namespace trovane
