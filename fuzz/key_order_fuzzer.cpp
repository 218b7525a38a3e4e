// Compares arbitrary code page 437 texts both ways the catalogue does: CompareText, and the
// memcmp order of the sort keys that the indexes store. The input is split into three texts,
// each of the first two ending at a backslash that is followed by anything but a second one
// ("\\" stands for one backslash), the third taking the rest.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "catalogue/key_order.h"
#include "catalogue/table.h"
#include "fuzz_check.h"

namespace trovane {
namespace {

int Sign(int n) {
  return (n > 0) - (n < 0);
}

// The order SQLite gives BLOBs: bytes as unsigned, then the shorter first.
int CompareKeys(const std::string& a, const std::string& b) {
  const int bytes = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (bytes != 0) return Sign(bytes);
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string TextKey(std::string_view text) {
  std::string key;
  AppendTextKey(key, text);
  return key;
}

std::string AsciiUpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  FuzzedDataProvider provider(data, size);
  const std::array<std::string, 3> texts = {provider.ConsumeRandomLengthString(),
                                            provider.ConsumeRandomLengthString(),
                                            provider.ConsumeRemainingBytesAsString()};
  std::array<std::string, 3> keys;
  std::array<std::array<int, 3>, 3> order{};  // order[i][j]: the sign of CompareText(i, j)
  for (std::size_t i = 0; i < 3; ++i)
    keys[i] = TextKey(texts[i]);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      order[i][j] = Sign(CompareText(texts[i], texts[j]));
      FuzzCheck(order[i][j] == CompareKeys(keys[i], keys[j]),
                "the sort keys are in the order CompareText gives");
    }
  }

  for (std::size_t i = 0; i < 3; ++i) {
    FuzzCheck(order[i][i] == 0, "a text equals itself");
    for (std::size_t j = 0; j < 3; ++j) {
      FuzzCheck(order[i][j] == -order[j][i], "swapping two texts turns their order round");
      for (std::size_t k = 0; k < 3; ++k) {
        if (order[i][j] <= 0 && order[j][k] <= 0) {
          const bool before = order[i][j] < 0 || order[j][k] < 0;
          FuzzCheck(before ? order[i][k] < 0 : order[i][k] == 0, "the order is transitive");
        }
      }
    }
  }

  // Neither blanks at the end nor the case of a letter count, in either form.
  const std::string padded = texts[0] + "   ";
  FuzzCheck(CompareText(texts[0], padded) == 0, "trailing blanks do not count");
  FuzzCheck(CompareKeys(keys[0], TextKey(padded)) == 0, "trailing blanks do not reach the key");
  const std::string upper = AsciiUpperCase(texts[0]);
  FuzzCheck(CompareText(texts[0], upper) == 0, "case does not count");
  FuzzCheck(CompareKeys(keys[0], TextKey(upper)) == 0, "case does not reach the key");

  // An index on two columns compares the second only when the first are equal, so the first
  // column's key must never run into the second's.
  const std::string first_pair = keys[0] + keys[1];
  const std::string second_pair = keys[1] + keys[2];
  const int expected = order[0][1] != 0 ? order[0][1] : order[1][2];
  FuzzCheck(CompareKeys(first_pair, second_pair) == expected,
            "a key of two columns orders by the first, then the second");
  return 0;
}
