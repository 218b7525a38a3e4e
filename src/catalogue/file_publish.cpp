#include "catalogue/file_publish.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "errors.h"

namespace trovane {
namespace {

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

std::string CreateSiblingTempFile(const std::string& path) {
  const auto seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0;; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".new-%d-%llx", static_cast<int>(::getpid()),
                  (seed + attempt * 0x9E3779B97F4A7C15ULL) & 0xFFFFFFFFFFULL);
    const std::string temp = path + suffix;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return temp;
    }
    if (errno != EEXIST || attempt > 100) ThrowOsError(ErrorKind::kCatalogue, errno, path);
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
