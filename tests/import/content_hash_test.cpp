/*
 * Checks the content hash against fixed known answers, and checks that every way of feeding it
 * bytes gives the same value: HashBytes on a whole buffer, a ContentHasher fed piece by piece and
 * then finished, and HashFile on a path or on an open descriptor. HashDisplayText gives the first
 * sixteen of the hex digits that HashHex gives. HashFile on a descriptor must read from offset
 * zero and leave the descriptor's position where it found it. A file that cannot be read raises an
 * Error of kind kFile that carries its path.
 */
#include "import/content_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "errors.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

// Views the characters as bytes without copying, so the view is only good while the text lives;
// every caller here passes a string literal.
std::span<const std::byte> Bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// Bytes with no period a chunked reader could line up with: (i² + 7i) mod 251.
std::vector<std::byte> Sequence(std::size_t size) {
  std::vector<std::byte> bytes(size);
  // i is 64-bit because i * i outgrows 32 bits: near the largest index, about 3.1 million, the
  // square is close to 10^13. For example, i = 1 gives byte 8 and i = 2 gives 18.
  for (std::uint64_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::byte>((i * i + 7 * i) % 251);
  return bytes;
}

void WriteFile(const std::string& path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The values xxHash's own command prints for the same bytes (xxhsum -H2): the empty input's is
// also the one xxHash publishes for XXH3-128.
constexpr std::string_view kEmpty = "99aa06d3014798d86001c324468d497f";
constexpr std::string_view kAbc = "06b05ab6733a618578af5f94892f3950";
constexpr std::size_t kSequenceSize = 3 * 1024 * 1024 + 17;  // three chunks and a bit
constexpr std::string_view kSequence = "37df408d65d339e56e9f7d70285e43fe";

TEST(ContentHashTest, KnownAnswers) {
  EXPECT_EQ(HashHex(HashBytes({})), kEmpty);
  EXPECT_EQ(HashHex(HashBytes(Bytes("abc"))), kAbc);
  EXPECT_EQ(HashHex(HashBytes(Sequence(kSequenceSize))), kSequence);
}

TEST(ContentHashTest, TheDisplayTextIsTheFirstSixteenDigits) {
  EXPECT_EQ(HashDisplayText(HashBytes({})), kEmpty.substr(0, 16));
  EXPECT_EQ(HashDisplayText(HashBytes(Bytes("abc"))), "06b05ab6733a6185");
}

TEST(ContentHashTest, PiecesHashAsTheWhole) {
  const std::vector<std::byte> bytes = Sequence(5000);
  const std::span<const std::byte> all(bytes);
  // Piece sizes run from single bytes to the whole buffer, and the last piece is whatever remains:
  // 5000 bytes in pieces of 1023 are four full pieces and one of 908, and in pieces of 4999 they
  // are one piece and a single byte.
  for (const std::size_t piece : {1u, 7u, 64u, 240u, 1023u, 4999u, 5000u}) {
    SCOPED_TRACE(piece);
    ContentHasher hasher;
    for (std::size_t at = 0; at < all.size(); at += piece)
      hasher.Add(all.subspan(at, std::min(piece, all.size() - at)));
    EXPECT_EQ(hasher.Finish(), HashBytes(all));
  }
  EXPECT_EQ(ContentHasher().Finish(), HashBytes({}));
}

TEST(ContentHashTest, AFileHashesAsItsBytes) {
  const TempDir dir;
  const struct {
    const char* name;
    std::size_t size;
  } files[] = {{"empty", 0}, {"small", 100}, {"chunk", 1u << 20}, {"sequence", kSequenceSize}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::vector<std::byte> bytes = Sequence(f.size);
    const std::string path = dir.File(f.name);
    WriteFile(path, bytes);
    EXPECT_EQ(HashFile(path), HashBytes(bytes));
  }
  EXPECT_EQ(HashHex(HashFile(dir.File("sequence"))), kSequence);
}

// The import may already have read part of the file through the same descriptor.
TEST(ContentHashTest, HashingADescriptorReadsFromTheStartAndKeepsItsPosition) {
  const TempDir dir;
  const std::string path = dir.File("abc");
  WriteFile(path, Bytes("abc"));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The position is left at byte 2 of 3, so the hash can match all of "abc" only if the read
  // starts again at offset zero.
  ASSERT_EQ(lseek(fd, 2, SEEK_SET), 2);
  EXPECT_EQ(HashHex(HashFile(fd, path)), kAbc);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 2);
  close(fd);
}

TEST(ContentHashTest, AFileThatCannotBeReadThrowsWithItsPath) {
  const TempDir dir;
  const std::string missing = dir.File("missing.mod");
  try {
    HashFile(missing);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kFile);
    EXPECT_STREQ(e.what(), "File not found");
    EXPECT_EQ(e.path(), missing);
  }
  try {
    // Opening a directory read-only succeeds but reading it fails, so this case exercises the read
    // error rather than the open error.
    HashFile(dir.path().string());  // a directory opens but does not read
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kFile);
    EXPECT_EQ(e.path(), dir.path().string());
  }
}

}  // namespace
}  // namespace trovane
