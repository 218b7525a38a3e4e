// Reads arbitrary bytes as an archive, as the import does with every archive it meets: every
// member's header, and the data of each, within bounds made small here so that a run tries
// many inputs. Whatever the bytes, reading must end (libFuzzer's timeout catches a loop), never
// expand past its bounds, and never give a member key that could place a file outside a
// directory. The seeds are small archives of every kind the tests write, made by
// archive_reading_seeds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "import/archive_names.h"
#include "import/archive_reader.h"

namespace trovane {
namespace {

bool KeyStaysInside(const std::string& key) {
  if (!key.empty() && key.front() == '/') return false;
  for (std::size_t start = 0;;) {
    const std::size_t slash = key.find('/', start);
    if (key.substr(start, slash == std::string::npos ? std::string::npos : slash - start) == "..") {
      return false;
    }
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  constexpr ArchiveLimits kLimits{.max_member_bytes = std::size_t{1} << 20,
                                  .max_total_bytes = std::uint64_t{8} << 20};
  ArchiveReader reader(std::as_bytes(std::span(data, size)), kLimits);
  ArchiveEntry entry;
  std::vector<std::byte> bytes;
  std::uint64_t expanded = 0;
  for (int members = 0; members < 10'000; ++members) {
    const ArchiveReader::Next next = reader.NextEntry(entry);
    if (next != ArchiveReader::Next::kEntry) {
      FuzzCheck(reader.NextEntry(entry) == ArchiveReader::Next::kEnd, "an end stays an end");
      break;
    }
    const std::string key = MemberKey(entry.path);
    FuzzCheck(KeyStaysInside(key), "a member key never leaves its directory");
    IsArchiveName(key);
    if (!entry.regular || entry.encrypted) continue;
    ContentHash hash;
    std::uint64_t member_size = 0;
    const ArchiveReader::Data read = reader.ReadEntry(bytes, hash, member_size);
    FuzzCheck(bytes.size() <= kLimits.max_member_bytes, "a member is kept within its bound");
    if (read == ArchiveReader::Data::kWhole) {
      FuzzCheck(bytes.size() == member_size, "a whole member is all there");
    }
    expanded += member_size;
    FuzzCheck(expanded <= kLimits.max_total_bytes, "an archive expands within its bound");
    if (read == ArchiveReader::Data::kOverBudget) {
      FuzzCheck(reader.NextEntry(entry) == ArchiveReader::Next::kEnd, "a spent archive ends");
      break;
    }
  }
  return 0;
}
