#include "error_report.h"

#include <cstdio>

namespace trovane {

std::string FormatErrorReport(std::string_view text, std::uintptr_t address) {
  char where[64];
  // The module name is padded to eight characters, as the DOS run-time wrote it.
  std::snprintf(where, sizeof where, " in module %-8s at address %04X:%04X", "TROVANE",
                static_cast<unsigned>((address >> 16) & 0xFFFF),
                static_cast<unsigned>(address & 0xFFFF));
  std::string report(text);
  report += where;
  report += "\nPress any key to return to system\n";
  return report;
}

}  // namespace trovane
