#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct XXH3_state_s;

// The hash that tells two files with the same bytes apart from all others, whatever their names:
// XXH3 with 128 bits, fast enough to read every file of a collection at disk speed, and wide
// enough that two different files of one collection never share a value.
namespace trovane {

struct ContentHash {
  // The canonical form: big-endian, the high 64 bits first, as xxhsum prints it. Stored this
  // way, the bytes sort and compare as the printed digits do.
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const ContentHash&, const ContentHash&) = default;
};

// The hash of bytes that arrive in pieces: the same value for the same bytes however they are
// cut.
class ContentHasher {
 public:
  ContentHasher();
  ~ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;

  void Add(std::span<const std::byte> bytes);
  ContentHash Finish() const;  // the hash of everything added so far

 private:
  struct FreeState {
    void operator()(XXH3_state_s* state) const;
  };
  std::unique_ptr<XXH3_state_s, FreeState> state_;
};

ContentHash HashBytes(std::span<const std::byte> bytes);

// The hash of the whole file open on `fd`, read from its first byte in chunks, whatever the
// descriptor's position (which is left as it was). A read error throws
// Error(ErrorKind::kFile, ...) naming `path`.
ContentHash HashFile(int fd, const std::string& path);

// The same for the file at `path`; a file that cannot be opened throws as a read error does.
ContentHash HashFile(const std::string& path);

// All 32 hexadecimal digits, lower case.
std::string HashHex(const ContentHash& hash);

// The first 16 digits: enough to tell files apart on screen, short enough for a column.
std::string HashDisplayText(const ContentHash& hash);

}  // namespace trovane
