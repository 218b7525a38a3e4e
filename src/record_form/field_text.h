#pragma once

#include <algorithm>
#include <string_view>

namespace trovane {

// The text a report takes from a text field of a record: the field as it stands, except that a
// field of zero bytes alone was never written (the record buffer at start, a record stored from
// it) and is empty, as the form shows it. So a printer never gets a run of '?' for it, and the
// collection report no detail line.
inline std::string_view FieldText(std::string_view field) {
  const bool never_written =
      std::all_of(field.begin(), field.end(), [](char byte) { return byte == '\0'; });
  return never_written ? std::string_view() : field;
}

}  // namespace trovane
