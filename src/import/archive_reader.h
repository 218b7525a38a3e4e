#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "import/content_hash.h"

struct archive;

// Reads the members of a zip, lha/lzh, 7z, tar (plain, gz, bz2, xz) or rar archive one after
// the other, through libarchive, without writing anything anywhere. Every amount it expands is
// bounded: a member past max_member_bytes is hashed as it streams and not kept, and reading
// stops once the archive has expanded past max_total_bytes.
namespace trovane {

struct ArchiveLimits {
  // A member is kept whole in memory (for analysis) up to this many bytes.
  std::size_t max_member_bytes = std::size_t{128} << 20;
  // What one archive may expand to in all, so a small file cannot keep the import for hours.
  std::uint64_t max_total_bytes = std::uint64_t{2} << 30;
};

// One member's header.
struct ArchiveEntry {
  std::string path;  // as the archive names it (the locale's encoding)
  bool regular = false;
  bool encrypted = false;
  bool has_size = false;
  std::int64_t size = 0;
  bool has_time = false;
  std::int64_t mtime = 0;  // seconds since the epoch
};

class ArchiveReader {
 public:
  // Opens the archive file at `path`. Opening never waits, and only a regular file is read
  // (a FIFO or a device: "Path/File access error"); errors are of kind kFile and name `path`.
  // `size` and `mtime_ns` then tell the file's entry as it was opened.
  explicit ArchiveReader(const std::string& path, ArchiveLimits limits = {});
  // Reads an archive held in memory (the fuzzer's way in); `bytes` must outlive the reader.
  explicit ArchiveReader(std::span<const std::byte> bytes, ArchiveLimits limits = {});
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  enum class Next { kEntry, kEnd, kDamaged };
  // The next member's header. kDamaged: the archive cannot be read on from here (truncated, not
  // an archive at all, encrypted headers); ErrorText says why, and Next gives kEnd from then on.
  Next NextEntry(ArchiveEntry& entry);

  enum class Data {
    kWhole,       // `bytes` holds the whole member, `hash` and `size` are its
    kTooLarge,    // more than max_member_bytes: `bytes` holds its first ones, `hash` and `size`
                  // are of the whole
    kDamaged,     // its data could not be read to the end (a corrupt member); ErrorText says why
    kOverBudget,  // the archive has expanded past max_total_bytes: reading stops here
  };
  // Reads the current member's data; each member's at most once, before the next NextEntry.
  // An encrypted member (ArchiveEntry::encrypted) is not to be read: the import has no
  // passphrase, and asks for none.
  Data ReadEntry(std::vector<std::byte>& bytes, ContentHash& hash, std::uint64_t& size);
  // Writes the current member's data to `fd` (bounded as reading is); throws Error of kind kFile
  // with `name` when writing fails; the outcome as ReadEntry's.
  Data CopyEntry(int fd, const std::string& name);

  std::string ErrorText() const;
  std::int64_t size() const { return size_; }
  std::int64_t mtime_ns() const { return mtime_ns_; }

 private:
  void Open(ArchiveLimits limits);
  template <typename Sink>
  Data Stream(Sink&& sink);

  struct Free {
    void operator()(struct archive* a) const;
  };
  std::unique_ptr<struct archive, Free> archive_;
  int fd_ = -1;
  ArchiveLimits limits_;
  std::uint64_t expanded_ = 0;
  bool ended_ = false;
  bool open_failed_ = false;  // the first NextEntry says so
  std::int64_t size_ = 0;
  std::int64_t mtime_ns_ = 0;
  std::string error_;
};

}  // namespace trovane
