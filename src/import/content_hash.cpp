/*
 * Computes 128-bit XXH3 hashes of byte spans and whole files, and writes them as hexadecimal.
 * ContentHasher holds a streaming XXH3 state: its constructor creates and resets it, and the
 * unique_ptr deleter frees it. HashFile feeds the hasher chunks read from offset zero. Every
 * digest passes through Canonical, so one-shot and streamed hashes share the byte order that
 * HashHex prints.
 */
#include "import/content_hash.h"

#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <new>
#include <vector>

#include "errors.h"
#include "import/file_descriptor.h"

namespace trovane {
namespace {

// Large enough that a read costs little next to hashing it, small enough for every worker to
// hold its own.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// Copies the big-endian canonical digest into ContentHash; the static_assert checks that both are
// 16 bytes wide.
ContentHash Canonical(XXH128_hash_t value) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, value);
  ContentHash hash;
  static_assert(sizeof canonical.digest == sizeof hash.bytes);
  for (std::size_t i = 0; i < hash.bytes.size(); ++i)
    hash.bytes[i] = canonical.digest[i];
  return hash;
}

}  // namespace

void ContentHasher::FreeState::operator()(XXH3_state_s* state) const {
  XXH3_freeState(state);
}

ContentHasher::ContentHasher() : state_(XXH3_createState()) {
  // A failed allocation or reset throws std::bad_alloc, so any hasher that exists holds a ready
  // state.
  if (!state_ || XXH3_128bits_reset(state_.get()) != XXH_OK) throw std::bad_alloc();
}

ContentHasher::~ContentHasher() = default;

void ContentHasher::Add(std::span<const std::byte> bytes) {
  // Only a null state makes the update fail, and the constructor has ruled that out.
  XXH3_128bits_update(state_.get(), bytes.data(), bytes.size());
}

ContentHash ContentHasher::Finish() const {
  return Canonical(XXH3_128bits_digest(state_.get()));
}

ContentHash HashBytes(std::span<const std::byte> bytes) {
  return Canonical(XXH3_128bits(bytes.data(), bytes.size()));
}

ContentHash HashFile(int fd, const std::string& path) {
  ContentHasher hasher;
  std::vector<std::byte> chunk(kChunkBytes);
  off_t offset = 0;
  // pread reads at an explicit offset and never moves the descriptor's position; the loop ends
  // only on a zero-byte read.
  for (;;) {
    const ssize_t got = pread(fd, chunk.data(), chunk.size(), offset);
    if (got < 0) {
      // An interrupted read is retried at the same offset.
      if (errno == EINTR) continue;
      ThrowOsError(ErrorKind::kFile, errno, path);
    }
    if (got == 0) break;
    // Only the bytes read go into the hash, so a short read adds no stale chunk data.
    hasher.Add(std::span(chunk).first(static_cast<std::size_t>(got)));
    offset += got;
  }
  return hasher.Finish();
}

ContentHash HashFile(const std::string& path) {
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) ThrowOsError(ErrorKind::kFile, errno, path);
  return HashFile(file.get(), path);
}

std::string HashHex(const ContentHash& hash) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * hash.bytes.size());
  // Each byte gives two digits, high nibble first: 0x3A gives "3a".
  for (const std::uint8_t byte : hash.bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::string HashDisplayText(const ContentHash& hash) {
  return HashHex(hash).substr(0, 16);
}

}  // namespace trovane
