#include "support/write_faults.h"

#include <cerrno>

namespace trovane {

WriteFaults::WriteFaults(Fault fault, std::int64_t budget)
    : PassThroughVfs("trovane-write-faults"), fault_(fault), budget_(budget) {}

int WriteFaults::Read(File& file, void* out, int amount, sqlite3_int64 offset) {
  if (fail_reads_) return SQLITE_IOERR_READ;
  return PassThroughVfs::Read(file, out, amount, offset);
}

int WriteFaults::Write(File& file, const void* data, int amount, sqlite3_int64 offset) {
  if (budget_ < amount) {
    switch (fault_) {
      case Fault::kDiskFull:
        return SQLITE_FULL;
      case Fault::kDeviceError:
        file.last_errno = EIO;
        return SQLITE_IOERR_WRITE;
      case Fault::kQuota:
        // As write() leaves it; but SQLite makes other system calls before it reports the
        // error, so only the file's own record of the number can be relied on.
        file.last_errno = EDQUOT;
        errno = EDQUOT;
        return SQLITE_IOERR_WRITE;
      case Fault::kFlushError:
        budget_ = amount;  // the bytes still go to the file; the flush fails
        break;
    }
  }
  budget_ -= amount;
  return PassThroughVfs::Write(file, data, amount, offset);
}

int WriteFaults::Sync(File& file, int flags) {
  // A budget spent on exactly the bytes before the flush counts as spent.
  if (fault_ == Fault::kFlushError && budget_ <= 0) {
    file.last_errno = EIO;
    return SQLITE_IOERR_FSYNC;
  }
  return PassThroughVfs::Sync(file, flags);
}

int WriteFaults::Fetch(File& file, sqlite3_int64 offset, int amount, void** out) {
  // No memory-mapped page while reads fail, so that SQLite reads, and fails.
  if (fail_reads_) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return PassThroughVfs::Fetch(file, offset, amount, out);
}

}  // namespace trovane
