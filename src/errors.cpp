#include "errors.h"

#include "cp437.h"

#include <cerrno>
#include <sys/stat.h>

namespace trovane {

std::string_view OsErrorText(int error_number) {
  using namespace error_text;
  switch (error_number) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EIO:
      return kDeviceIo;
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case ELOOP:
    case EBUSY:
      return kAccessError;
    case ENAMETOOLONG:
    case EINVAL:
      return kBadFileName;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    case ETIMEDOUT:
      return kDeviceTimeout;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kDeviceIo;
  }
}

std::string_view OsErrorTextForPath(int error_number, const std::string& path) {
  if (error_number == ENOENT && !path.empty()) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st {};
      const std::string directory = path.substr(0, slash);
      if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return error_text::kPathNotFound;
      }
    }
  }
  return OsErrorText(error_number);
}

void ThrowOsError(ErrorKind kind, int error_number, const std::string& path) {
  throw Error(kind, std::string(OsErrorTextForPath(error_number, path)), path);
}

std::string ErrorMessage(const Error& error) {
  std::string message = error.what();
  if (!error.path().empty()) {
    message += '\n';
    message += LocaleToCp437(error.path());
  }
  return message;
}

}  // namespace trovane
