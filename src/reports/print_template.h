#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace trovane {

// One value for one field of a print template: a text for a text field, a number for a numeric
// field. A text is only looked at while the line is laid out, so a view is enough.
using TemplateValue = std::variant<std::string_view, std::int32_t>;

// Lays out one report line from a print template, read left to right:
// - a text field is a backslash, zero or more blanks and a backslash; its width counts both
//   backslashes ("\\" is 2 wide). The value is cut to the width or filled up with blanks.
// - a numeric field is a '#' followed by further '#' and ',' characters, one position each. The
//   number is written right-aligned, "0" for zero, '-' in front of a negative one, and with ','
//   between groups of three digits when the field holds a ','. A number too long for the field
//   is written whole after a '%', so the rest of the line moves right.
// - anything else is a literal, a backslash with no second one after it (past blanks) included.
// Each value goes to the next field. After the last value the literals up to the next field or
// the end are written, so fewer values than fields end the line before the first unfilled field.
// Values beyond the last field are ignored, and a value of the wrong kind fills its field with
// blanks, so a template and its values that disagree still give a line of the template's shape.
// The line end is the caller's.
std::string LayOutTemplate(std::string_view tmpl, std::span<const TemplateValue> values);
// The same into `line`, which is emptied first: a report lays out a line for each of a million
// records, and keeps one buffer for all of them.
void LayOutTemplate(std::string& line, std::string_view tmpl,
                    std::span<const TemplateValue> values);

}  // namespace trovane
