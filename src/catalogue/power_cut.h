#pragma once

#include <cstdint>
#include <memory>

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
// would find them. The program itself never uses it.
class PowerCut {
 public:
  PowerCut();
  ~PowerCut();
  PowerCut(const PowerCut&) = delete;
  PowerCut& operator=(const PowerCut&) = delete;

  // The power goes at the `operation`-th write or flush from now (1 the next one); 0 never.
  void CutAt(std::int64_t operation);
  // Writes and flushes so far.
  std::int64_t operations() const;
  // Whether the power has gone.
  bool cut() const;

  // Puts every file written since it was last flushed back as that flush left it. With `tear`,
  // the last write before the cut is half kept: its first half reached the disk, the rest not.
  // Call only once every table under this instance is closed.
  void LoseUnflushedWrites(bool tear);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace trovane
