#include "catalogue/file_publish.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

#include "errors.h"

namespace trovane {
namespace {

constexpr std::string_view kTempMark = ".new-";

// The side files SQLite may make beside a database file.
constexpr const char* kSideSuffixes[] = {"-wal", "-shm", "-journal"};

// The byte a maker locks: SQLite locks only bytes from 1 GiB on, so the two never meet.
constexpr off_t kMakerLockByte = 0;

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void Sync(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) ThrowOsError(ErrorKind::kCatalogue, errno, path);
  const int rc = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (rc != 0) ThrowOsError(ErrorKind::kCatalogue, error, path);
}

bool IsEmptyRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// Renames without replacing: false when `path` exists.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) ThrowOsError(ErrorKind::kCatalogue, errno, to);
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing name just as well.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    ThrowOsError(ErrorKind::kCatalogue, errno, to);
  }
  ::unlink(from.c_str());
  return true;
}

}  // namespace

SiblingTempFile::SiblingTempFile(const std::string& path) {
  const auto seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0;; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%.*s%d-%llx", static_cast<int>(kTempMark.size()),
                  kTempMark.data(), static_cast<int>(::getpid()),
                  (seed + attempt * 0x9E3779B97F4A7C15ULL) & 0xFFFFFFFFFFULL);
    const std::string temp = path + suffix;
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      name_ = temp;
      fd_ = fd;
      break;
    }
    if (errno != EEXIST || attempt > 100) ThrowOsError(ErrorKind::kCatalogue, errno, path);
  }
  // An open file description's own lock: SQLite's connections to the file in this process
  // neither release it nor are released by it while this descriptor stays open.
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = kMakerLockByte;
  byte.l_len = 1;
  ::fcntl(fd_, F_OFD_SETLK, &byte);  // a file system without locks: the process id must do
}

SiblingTempFile::~SiblingTempFile() {
  ::close(fd_);
}

namespace {

// "<pid>-<hex>" and at most one side suffix after the mark; the process id, or -1.
int MakerOf(std::string_view rest, std::string_view& side) {
  side = {};
  for (const char* suffix : kSideSuffixes) {
    const std::string_view s(suffix);
    if (rest.size() > s.size() && rest.substr(rest.size() - s.size()) == s) {
      side = s;
      rest.remove_suffix(s.size());
      break;
    }
  }
  const auto dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size()) {
    return -1;
  }
  int pid = 0;
  for (const char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return -1;
    pid = pid * 10 + (c - '0');
  }
  for (const char c : rest.substr(dash + 1)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!hex) return -1;
  }
  return pid > 0 ? pid : -1;
}

bool ProcessExists(int pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Whether someone holds the maker's lock on `file`; a file that cannot be looked at counts as
// held.
bool MakerLockHeld(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT;
  struct stat st {};
  bool held = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
  if (!held) {
    struct flock byte {};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = kMakerLockByte;
    byte.l_len = 1;
    held = ::fcntl(fd, F_OFD_GETLK, &byte) != 0 || byte.l_type != F_UNLCK;
  }
  ::close(fd);
  return held;
}

}  // namespace

void RemoveAbandonedTempFiles(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const auto slash = path.find_last_of('/');
  const std::string prefix =
      (slash == std::string::npos ? path : path.substr(slash + 1)) + std::string(kTempMark);
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return;
  // Each temporary file by its name, with the side files found beside it.
  std::map<std::string, int> makers;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name(entry->d_name);
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    std::string_view side;
    const int pid = MakerOf(name.substr(prefix.size()), side);
    if (pid < 0) continue;
    name.remove_suffix(side.size());
    makers.emplace(directory + "/" + std::string(name), pid);
  }
  ::closedir(listing);
  for (const auto& [temp, pid] : makers) {
    if (ProcessExists(pid) || MakerLockHeld(temp)) continue;
    ::unlink(temp.c_str());
    for (const char* suffix : kSideSuffixes)
      ::unlink((temp + suffix).c_str());
  }
}

bool PublishFile(const std::string& temp, const std::string& path) {
  Sync(temp, O_RDONLY);
  if (!RenameNoReplace(temp, path)) {
    if (!IsEmptyRegularFile(path)) return false;
    if (::rename(temp.c_str(), path.c_str()) != 0) ThrowOsError(ErrorKind::kCatalogue, errno, path);
  }
  Sync(DirectoryOf(path), O_RDONLY | O_DIRECTORY);
  return true;
}

void RemoveDatabaseFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    ::unlink((path + suffix).c_str());
  }
}

}  // namespace trovane
