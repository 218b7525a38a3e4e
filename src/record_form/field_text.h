#pragma once

#include <algorithm>
#include <string_view>

namespace trovane {

// The text the form and the reports take from a text field of a record: the field as it stands,
// except that a field of zero bytes alone was never written (the record buffer at start, a
// catalogue with no record yet, a record stored from it) and is empty. Shown as its bytes, those
// invisible zeros would travel on into whatever is typed beside them and into every record an
// import makes from the form; a printer would get a run of '?' for them, and the collection
// report a detail line.
inline std::string_view FieldText(std::string_view field) {
  const bool never_written =
      std::all_of(field.begin(), field.end(), [](char byte) { return byte == '\0'; });
  return never_written ? std::string_view() : field;
}

}  // namespace trovane
