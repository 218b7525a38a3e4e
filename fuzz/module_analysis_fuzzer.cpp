// Reads arbitrary bytes as a module file through the module library, as every import worker
// does with every file it is given. Whatever the bytes, the facts must fit the catalogue's
// fields, and the call must return (libFuzzer's per-input timeout and memory limit catch a
// file that hangs the library or makes it allocate without end). The seeds are modules of
// every format the tests write, made by module_analysis_seeds.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "import/module_analysis.h"

namespace trovane {
namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// "m:ss" or "h:mm:ss", or nothing.
bool IsPlayTime(std::string_view text) {
  if (text.empty()) return true;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || !AllDigits(text.substr(0, colon))) return false;
  std::string_view rest = text.substr(colon + 1);
  if (rest.size() == 5 && rest[2] == ':') {
    if (!AllDigits(rest.substr(0, 2)) || rest[0] > '5') return false;
    rest = rest.substr(3);
  }
  return rest.size() == 2 && AllDigits(rest) && rest[0] <= '5';
}

void CheckFacts(std::string_view input, const ModuleFacts& facts) {
  if (!facts.opened) {
    FuzzCheck(facts.format.empty() && facts.patterns.empty() && facts.instruments.empty() &&
                  facts.play_time.empty(),
              "a file that did not open has no facts");
    // A damaged module of a known format keeps its title field's text, as any title.
    FuzzCheck(facts.recognised || facts.title.empty(), "only a known format gives a title");
    FuzzCheck(facts.title.size() <= 19 && facts.title.find('\0') == std::string::npos,
              "a damaged module's title is a title");
    return;
  }
  FuzzCheck(!facts.format.empty(), "an opened module has a format");
  FuzzCheck(facts.title.size() <= 19, "a title has at most 19 bytes");
  FuzzCheck(facts.title.find('\0') == std::string::npos, "a title holds no NUL");
  FuzzCheck(AllDigits(facts.patterns) && facts.patterns.size() <= 3,
            "the pattern count fits three digits");
  FuzzCheck(AllDigits(facts.instruments) && facts.instruments.size() <= 5,
            "the instrument count fits five digits");
  FuzzCheck(IsPlayTime(facts.play_time), "the play time reads m:ss or h:mm:ss");
  FuzzCheck(facts.play_time.size() <= 10, "the play time fits its field");
  if (facts.format == "mod" || facts.format == "stk") {
    FuzzCheck(input.substr(0, facts.title.size()) == facts.title,
              "a ProTracker title is the start of the file");
    if (facts.title.size() < 19) {
      FuzzCheck(facts.title.size() < input.size() && input[facts.title.size()] == '\0',
                "a short ProTracker title ends at the first NUL");
    }
  }
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckFacts(input, AnalyseModule(std::as_bytes(std::span(data, size))));
  return 0;
}
