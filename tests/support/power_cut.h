#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/pass_through_vfs.h"

namespace trovane {

// For tests of what a power cut leaves, which no test can cause on demand. A killed process
// loses nothing the kernel already holds; a power cut loses every write the disk was not made
// to keep. While an instance lives, every catalogue file this process opens is written through
// as usual, but what each write replaced is remembered until the file is next flushed (synced).
// At a chosen write or flush the power goes: that operation and every write, flush, truncation
// and removal after it fail, as if the machine had stopped. Once every table is closed,
// LoseUnflushedWrites puts each file back as its last flush left it, optionally keeping part of
// the write the disk was busy with (a torn write), and removes the shared-memory index files,
// which live in memory and do not survive a cut. The files can then be opened as a restart
// would find them.
class PowerCut : private PassThroughVfs {
 public:
  PowerCut();

  // The power goes at the `operation`-th write or flush from now (1 the next one); 0 never.
  void CutAt(std::int64_t operation);
  // Writes and flushes so far.
  std::int64_t operations() const { return operations_; }
  // Whether the power has gone.
  bool cut() const { return cut_; }

  // Puts every file written since it was last flushed back as that flush left it. With `tear`,
  // the last write before the cut is half kept: its first half reached the disk, the rest not.
  // Call only once every table under this instance is closed.
  void LoseUnflushedWrites(bool tear);

 private:
  // What one write, truncation or growth replaced, so that it can be undone.
  struct Undo {
    std::int64_t sequence = 0;  // order among every file's operations
    std::int64_t offset = 0;
    std::string old_bytes;  // what was at `offset` before, as far as the file reached
    std::int64_t old_size = 0;
    std::string new_bytes;  // what a write put there
  };

  void Opened(File& file) override;
  int Write(File& file, const void* data, int amount, sqlite3_int64 offset) override;
  int Truncate(File& file, sqlite3_int64 size) override;
  int Sync(File& file, int flags) override;
  int FileControl(File& file, int op, void* arg) override;
  int Delete(const char* name, int sync_directory) override;

  // Counts a write or a flush; false when the power is gone (or goes now).
  bool Operate();
  void Remember(const File& file, Undo undo);

  std::int64_t operations_ = 0;
  std::int64_t cut_at_ = 0;  // 0: never
  bool cut_ = false;
  std::int64_t sequence_ = 0;
  // Each file's operations since its last flush, by its full path.
  std::map<std::string, std::vector<Undo>, std::less<>> unflushed_;
};

}  // namespace trovane
