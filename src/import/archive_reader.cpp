/*
 * Holds a libarchive read handle opened on a file or on memory, reads headers one at a time, and
 * feeds each member's data through the one loop in Stream to either ReadEntry (hash, keep up to a
 * cap) or CopyEntry (write to a descriptor). A failed open is not thrown but kept for the first
 * NextEntry. `expanded_` and `ended_` last across members, so an over-budget or fatal archive
 * gives kEnd from then on.
 */
#include "import/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "errors.h"

namespace trovane {
namespace {

// Enough to keep the decompressors busy, small enough to sit on a worker's stack of buffers.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

}  // namespace

void ArchiveReader::Free::operator()(struct archive* a) const {
  archive_read_free(a);
}

ArchiveReader::ArchiveReader(const std::string& path, ArchiveLimits limits) {
  // O_NONBLOCK keeps open from waiting on a FIFO, which the regular-file check below then turns
  // away.
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) ThrowOsError(ErrorKind::kFile, errno, path);
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    const int error = errno;
    close(fd_);
    ThrowOsError(ErrorKind::kFile, error, path);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd_);
    Throw(ErrorKind::kFile, ErrorCode::kAccessError, path);
  }
  size_ = st.st_size;
  // One nanosecond count: 2 s and 5 ns become 2000000005.
  mtime_ns_ = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  Open(limits);
  if (archive_read_open_fd(archive_.get(), fd_, kBlockBytes) != ARCHIVE_OK) {
    // error_ is set now because ErrorText prefers it, so the first NextEntry's kDamaged reports
    // the open's own failure.
    error_ = ErrorText();
    open_failed_ = true;
  }
}

ArchiveReader::ArchiveReader(std::span<const std::byte> bytes, ArchiveLimits limits) {
  size_ = static_cast<std::int64_t>(bytes.size());
  Open(limits);
  if (archive_read_open_memory(archive_.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    error_ = ErrorText();
    open_failed_ = true;
  }
}

ArchiveReader::~ArchiveReader() {
  // The handle reads from fd_, so it is freed before the descriptor is closed.
  archive_.reset();
  if (fd_ >= 0) close(fd_);
}

void ArchiveReader::Open(ArchiveLimits limits) {
  limits_ = limits;
  archive_.reset(archive_read_new());
  if (!archive_) throw std::bad_alloc();
  struct archive* a = archive_.get();
  // Only what collections travel in; every filter here decompresses in the process, never
  // through an outside program.
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_lzma(a);
  archive_read_support_format_zip(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
}

ArchiveReader::Next ArchiveReader::NextEntry(ArchiveEntry& entry) {
  if (open_failed_) {
    open_failed_ = false;
    ended_ = true;
    return Next::kDamaged;
  }
  if (ended_) return Next::kEnd;
  struct archive_entry* header = nullptr;
  int status = archive_read_next_header(archive_.get(), &header);
  while (status == ARCHIVE_RETRY)
    status = archive_read_next_header(archive_.get(), &header);
  if (status == ARCHIVE_EOF) {
    ended_ = true;
    return Next::kEnd;
  }
  // A header read with ARCHIVE_WARN is still returned; only ARCHIVE_FAILED, ARCHIVE_FATAL or a
  // missing header ends the listing.
  if (status < ARCHIVE_WARN || header == nullptr) {
    error_ = ErrorText();
    ended_ = true;
    return Next::kDamaged;
  }
  const char* path = archive_entry_pathname(header);
  entry.path = path != nullptr ? path : std::string();
  entry.regular = archive_entry_filetype(header) == AE_IFREG;
  entry.encrypted = archive_entry_is_encrypted(header) != 0;
  entry.has_size = archive_entry_size_is_set(header) != 0;
  // An unset size or time reads as 0; has_size and has_time tell it from a real zero.
  entry.size = entry.has_size ? archive_entry_size(header) : 0;
  entry.has_time = archive_entry_mtime_is_set(header) != 0;
  entry.mtime = entry.has_time ? archive_entry_mtime(header) : 0;
  return Next::kEntry;
}

template <typename Sink>
ArchiveReader::Data ArchiveReader::Stream(Sink&& sink) {
  std::array<std::byte, kBlockBytes> block;
  for (;;) {
    const la_ssize_t got = archive_read_data(archive_.get(), block.data(), block.size());
    if (got == 0) return Data::kWhole;
    if (got < 0) {
      if (got == ARCHIVE_RETRY) continue;
      error_ = ErrorText();
      // A member that failed may have left the archive's stream anywhere.
      if (got == ARCHIVE_FATAL) ended_ = true;
      return Data::kDamaged;
    }
    expanded_ += static_cast<std::uint64_t>(got);
    // The budget is checked before the sink sees the piece and counts every member, so the piece
    // that takes the archive past 2 GB is never passed on.
    if (expanded_ > limits_.max_total_bytes) {
      ended_ = true;
      return Data::kOverBudget;
    }
    sink(std::span<const std::byte>(block.data(), static_cast<std::size_t>(got)));
  }
}

ArchiveReader::Data ArchiveReader::ReadEntry(std::vector<std::byte>& bytes, ContentHash& hash,
                                             std::uint64_t& size) {
  bytes.clear();
  size = 0;
  ContentHasher hasher;
  bool too_large = false;
  const Data data = Stream([&](std::span<const std::byte> piece) {
    hasher.Add(piece);
    size += piece.size();
    // Hashing and counting go on past the cap so `hash` and `size` describe the whole member; only
    // keeping bytes stops.
    if (too_large) return;
    if (bytes.size() + piece.size() > limits_.max_member_bytes) {
      too_large = true;
      // Its first bytes still give a title by the rule for files that are not modules.
      bytes.resize(std::min(bytes.size(), kBlockBytes));
      bytes.shrink_to_fit();
      return;
    }
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  });
  // On kDamaged or kOverBudget `hash` is left untouched; only a read to the end sets it.
  if (data != Data::kWhole) return data;
  hash = hasher.Finish();
  return too_large ? Data::kTooLarge : Data::kWhole;
}

ArchiveReader::Data ArchiveReader::CopyEntry(int fd, const std::string& name) {
  return Stream([&](std::span<const std::byte> piece) {
    while (!piece.empty()) {
      // Partial writes are looped over and EINTR is retried; any other failure throws mid-member.
      const ssize_t written = write(fd, piece.data(), piece.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        ThrowOsError(ErrorKind::kFile, errno, name);
      }
      piece = piece.subspan(static_cast<std::size_t>(written));
    }
  });
}

std::string ArchiveReader::ErrorText() const {
  if (!error_.empty()) return error_;
  const char* text = archive_error_string(archive_.get());
  return text != nullptr ? text : "Damaged archive";
}

}  // namespace trovane
