#include "catalogue/power_cut.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace trovane {
namespace {

// What one write, truncation or growth replaced, so that it can be undone.
struct Undo {
  std::int64_t sequence = 0;  // order among every file's operations
  std::int64_t offset = 0;
  std::string old_bytes;  // what was at `offset` before, as far as the file reached
  std::int64_t old_size = 0;
  std::string new_bytes;  // what a write put there
};

}  // namespace

struct PowerCut::State {
  sqlite3_vfs vfs{};            // registered as the default while the instance lives
  sqlite3_vfs* real = nullptr;  // the default before, to which everything is passed on
  std::int64_t operations = 0;
  std::int64_t cut_at = 0;  // 0: never
  bool cut = false;
  std::int64_t sequence = 0;
  // Each file's operations since its last flush, by its full path.
  std::map<std::string, std::vector<Undo>> unflushed;

  // Counts a write or a flush; false when the power is gone (or goes now).
  bool Operate() {
    if (cut) return false;
    ++operations;
    if (operations == cut_at) cut = true;
    return !cut;
  }
};

namespace {

// A file of the power-cut VFS: SQLite's own file object follows it in the same allocation.
struct CutFile {
  sqlite3_file base;
  PowerCut::State* state;
  std::vector<Undo>* unflushed;  // null for a file without a name (a temporary file)
  sqlite3_file* real;
};

CutFile& Of(sqlite3_file* file) {
  return *reinterpret_cast<CutFile*>(file);
}
sqlite3_file* Real(sqlite3_file* file) {
  return Of(file).real;
}
const sqlite3_io_methods& RealMethods(sqlite3_file* file) {
  return *Real(file)->pMethods;
}

std::int64_t SizeOf(sqlite3_file* file) {
  sqlite3_int64 size = 0;
  RealMethods(file).xFileSize(Real(file), &size);
  return size;
}

// The bytes from `offset` to `end` that the file holds (fewer when it ends first).
std::string BytesOf(sqlite3_file* file, std::int64_t offset, std::int64_t end) {
  end = std::min(end, SizeOf(file));
  if (end <= offset) return {};
  std::string bytes(static_cast<std::size_t>(end - offset), '\0');
  RealMethods(file).xRead(Real(file), bytes.data(), static_cast<int>(bytes.size()), offset);
  return bytes;
}

void Remember(sqlite3_file* file, Undo undo) {
  CutFile& f = Of(file);
  if (f.unflushed == nullptr) return;
  undo.sequence = ++f.state->sequence;
  f.unflushed->push_back(std::move(undo));
}

int Close(sqlite3_file* file) {
  return RealMethods(file).xClose(Real(file));
}
int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  return RealMethods(file).xRead(Real(file), out, amount, offset);
}
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  if (!Of(file).state->Operate()) return SQLITE_IOERR_WRITE;
  Undo undo;
  undo.offset = offset;
  undo.old_size = SizeOf(file);
  undo.old_bytes = BytesOf(file, offset, offset + amount);
  undo.new_bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(amount));
  Remember(file, std::move(undo));
  return RealMethods(file).xWrite(Real(file), data, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (Of(file).state->cut) return SQLITE_IOERR_TRUNCATE;
  Undo undo;
  undo.offset = size;
  undo.old_size = SizeOf(file);
  undo.old_bytes = BytesOf(file, size, undo.old_size);
  Remember(file, std::move(undo));
  return RealMethods(file).xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int) {
  CutFile& f = Of(file);
  if (!f.state->Operate()) return SQLITE_IOERR_FSYNC;
  // What the disk keeps is what this object remembers, so the real flush, which would only
  // slow the runs down, is left out.
  if (f.unflushed != nullptr) f.unflushed->clear();
  return SQLITE_OK;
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
int FileControl(sqlite3_file* file, int op, void* arg) {
  if (op == SQLITE_FCNTL_SIZE_HINT) {
    // The file may be grown ahead of a checkpoint's writes: that growth is undone too.
    if (Of(file).state->cut) return SQLITE_OK;
    Undo undo;
    undo.old_size = SizeOf(file);
    undo.offset = undo.old_size;
    Remember(file, std::move(undo));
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
  return RealMethods(file).xFetch(Real(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return RealMethods(file).xUnfetch(Real(file), offset, page);
}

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

PowerCut::State& StateOf(sqlite3_vfs* vfs) {
  return *static_cast<PowerCut::State*>(vfs->pAppData);
}

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  PowerCut::State& state = StateOf(vfs);
  auto* cut_file = reinterpret_cast<CutFile*>(file);
  cut_file->base.pMethods = nullptr;
  cut_file->state = &state;
  cut_file->unflushed = name != nullptr ? &state.unflushed[name] : nullptr;
  cut_file->real = reinterpret_cast<sqlite3_file*>(cut_file + 1);
  cut_file->real->pMethods = nullptr;
  const int rc = state.real->xOpen(state.real, name, cut_file->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (cut_file->real->pMethods != nullptr) cut_file->real->pMethods->xClose(cut_file->real);
    return rc;
  }
  // Only the methods version 3 offers are passed on; the Unix files SQLite makes have them.
  if (cut_file->real->pMethods->iVersion < 3) std::abort();
  cut_file->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs* vfs, const char* name, int sync_directory) {
  PowerCut::State& state = StateOf(vfs);
  if (state.cut) return SQLITE_IOERR_DELETE;
  state.unflushed.erase(name);
  return state.real->xDelete(state.real, name, sync_directory);
}
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return StateOf(vfs).real->xAccess(StateOf(vfs).real, name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return StateOf(vfs).real->xFullPathname(StateOf(vfs).real, name, size, out);
}
int Randomness(sqlite3_vfs* vfs, int size, char* out) {
  return StateOf(vfs).real->xRandomness(StateOf(vfs).real, size, out);
}
int Sleep(sqlite3_vfs* vfs, int microseconds) {
  return StateOf(vfs).real->xSleep(StateOf(vfs).real, microseconds);
}
int CurrentTime(sqlite3_vfs* vfs, double* out) {
  return StateOf(vfs).real->xCurrentTime(StateOf(vfs).real, out);
}
int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return StateOf(vfs).real->xGetLastError(StateOf(vfs).real, size, out);
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return StateOf(vfs).real->xCurrentTimeInt64(StateOf(vfs).real, out);
}

// Undoes `undo` on the file open as `fd`.
void Revert(int fd, const Undo& undo) {
  if (::ftruncate(fd, undo.old_size) != 0 || undo.old_bytes.empty()) return;
  [[maybe_unused]] const auto written =
      ::pwrite(fd, undo.old_bytes.data(), undo.old_bytes.size(), undo.offset);
}

}  // namespace

PowerCut::PowerCut() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.real = sqlite3_vfs_find(nullptr);
  s.vfs.iVersion = 2;
  s.vfs.szOsFile = static_cast<int>(sizeof(CutFile)) + s.real->szOsFile;
  s.vfs.mxPathname = s.real->mxPathname;
  s.vfs.zName = "trovane-power-cut";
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
  sqlite3_vfs_register(&s.vfs, 1);
}

PowerCut::~PowerCut() {
  sqlite3_vfs_unregister(&state_->vfs);
  sqlite3_vfs_register(state_->real, 1);
}

void PowerCut::CutAt(std::int64_t operation) {
  state_->cut_at = operation > 0 ? state_->operations + operation : 0;
}

std::int64_t PowerCut::operations() const {
  return state_->operations;
}

bool PowerCut::cut() const {
  return state_->cut;
}

void PowerCut::LoseUnflushedWrites(bool tear) {
  State& s = *state_;
  const Undo* last = nullptr;
  std::string last_file;
  for (const auto& [path, undos] : s.unflushed) {
    for (const Undo& undo : undos) {
      if (!undo.new_bytes.empty() && (last == nullptr || undo.sequence > last->sequence)) {
        last = &undo;
        last_file = path;
      }
    }
  }
  for (const auto& [path, undos] : s.unflushed) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    for (auto undo = undos.rbegin(); undo != undos.rend(); ++undo)
      Revert(fd, *undo);
    if (tear && last != nullptr && path == last_file) {
      // The disk stopped half way through the write: whole sectors of it when it spans
      // several, else half its bytes.
      std::size_t kept = last->new_bytes.size() / 2;
      if (kept >= 512) kept -= kept % 512;
      if (kept > 0) {
        [[maybe_unused]] const auto written = ::pwrite(fd, last->new_bytes.data(), kept, last->offset);
      }
    }
    ::close(fd);
    ::unlink((path + "-shm").c_str());
  }
  s.unflushed.clear();
}

}  // namespace trovane
