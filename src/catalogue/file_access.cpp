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
    throw Error(ErrorKind::kCatalogue, std::string(error_text::kAccessError), path);
  }
}

bool MayWrite(const std::string& path) {
  char resolved[PATH_MAX];
  const std::string file = ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return false;
  return ::faccessat(AT_FDCWD, DirectoryOf(file).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace trovane
