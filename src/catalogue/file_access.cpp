/*
 * Finds out what this process may do with a catalogue file through stat, access checks and lock
 * probes, without opening the database. Paths are first resolved through symbolic links, because
 * the log sits beside the real file. RemoveStrangersEmptyLog weighs the log's size, write
 * permission on both side files and a probe of one lock byte in the index before removing the
 * pair.
 */
#include "catalogue/file_access.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "errors.h"

namespace trovane {
namespace {

std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  // A path that cannot be resolved, such as one that does not exist yet, is used as given.
  return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

bool Writable(const std::string& path) {
  // AT_EACCESS checks with the effective ids, as an open by this process would.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Every connection that has a log's index open holds a read lock on this byte of it (SQLite's
// Unix locking: the lock bytes start at 120, and this one follows the eight WAL locks).
constexpr off_t kIndexInUseByte = 128;

bool IndexInUse(const std::string& index) {
  const int fd = ::open(index.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  // A missing index means nobody has it open; any other failure to open it counts as in use, so
  // nothing is removed.
  if (fd < 0) return errno != ENOENT;
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = kIndexInUseByte;
  byte.l_len = 1;
  // F_OFD_GETLK reports a conflicting lock without taking one, and asking about a write lock finds
  // any read lock that another holder has. A failed call also counts as in use.
  const bool in_use = ::fcntl(fd, F_OFD_GETLK, &byte) != 0 || byte.l_type != F_UNLCK;
  ::close(fd);
  return in_use;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void RequireRegularFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) ThrowOsError(ErrorKind::kCatalogue, errno, path);
  if (!S_ISREG(st.st_mode)) {
    Throw(ErrorKind::kCatalogue, ErrorCode::kAccessError, path);
  }
}

bool MayWrite(const std::string& path) {
  return WriteRefusal(path) == 0;
}

int WriteRefusal(const std::string& path) {
  const std::string file = ResolvedPath(path);
  if (!Writable(file)) return errno;
  // The directory needs both write and search permission, because the log is created inside it.
  if (::faccessat(AT_FDCWD, DirectoryOf(file).c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

void RemoveStrangersEmptyLog(const std::string& path) {
  const std::string file = ResolvedPath(path);
  const std::string log = file + "-wal";
  const std::string index = file + "-shm";
  struct stat st {};
  if (::lstat(log.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return;
  const bool index_there = ::lstat(index.c_str(), &st) == 0;
  // When this user can write both files, SQLite can use them as they are.
  if (Writable(log) && (!index_there || Writable(index))) return;
  if (index_there && IndexInUse(index)) return;
  ::unlink(index.c_str());
  ::unlink(log.c_str());
}

}  // namespace trovane
