#include "import/module_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "errors.h"

namespace trovane {
namespace {

bool IsRegularFile(const std::string& directory, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return stat((directory + entry.d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool IsModuleFileName(std::string_view name) {
  if (name.size() < 4) return false;
  std::string extension(name.substr(name.size() - 4));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
  return extension == ".mod";
}

std::vector<std::string> ListModuleFiles(const std::string& directory) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) {
    const int error = errno;
    // A directory that is not there is a path not found, whatever part of it is missing.
    if (error == ENOENT || error == ENOTDIR) {
      Throw(ErrorKind::kFile, ErrorCode::kPathNotFound, directory);
    }
    ThrowOsError(ErrorKind::kFile, error, directory);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.front() == '.' || !IsModuleFileName(name)) continue;
    if (IsRegularFile(directory, *entry)) names.push_back(name);
    errno = 0;
  }
  if (errno != 0) ThrowOsError(ErrorKind::kFile, errno, directory);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace trovane
