#include "catalogue/read_only_open.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <thread>

#include "errors.h"

namespace trovane {
namespace {

// Where SQLite's Unix locking takes its locks on a database file: the shared range follows
// the pending and reserved bytes at 1 GiB. A reader holds a read lock on it; a connection
// that closes takes a write lock on it to learn that it is the last, and only then copies its
// log into the file and removes the log.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;

// The file SQLite actually opens: it follows symbolic links, and makes the log beside the file
// they lead to.
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// An SQLite URI for a file: every byte that could be read as part of the URI's syntax is
// escaped.
std::string FileUri(const std::string& path, const char* parameters) {
  std::string uri = "file:";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '/' || c == '.' || c == '_' ||
                       c == '-' || c == '~';
    if (plain) {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      uri += escaped;
    }
  }
  return uri + "?" + parameters;
}

// The default file system, except that it never creates a file: a log or an index that is
// not there stays missing, and the open fails instead.
class NoCreateVfs {
 public:
  NoCreateVfs() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    char name[64];
    std::snprintf(name, sizeof name, "trovane-read-only-%p", static_cast<void*>(this));
    name_ = name;
    vfs_.zName = name_.c_str();
    vfs_.pNext = nullptr;
    vfs_.xOpen = Open;
    if (sqlite3_vfs_register(&vfs_, 0) != SQLITE_OK) throw std::bad_alloc();
  }
  ~NoCreateVfs() { sqlite3_vfs_unregister(&vfs_); }
  NoCreateVfs(const NoCreateVfs&) = delete;
  NoCreateVfs& operator=(const NoCreateVfs&) = delete;

  const char* name() const { return name_.c_str(); }

 private:
  static int Open(sqlite3_vfs* vfs, sqlite3_filename file_name, sqlite3_file* file, int flags,
                  int* out_flags) {
    // vfs_ is the first member, so the object is found from SQLite's pointer to it.
    sqlite3_vfs* real = reinterpret_cast<NoCreateVfs*>(vfs)->real_;
    // The catalogue and the files beside it; SQLite's own temporary files (for a large sort)
    // are private to this process and made as usual.
    constexpr int kBesideTheFile = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL |
                                   SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL;
    if ((flags & kBesideTheFile) != 0) {
      flags &= ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_READWRITE);
      flags |= SQLITE_OPEN_READONLY;
    }
    return real->xOpen(real, file_name, file, flags, out_flags);
  }

  sqlite3_vfs vfs_{};
  sqlite3_vfs* real_ = nullptr;
  std::string name_;
};

// A read lock on the shared range of a database file, taken through an open file description
// of its own, so that it neither disturbs SQLite's locks in this process nor is lost when SQLite
// closes one of its descriptors of the same file. (Closing this descriptor does end every lock
// SQLite holds on the file in this process: the owner keeps it until its last connection is
// closed.)
class SharedFileLock {
 public:
  // Waits up to `timeout` for a writer that is closing and so holds the range; false then.
  static std::shared_ptr<SharedFileLock> Take(const std::string& path,
                                              std::chrono::milliseconds timeout) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) ThrowOsError(ErrorKind::kCatalogue, errno, path);
    auto lock = std::shared_ptr<SharedFileLock>(new SharedFileLock(fd));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      struct flock range {};
      range.l_type = F_RDLCK;
      range.l_whence = SEEK_SET;
      range.l_start = kSharedFirst;
      range.l_len = kSharedSize;
      if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return lock;
      if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
        // Locks this file system cannot take: there is nothing to hold a writer back with.
        return lock;
      }
      if (std::chrono::steady_clock::now() >= deadline) return nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~SharedFileLock() { ::close(fd_); }
  SharedFileLock(const SharedFileLock&) = delete;
  SharedFileLock& operator=(const SharedFileLock&) = delete;

 private:
  explicit SharedFileLock(int fd) : fd_(fd) {}
  int fd_;
};

constexpr int kOpenAttempts = 3;

}  // namespace

bool SnapshotOutdated(const std::string& path) {
  return Exists(ResolvedPath(path) + "-wal");
}

ReadOnlyConnection OpenReadOnly(const std::string& path, std::chrono::milliseconds busy_timeout,
                                std::shared_ptr<void> lock) {
  const std::string file = ResolvedPath(path);
  const std::string log = file + "-wal";
  constexpr int kFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  // The lock first: a writer that is closing finishes copying its log into the file and
  // removing it, and none can start to afterwards.
  if (lock == nullptr) lock = SharedFileLock::Take(file, busy_timeout);
  if (lock == nullptr) Throw(ErrorKind::kCatalogue, ErrorCode::kBusy, path);
  for (int attempt = 1;; ++attempt) {
    auto vfs = std::make_shared<NoCreateVfs>();
    if (!Exists(log)) {
      ReadOnlyConnection opened{lock,
                                Connection(FileUri(file, "mode=ro&immutable=1"), kFlags,
                                           vfs->name(), path),
                                true};
      opened.db.KeepUntilClosed(std::move(vfs));
      return opened;
    }
    if (Exists(log) && !Exists(file + "-shm")) {
      // Only a writer can rebuild the index, and reading the log without it could show a
      // transaction half copied into the file.
      Throw(ErrorKind::kCatalogue, ErrorCode::kPermissionDenied, path);
    }
    try {
      ReadOnlyConnection opened{lock,
                                Connection(FileUri(file, "mode=ro&readonly_shm=1"), kFlags,
                                           vfs->name(), path),
                                false};
      opened.db.KeepUntilClosed(std::move(vfs));
      // SQLite opens the log and its index only when it first reads.
      opened.db.QueryInt("PRAGMA schema_version");
      return opened;
    } catch (const Error&) {
      // A writer closed, and removed both, between the look and the open: look again.
      if (attempt < kOpenAttempts && !Exists(log)) continue;
      throw;
    }
  }
}

}  // namespace trovane
