#pragma once

#include <sqlite3.h>

// The common ground of the catalogue's fault doubles: an SQLite VFS that, while an instance
// lives, is the default every connection of this process opens its files through, and passes
// every call on to the VFS that was the default before. A double overrides only the file
// operations it changes. Tables opened under an instance must be closed before it ends, and
// only one instance may live at a time.
namespace trovane {

class PassThroughVfs {
 public:
  PassThroughVfs(const PassThroughVfs&) = delete;
  PassThroughVfs& operator=(const PassThroughVfs&) = delete;

 protected:
  // A file opened through the double. SQLite allocates it (raw memory, szOsFile bytes) and the
  // real VFS's own file object follows it in the same allocation, so it holds plain data only.
  struct File {
    sqlite3_file base;
    PassThroughVfs* vfs;
    sqlite3_file* real;
    // The file's full path, valid until it is closed; null for a temporary file without one.
    const char* name;
    // The operating-system error number a failure the double made up leaves, as SQLite's Unix
    // file keeps it for SQLITE_FCNTL_LAST_ERRNO (errno may have moved on by the time SQLite
    // reports the failure); 0 when none.
    int last_errno;
  };

  // Registers the double, named `name`, as the default VFS.
  explicit PassThroughVfs(const char* name);
  virtual ~PassThroughVfs();

  // Called once `file` is open.
  virtual void Opened(File& file);
  // The operations a double may change; each passes the call on unless overridden.
  virtual int Read(File& file, void* out, int amount, sqlite3_int64 offset);
  virtual int Write(File& file, const void* data, int amount, sqlite3_int64 offset);
  virtual int Truncate(File& file, sqlite3_int64 size);
  virtual int Sync(File& file, int flags);
  virtual int FileControl(File& file, int op, void* arg);
  virtual int Fetch(File& file, sqlite3_int64 offset, int amount, void** out);
  virtual int Delete(const char* name, int sync_directory);

  static const sqlite3_io_methods& RealMethods(const File& file) { return *file.real->pMethods; }
  static sqlite3_int64 RealSize(const File& file);

 private:
  friend struct PassThroughCalls;

  sqlite3_vfs vfs_{};
  sqlite3_vfs* real_ = nullptr;  // the default before
};

}  // namespace trovane
