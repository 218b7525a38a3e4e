#pragma once

#include <string>

// Making a new file appear whole or not at all: it is built under a temporary name beside its
// final place, flushed, and renamed into place.
namespace trovane {

// An empty file made with a new name beside `path` (same directory, so the rename cannot cross
// file systems): "<name>.new-<process id>-<hex>". While the object lives it holds a lock on
// the file, so that RemoveAbandonedTempFiles never takes it for one whose maker is gone, even
// from another process id namespace. It neither removes nor renames the file.
class SiblingTempFile {
 public:
  explicit SiblingTempFile(const std::string& path);
  ~SiblingTempFile();
  SiblingTempFile(const SiblingTempFile&) = delete;
  SiblingTempFile& operator=(const SiblingTempFile&) = delete;

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int fd_ = -1;
};

// Removes what a maker of the file `path` that crashed left behind: the SiblingTempFile files
// beside it, with the side files SQLite made for them, whose maker process is gone and whose
// lock nobody holds. Files it cannot remove are left; it never throws.
void RemoveAbandonedTempFiles(const std::string& path);

// Moves the finished file `temp` to `path` and flushes the directory. An existing 0-byte file
// at `path` is replaced (it holds nothing); anything else already there is kept and false is
// returned, with `temp` left for the caller to remove.
bool PublishFile(const std::string& temp, const std::string& path);

// Removes `path` and the side files SQLite may have left beside it, ignoring failures.
void RemoveDatabaseFiles(const std::string& path);

}  // namespace trovane
