// The archive reader's bounds: a member past its bound is hashed whole but kept in part, an
// archive past its bound stops, and a corrupt member is told apart from the archive's end.
#include "import/archive_reader.h"

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "support/archive_writer.h"

namespace trovane {
namespace {

// Bytes that no compressor shrinks, so sizes in the archive are sizes expanded.
std::vector<std::uint8_t> Noise(std::size_t size, unsigned seed) {
  // A fixed seed makes the noise repeatable, so each run builds the same archive and hashes.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes)
    byte = static_cast<std::uint8_t>(random());
  return bytes;
}

std::span<const std::byte> Bytes(const std::vector<std::uint8_t>& bytes) {
  return std::as_bytes(std::span(bytes));
}

// With a bound of 100,000 bytes, the 200,000-byte member reports kTooLarge but still gives its
// full size and a hash of every byte. The reader then moves on to the next member, and its 500
// bytes come back whole.
TEST(ArchiveReader, AMemberPastItsBoundIsHashedWholeAndKeptOnlyInPart) {
  const std::vector<std::uint8_t> big = Noise(200'000, 1);
  const std::vector<std::uint8_t> small = Noise(500, 2);
  const std::vector<std::uint8_t> archive =
      ArchiveBytes(ArchiveKind::kZip, {{"big.mod", big, 0}, {"small.mod", small, 0}});
  // Only max_member_bytes is set here; the reader's other bounds keep their defaults.
  ArchiveReader reader(Bytes(archive), {.max_member_bytes = 100'000});
  ArchiveEntry entry;
  std::vector<std::byte> kept;
  ContentHash hash;
  std::uint64_t size = 0;
  ASSERT_EQ(reader.NextEntry(entry), ArchiveReader::Next::kEntry);
  EXPECT_EQ(entry.path, "big.mod");
  EXPECT_EQ(reader.ReadEntry(kept, hash, size), ArchiveReader::Data::kTooLarge);
  EXPECT_EQ(size, big.size());
  EXPECT_EQ(hash, HashBytes(Bytes(big)));
  EXPECT_LE(kept.size(), 100'000u);
  ASSERT_EQ(reader.NextEntry(entry), ArchiveReader::Next::kEntry);
  EXPECT_EQ(reader.ReadEntry(kept, hash, size), ArchiveReader::Data::kWhole);
  // The comparison needs kept to hold just the small member, so ReadEntry replaces kept's contents
  // rather than adding to them.
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), Bytes(small).begin(), Bytes(small).end()));
  EXPECT_EQ(reader.NextEntry(entry), ArchiveReader::Next::kEnd);
}

TEST(ArchiveReader, AnArchivePastItsBoundStopsThere) {
  const std::vector<std::uint8_t> archive = ArchiveBytes(
      ArchiveKind::kTarGz,
      {{"a.mod", Noise(4000, 1), 0}, {"b.mod", Noise(4000, 2), 0}, {"c.mod", Noise(4000, 3), 0}});
  // There are three 4,000-byte members and a 10,000-byte total. Two members make 8,000, which is
  // within the bound. The third would bring it to 12,000, so it gets kOverBudget, and the next
  // NextEntry ends the loop.
  ArchiveReader reader(Bytes(archive), {.max_total_bytes = 10'000});
  ArchiveEntry entry;
  std::vector<std::byte> kept;
  ContentHash hash;
  std::uint64_t size = 0;
  std::vector<ArchiveReader::Data> read;
  while (reader.NextEntry(entry) == ArchiveReader::Next::kEntry) {
    read.push_back(reader.ReadEntry(kept, hash, size));
  }
  EXPECT_EQ(read, (std::vector<ArchiveReader::Data>{ArchiveReader::Data::kWhole,
                                                    ArchiveReader::Data::kWhole,
                                                    ArchiveReader::Data::kOverBudget}));
}

TEST(ArchiveReader, ACorruptMemberIsDamagedAndBytesThatAreNoArchiveAreToldSo) {
  std::vector<std::uint8_t> archive =
      ArchiveBytes(ArchiveKind::kZip, {{"a.mod", Noise(20'000, 1), 0}});
  // Well inside the member's data, which noise keeps as large as it was.
  archive[10'000] ^= 0xFF;
  ArchiveReader reader(Bytes(archive));
  ArchiveEntry entry;
  std::vector<std::byte> kept;
  ContentHash hash;
  std::uint64_t size = 0;
  ASSERT_EQ(reader.NextEntry(entry), ArchiveReader::Next::kEntry);
  EXPECT_EQ(reader.ReadEntry(kept, hash, size), ArchiveReader::Data::kDamaged);
  EXPECT_FALSE(reader.ErrorText().empty());

  const std::vector<std::uint8_t> none(1000, 'Z');
  ArchiveReader nothing(Bytes(none));
  // Bytes that are not an archive show up as kDamaged on the first call and kEnd after that, so a
  // loop that runs while it gets kEntry stops.
  EXPECT_EQ(nothing.NextEntry(entry), ArchiveReader::Next::kDamaged);
  EXPECT_FALSE(nothing.ErrorText().empty());
  EXPECT_EQ(nothing.NextEntry(entry), ArchiveReader::Next::kEnd);
}

}  // namespace
}  // namespace trovane
