// Lays out arbitrary templates with arbitrary values. The input's first line is the template;
// each further line is one value: a number when it starts with '=' (the rest in decimal, held
// to the 32-bit range, so the extremes are easy to reach), a text otherwise.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "reports/print_template.h"

namespace trovane {
namespace {

// More than the values a report passes, so that surplus values are tried too.
constexpr std::size_t kMaxValues = 8;

TemplateValue ParseValue(std::string_view line) {
  if (line.empty() || line.front() != '=') return line;
  long long number = 0;
  std::from_chars(line.data() + 1, line.data() + line.size(), number);
  return static_cast<std::int32_t>(std::clamp<long long>(
      number, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Every character of a template but the backslashes and blanks of text fields is a literal
// and, as long as no number moves the line, stays where the template has it.
void CheckLiteralsInPlace(std::string_view tmpl, std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (tmpl[i] != '\\' && tmpl[i] != ' ') {
      FuzzCheck(line[i] == tmpl[i], "a literal stays where the template has it");
    }
  }
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view tmpl = input.substr(0, input.find('\n'));
  input.remove_prefix(std::min(input.size(), tmpl.size() + 1));
  std::vector<TemplateValue> values;
  while (!input.empty() && values.size() < kMaxValues) {
    const std::string_view line = input.substr(0, input.find('\n'));
    values.push_back(ParseValue(line));
    input.remove_prefix(std::min(input.size(), line.size() + 1));
  }

  // One more value only ever adds to the end of the line.
  std::string shorter = LayOutTemplate(tmpl, {});
  for (std::size_t count = 1; count <= values.size(); ++count) {
    std::string line = LayOutTemplate(tmpl, std::span(values).first(count));
    FuzzCheck(line.starts_with(shorter), "a further value only lengthens the line");
    shorter = std::move(line);
  }
  const std::string& line = shorter;

  if (tmpl.find('#') != std::string_view::npos) return 0;
  // Without numeric fields nothing can widen the line.
  FuzzCheck(line.size() <= tmpl.size(), "a line of text fields is no longer than its template");
  CheckLiteralsInPlace(tmpl, line);
  if (tmpl.find('\\') == std::string_view::npos) {
    FuzzCheck(line == tmpl, "a template of literals only is its own line");
  }

  // Every text field filled (each is at least two wide, so this is enough values): the line is
  // exactly as long as its template.
  std::vector<TemplateValue> texts(tmpl.size() / 2 + 1, std::string_view());
  for (std::size_t i = 0; i < texts.size() && !values.empty(); ++i) {
    texts[i] = values[i % values.size()];
  }
  const std::string full = LayOutTemplate(tmpl, texts);
  FuzzCheck(full.size() == tmpl.size(), "a full line of text fields is as long as its template");
  CheckLiteralsInPlace(tmpl, full);
  return 0;
}
