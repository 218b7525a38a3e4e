/*
 * Wraps SQLite's default VFS in one that passes every call on to it, but can fail writes once a
 * byte budget is spent and can fail every read. The constructor registers the wrapper as the
 * default, so connections opened while a WriteFaults lives go through it, and the destructor makes
 * the earlier default the default again. Each open file is a FaultFile with the real VFS's file
 * right after it, and every method reaches the one State through it, so SetBudget and
 * SetReadFailures also act on files already open. Each write draws the budget down by its size;
 * one that would overdraw it fails as the Fault names.
 */
#include "catalogue/write_faults.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>

namespace trovane {

// Shared by the VFS (through pAppData) and by every file it opens (through FaultFile::state); it
// sits behind a pointer so its address stays fixed while SQLite holds it.
struct WriteFaults::State {
  sqlite3_vfs vfs{};            // registered as the default while the instance lives
  sqlite3_vfs* real = nullptr;  // the default before, to which everything is passed on
  Fault fault = Fault::kDiskFull;
  std::int64_t budget = kUnlimited;
  bool fail_reads = false;
};

namespace {

// A file of the fault VFS: SQLite's own file object follows it in the same allocation.
struct FaultFile {
  // Must stay the first member: SQLite hands back the sqlite3_file* it allocated, and every method
  // casts it to FaultFile*.
  sqlite3_file base;
  WriteFaults::State* state;
  sqlite3_file* real;
  int last_errno;  // what SQLite's Unix file would keep after a failed write
};

sqlite3_file* Real(sqlite3_file* file) {
  return reinterpret_cast<FaultFile*>(file)->real;
}
const sqlite3_io_methods& RealMethods(sqlite3_file* file) {
  return *Real(file)->pMethods;
}

int Close(sqlite3_file* file) {
  return RealMethods(file).xClose(Real(file));
}
WriteFaults::State& StateOf(sqlite3_file* file) {
  return *reinterpret_cast<FaultFile*>(file)->state;
}

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  // Fails without touching the file, so nothing is read while the flag is set.
  if (StateOf(file).fail_reads) return SQLITE_IOERR_READ;
  return RealMethods(file).xRead(Real(file), out, amount, offset);
}
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  auto* fault_file = reinterpret_cast<FaultFile*>(file);
  WriteFaults::State& state = *fault_file->state;
  // A write that fits passes: with a budget of 4096, a 4096-byte write leaves 0 and the next
  // 1-byte write fails. A failing write leaves the budget as it was, so with 100 left a 512-byte
  // write fails while a later 50-byte one still goes through.
  if (state.budget < amount) {
    switch (state.fault) {
      case WriteFaults::Fault::kDiskFull:
        return SQLITE_FULL;
      case WriteFaults::Fault::kDeviceError:
        fault_file->last_errno = EIO;
        return SQLITE_IOERR_WRITE;
      case WriteFaults::Fault::kQuota:
        // As write() leaves it; but SQLite makes other system calls before it reports the
        // error, so only the file's own record of the number can be relied on.
        fault_file->last_errno = EDQUOT;
        errno = EDQUOT;
        return SQLITE_IOERR_WRITE;
      case WriteFaults::Fault::kFlushError:
        state.budget = amount;  // the bytes still go to the file; the flush fails
        break;
    }
  }
  // Under kFlushError the budget was just raised to `amount`, so it ends at 0 here (512 - 512),
  // which Sync takes as spent; every later write is brought to 0 the same way.
  state.budget -= amount;
  return RealMethods(file).xWrite(Real(file), data, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  return RealMethods(file).xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int flags) {
  auto* fault_file = reinterpret_cast<FaultFile*>(file);
  // A budget spent on exactly the bytes before the flush counts as spent.
  if (fault_file->state->fault == WriteFaults::Fault::kFlushError &&
      fault_file->state->budget <= 0) {
    fault_file->last_errno = EIO;
    return SQLITE_IOERR_FSYNC;
  }
  return RealMethods(file).xSync(Real(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return RealMethods(file).xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level) {
  return RealMethods(file).xLock(Real(file), level);
}
int Unlock(sqlite3_file* file, int level) {
  return RealMethods(file).xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
  return RealMethods(file).xCheckReservedLock(Real(file), out);
}
// Answers SQLite's request for the last errno from the value a fault recorded, so the injected
// error is the one reported; while none is recorded (0), the real file answers.
int FileControl(sqlite3_file* file, int op, void* arg) {
  const int last_errno = reinterpret_cast<FaultFile*>(file)->last_errno;
  if (op == SQLITE_FCNTL_LAST_ERRNO && last_errno != 0) {
    *static_cast<int*>(arg) = last_errno;
    return SQLITE_OK;
  }
  return RealMethods(file).xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) {
  return RealMethods(file).xSectorSize(Real(file));
}
int DeviceCharacteristics(sqlite3_file* file) {
  return RealMethods(file).xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  return RealMethods(file).xShmMap(Real(file), page, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return RealMethods(file).xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
  RealMethods(file).xShmBarrier(Real(file));
}
int ShmUnmap(sqlite3_file* file, int remove) {
  return RealMethods(file).xShmUnmap(Real(file), remove);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  // No memory-mapped page while reads fail, so that SQLite reads, and fails.
  if (StateOf(file).fail_reads) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return RealMethods(file).xFetch(Real(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return RealMethods(file).xUnfetch(Real(file), offset, page);
}

// Version 3, so SQLite also calls the shared-memory and memory-map methods. Each of them calls the
// real file's entry of the same name without checking it, which is why Open requires version 3 of
// the real file.
constexpr sqlite3_io_methods kMethods = {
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

// SQLite allocates szOsFile bytes for each file, which the constructor made sizeof(FaultFile) plus
// the real VFS's size, so the real file's object starts just past the FaultFile.
int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* state = static_cast<WriteFaults::State*>(vfs->pAppData);
  auto* fault_file = reinterpret_cast<FaultFile*>(file);
  // Left null until the real open succeeds, so that SQLite calls no method of this file after a
  // failed open.
  fault_file->base.pMethods = nullptr;
  fault_file->state = state;
  fault_file->real = reinterpret_cast<sqlite3_file*>(fault_file + 1);
  fault_file->last_errno = 0;
  // Cleared first so that after a failed open a non-null pMethods shows that the real file needs
  // closing.
  fault_file->real->pMethods = nullptr;
  const int rc = state->real->xOpen(state->real, name, fault_file->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (fault_file->real->pMethods != nullptr) fault_file->real->pMethods->xClose(fault_file->real);
    return rc;
  }
  // Only the methods version 3 offers are passed on; the Unix files SQLite makes have them.
  if (fault_file->real->pMethods->iVersion < 3) std::abort();
  fault_file->base.pMethods = &kMethods;
  return SQLITE_OK;
}

sqlite3_vfs* RealVfs(sqlite3_vfs* vfs) {
  return static_cast<WriteFaults::State*>(vfs->pAppData)->real;
}

int Delete(sqlite3_vfs* vfs, const char* name, int sync_directory) {
  return RealVfs(vfs)->xDelete(RealVfs(vfs), name, sync_directory);
}
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, size, out);
}
int Randomness(sqlite3_vfs* vfs, int size, char* out) {
  return RealVfs(vfs)->xRandomness(RealVfs(vfs), size, out);
}
int Sleep(sqlite3_vfs* vfs, int microseconds) {
  return RealVfs(vfs)->xSleep(RealVfs(vfs), microseconds);
}
int CurrentTime(sqlite3_vfs* vfs, double* out) {
  return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), out);
}
int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return RealVfs(vfs)->xGetLastError(RealVfs(vfs), size, out);
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), out);
}

}  // namespace

WriteFaults::WriteFaults(Fault fault, std::int64_t budget) : state_(std::make_unique<State>()) {
  State& s = *state_;
  // The default at this moment, which every call is passed on to and which the destructor makes
  // the default again.
  s.real = sqlite3_vfs_find(nullptr);
  s.fault = fault;
  s.budget = budget;
  // Version 2 covers xCurrentTimeInt64; the system-call methods of version 3 are left out.
  s.vfs.iVersion = 2;
  s.vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + s.real->szOsFile;
  s.vfs.mxPathname = s.real->mxPathname;
  s.vfs.zName = "trovane-write-faults";
  s.vfs.pAppData = &s;
  s.vfs.xOpen = Open;
  s.vfs.xDelete = Delete;
  s.vfs.xAccess = Access;
  s.vfs.xFullPathname = FullPathname;
  s.vfs.xRandomness = Randomness;
  s.vfs.xSleep = Sleep;
  s.vfs.xCurrentTime = CurrentTime;
  s.vfs.xGetLastError = GetLastError;
  s.vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 1 makes this VFS the default, which every connection opened without a VFS name then uses.
  sqlite3_vfs_register(&s.vfs, 1);
}

WriteFaults::~WriteFaults() {
  // Unregistering alone would leave some other VFS as default; registering the earlier one again
  // with 1 makes it the default once more.
  sqlite3_vfs_unregister(&state_->vfs);
  sqlite3_vfs_register(state_->real, 1);
}

void WriteFaults::SetBudget(std::int64_t bytes) {
  // Read by the next write of every open file, since they all share this State.
  state_->budget = bytes;
}
std::int64_t WriteFaults::budget() const {
  return state_->budget;
}
void WriteFaults::SetReadFailures(bool fail) {
  state_->fail_reads = fail;
}

}  // namespace trovane
