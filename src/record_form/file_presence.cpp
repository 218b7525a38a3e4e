/*
 * Calls stat once and reports the path missing only for ENOENT or ENOTDIR.
 */
#include "record_form/file_presence.h"

#include <sys/stat.h>

#include <cerrno>

namespace trovane {

bool FileIsMissing(const std::string& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

}  // namespace trovane
