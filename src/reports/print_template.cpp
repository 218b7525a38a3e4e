/*
 * Lays out report lines from print templates by finding fields one after another in the template
 * and writing each value in place of its field, with the literal text between fields copied as it
 * stands. The template position and the line grow separately, so a number widened by '%' never
 * shifts where the next field is looked for.
 */
#include "reports/print_template.h"

#include <charconv>
#include <cstddef>
#include <optional>

#include "record_form/number_text.h"

namespace trovane {
namespace {

struct Field {
  std::size_t start = 0;
  std::size_t width = 0;
  bool numeric = false;
  bool commas = false;
};

std::optional<Field> NextField(std::string_view tmpl, std::size_t from) {
  for (std::size_t i = from; i < tmpl.size(); ++i) {
    if (tmpl[i] == '\\') {
      std::size_t end = i + 1;
      while (end < tmpl.size() && tmpl[end] == ' ')
        ++end;
      // Without a closing backslash the scan goes on from the next character, so a lone backslash
      // stays a literal.
      if (end < tmpl.size() && tmpl[end] == '\\') return Field{i, end - i + 1, false, false};
    } else if (tmpl[i] == '#') {
      Field field{i, 1, true, false};
      // A ',' anywhere after the first '#' widens the field by one and asks for grouped digits:
      // "#########," is 10 wide with commas.
      for (std::size_t end = i + 1; end < tmpl.size() && (tmpl[end] == '#' || tmpl[end] == ',');
           ++end) {
        field.commas = field.commas || tmpl[end] == ',';
        ++field.width;
      }
      return field;
    }
  }
  return std::nullopt;
}

std::string_view NumberText(std::int32_t number, bool commas,
                            std::span<char, kMaxNumberText> buffer) {
  if (commas) return GroupedDigits(number, buffer);
  const char* const end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number).ptr;
  return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

void WriteField(const Field& field, const TemplateValue& value, std::string& line) {
  if (!field.numeric && std::holds_alternative<std::string_view>(value)) {
    const std::string_view text = std::get<std::string_view>(value).substr(0, field.width);
    line.append(text);
    line.append(field.width - text.size(), ' ');
  } else if (field.numeric && std::holds_alternative<std::int32_t>(value)) {
    char digits[kMaxNumberText];
    const std::string_view text =
        NumberText(std::get<std::int32_t>(value), field.commas, digits);
    // For example, 12345 in a "###" field becomes "%12345", three characters wider than the field.
    if (text.size() > field.width) {
      line.push_back('%');
    } else {
      line.append(field.width - text.size(), ' ');
    }
    line.append(text);
  } else {
    line.append(field.width, ' ');
  }
}

}  // namespace

std::string LayOutTemplate(std::string_view tmpl, std::span<const TemplateValue> values) {
  std::string line;
  line.reserve(tmpl.size() + 16);
  LayOutTemplate(line, tmpl, values);
  return line;
}

void LayOutTemplate(std::string& line, std::string_view tmpl,
                    std::span<const TemplateValue> values) {
  line.clear();
  std::size_t position = 0;
  for (const TemplateValue& value : values) {
    const std::optional<Field> field = NextField(tmpl, position);
    if (!field) break;
    line.append(tmpl.substr(position, field->start - position));
    WriteField(*field, value, line);
    position = field->start + field->width;
  }
  const std::optional<Field> next = NextField(tmpl, position);
  // Trailing literals stop at the next field, so the markers of an unfilled field never reach the
  // line.
  line.append(tmpl.substr(position, (next ? next->start : tmpl.size()) - position));
}

}  // namespace trovane
