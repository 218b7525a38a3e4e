#pragma once

#include <cstdint>

#include "support/pass_through_vfs.h"

namespace trovane {

// For tests of the engine's failure paths, which a healthy machine cannot produce on demand:
// while an instance lives, every catalogue file this process opens fails once a budget of
// written bytes is spent, the way a full disk, a user's exhausted quota or a failing device
// would. Tables opened under it must be closed before it ends.
class WriteFaults : private PassThroughVfs {
 public:
  enum class Fault {
    kDiskFull,     // writes fail, as on a full disk
    kDeviceError,  // writes fail, as on a failing device
    // Writes fail as SQLite's Unix files do when write() gives EDQUOT: an I/O error whose
    // operating-system error number the file keeps (errno may have moved on by the time
    // SQLite reports it).
    kQuota,
    kFlushError,  // writes go through, but every flush of a file to the disk (fsync) fails
  };

  static constexpr std::int64_t kUnlimited = std::int64_t{1} << 62;

  explicit WriteFaults(Fault fault, std::int64_t budget = kUnlimited);

  // Bytes that may still be written before writes fail.
  void SetBudget(std::int64_t bytes) { budget_ = bytes; }
  std::int64_t budget() const { return budget_; }
  // While set, every read fails as a disk read error would, whatever the budget.
  void SetReadFailures(bool fail) { fail_reads_ = fail; }

 private:
  int Read(File& file, void* out, int amount, sqlite3_int64 offset) override;
  int Write(File& file, const void* data, int amount, sqlite3_int64 offset) override;
  int Sync(File& file, int flags) override;
  int Fetch(File& file, sqlite3_int64 offset, int amount, void** out) override;

  Fault fault_;
  std::int64_t budget_;
  bool fail_reads_ = false;
};

}  // namespace trovane
