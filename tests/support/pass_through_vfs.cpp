/*
 * Registers a SQLite VFS that wraps the default one and becomes the default itself, so that a test
 * double can step into reads, writes, truncation, syncs, file controls, fetches and deletes while
 * every other call goes straight to the real VFS. Each open file is a File record followed, in the
 * same block SQLite allocates, by the real VFS's own file. PassThroughCalls holds the C callbacks
 * SQLite calls: they recover the File or the PassThroughVfs from SQLite's pointers and either call
 * the double's operation or the real method. The destructor hands the default back to the real
 * VFS.
 */
#include "support/pass_through_vfs.h"

#include <cstdlib>

namespace trovane {

// SQLite's callbacks: each finds the double behind the file or the VFS and calls its operation,
// or passes the call straight on when no double may change it.
struct PassThroughCalls {
  static PassThroughVfs::File& Of(sqlite3_file* file) {
    // The cast relies on the File record starting at the very address SQLite passes for the file,
    // so its sqlite3_file base must come first.
    return *reinterpret_cast<PassThroughVfs::File*>(file);
  }
  static sqlite3_file* Real(sqlite3_file* file) { return Of(file).real; }
  static const sqlite3_io_methods& Methods(sqlite3_file* file) {
    return PassThroughVfs::RealMethods(Of(file));
  }
  static PassThroughVfs& Double(sqlite3_vfs* vfs) {
    return *static_cast<PassThroughVfs*>(vfs->pAppData);
  }
  static sqlite3_vfs* RealVfs(sqlite3_vfs* vfs) { return Double(vfs).real_; }

  // Close goes straight to the real file; the File record needs no freeing because SQLite owns its
  // memory.
  static int Close(sqlite3_file* file) { return Methods(file).xClose(Real(file)); }
  static int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    return Of(file).vfs->Read(Of(file), out, amount, offset);
  }
  static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    return Of(file).vfs->Write(Of(file), data, amount, offset);
  }
  static int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    return Of(file).vfs->Truncate(Of(file), size);
  }
  static int Sync(sqlite3_file* file, int flags) { return Of(file).vfs->Sync(Of(file), flags); }
  static int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    return Methods(file).xFileSize(Real(file), size);
  }
  static int Lock(sqlite3_file* file, int level) { return Methods(file).xLock(Real(file), level); }
  static int Unlock(sqlite3_file* file, int level) {
    return Methods(file).xUnlock(Real(file), level);
  }
  static int CheckReservedLock(sqlite3_file* file, int* out) {
    return Methods(file).xCheckReservedLock(Real(file), out);
  }
  static int FileControl(sqlite3_file* file, int op, void* arg) {
    return Of(file).vfs->FileControl(Of(file), op, arg);
  }
  static int SectorSize(sqlite3_file* file) { return Methods(file).xSectorSize(Real(file)); }
  static int DeviceCharacteristics(sqlite3_file* file) {
    return Methods(file).xDeviceCharacteristics(Real(file));
  }
  static int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    return Methods(file).xShmMap(Real(file), page, size, extend, out);
  }
  static int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Methods(file).xShmLock(Real(file), offset, n, flags);
  }
  static void ShmBarrier(sqlite3_file* file) { Methods(file).xShmBarrier(Real(file)); }
  static int ShmUnmap(sqlite3_file* file, int remove) {
    return Methods(file).xShmUnmap(Real(file), remove);
  }
  static int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return Of(file).vfs->Fetch(Of(file), offset, amount, out);
  }
  static int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return Methods(file).xUnfetch(Real(file), offset, page);
  }

  // Version 3 of the method table includes the shared-memory and fetch methods, so the real file
  // must offer them too, which Open checks.
  static constexpr sqlite3_io_methods kMethods = {
      3,
      Close,
      Read,
      Write,
      Truncate,
      Sync,
      FileSize,
      Lock,
      Unlock,
      CheckReservedLock,
      FileControl,
      SectorSize,
      DeviceCharacteristics,
      ShmMap,
      ShmLock,
      ShmBarrier,
      ShmUnmap,
      Fetch,
      Unfetch,
  };

  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* out_flags) {
    sqlite3_vfs* real_vfs = RealVfs(vfs);
    PassThroughVfs::File& f = Of(file);
    // With pMethods still null, a failed open leaves SQLite calling no Close on this file, so the
    // real file is closed here if the real VFS set its methods before failing.
    f.base.pMethods = nullptr;
    f.vfs = &Double(vfs);
    // The real file lies just past the File record, inside the szOsFile bytes set in the
    // constructor: with a 48-byte File and a 120-byte real file, SQLite allocates 168 bytes and
    // the real file starts at byte 48.
    f.real = reinterpret_cast<sqlite3_file*>(&f + 1);
    f.name = name;
    f.last_errno = 0;
    f.real->pMethods = nullptr;
    const int rc = real_vfs->xOpen(real_vfs, name, f.real, flags, out_flags);
    if (rc != SQLITE_OK) {
      if (f.real->pMethods != nullptr) f.real->pMethods->xClose(f.real);
      return rc;
    }
    // Only the methods version 3 offers are passed on; the Unix files SQLite makes have them.
    if (f.real->pMethods->iVersion < 3) std::abort();
    f.base.pMethods = &kMethods;
    // Opened is called only after the real open succeeded and the methods are set.
    f.vfs->Opened(f);
    return SQLITE_OK;
  }
  static int Delete(sqlite3_vfs* vfs, const char* name, int sync_directory) {
    return Double(vfs).Delete(name, sync_directory);
  }
  static int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, out);
  }
  static int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, size, out);
  }
  static int Randomness(sqlite3_vfs* vfs, int size, char* out) {
    return RealVfs(vfs)->xRandomness(RealVfs(vfs), size, out);
  }
  static int Sleep(sqlite3_vfs* vfs, int microseconds) {
    return RealVfs(vfs)->xSleep(RealVfs(vfs), microseconds);
  }
  static int CurrentTime(sqlite3_vfs* vfs, double* out) {
    return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), out);
  }
  static int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return RealVfs(vfs)->xGetLastError(RealVfs(vfs), size, out);
  }
  static int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), out);
  }
};

PassThroughVfs::PassThroughVfs(const char* name) {
  real_ = sqlite3_vfs_find(nullptr);
  // Version 2 covers every callback set below, xCurrentTimeInt64 included, and none of the
  // system-call hooks of version 3.
  vfs_.iVersion = 2;
  // The room SQLite allocates per file must hold both the File record and the real file behind it.
  vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
  vfs_.mxPathname = real_->mxPathname;
  vfs_.zName = name;
  vfs_.pAppData = this;
  vfs_.xOpen = PassThroughCalls::Open;
  vfs_.xDelete = PassThroughCalls::Delete;
  vfs_.xAccess = PassThroughCalls::Access;
  vfs_.xFullPathname = PassThroughCalls::FullPathname;
  vfs_.xRandomness = PassThroughCalls::Randomness;
  vfs_.xSleep = PassThroughCalls::Sleep;
  vfs_.xCurrentTime = PassThroughCalls::CurrentTime;
  vfs_.xGetLastError = PassThroughCalls::GetLastError;
  vfs_.xCurrentTimeInt64 = PassThroughCalls::CurrentTimeInt64;
  // Registered as the default, so a connection that names no VFS opens its files through this one.
  sqlite3_vfs_register(&vfs_, 1);
}

PassThroughVfs::~PassThroughVfs() {
  sqlite3_vfs_unregister(&vfs_);
  // Unregistering the default would leave SQLite choosing another, so the real VFS is made the
  // default again explicitly.
  sqlite3_vfs_register(real_, 1);
}

void PassThroughVfs::Opened(File&) {}

int PassThroughVfs::Read(File& file, void* out, int amount, sqlite3_int64 offset) {
  return RealMethods(file).xRead(file.real, out, amount, offset);
}
int PassThroughVfs::Write(File& file, const void* data, int amount, sqlite3_int64 offset) {
  return RealMethods(file).xWrite(file.real, data, amount, offset);
}
int PassThroughVfs::Truncate(File& file, sqlite3_int64 size) {
  return RealMethods(file).xTruncate(file.real, size);
}
int PassThroughVfs::Sync(File& file, int flags) {
  return RealMethods(file).xSync(file.real, flags);
}
int PassThroughVfs::FileControl(File& file, int op, void* arg) {
  // A nonzero last_errno lets a double report an error number it produced itself; zero leaves the
  // answer to the real file.
  if (op == SQLITE_FCNTL_LAST_ERRNO && file.last_errno != 0) {
    *static_cast<int*>(arg) = file.last_errno;
    return SQLITE_OK;
  }
  return RealMethods(file).xFileControl(file.real, op, arg);
}
int PassThroughVfs::Fetch(File& file, sqlite3_int64 offset, int amount, void** out) {
  return RealMethods(file).xFetch(file.real, offset, amount, out);
}
// Deletion reaches the real VFS unchanged unless a double replaces this operation.
int PassThroughVfs::Delete(const char* name, int sync_directory) {
  return real_->xDelete(real_, name, sync_directory);
}

sqlite3_int64 PassThroughVfs::RealSize(const File& file) {
  sqlite3_int64 size = 0;
  // The real file's return code is ignored, so a failure that leaves `size` unset yields 0.
  RealMethods(file).xFileSize(file.real, &size);
  return size;
}

}  // namespace trovane
