/*
 * Builds the program's errors and maps operating-system error numbers to error codes. An Error's
 * message is its code's text, with any note on a further line. OsErrorCodeForPath tells a missing
 * file apart from a missing directory, and OsError adds the read-only note for EROFS. ErrorMessage
 * appends the path for a message box.
 */
#include "errors.h"

#include "cp437.h"

#include <cerrno>
#include <sys/stat.h>

namespace trovane {

namespace {

std::string FullText(ErrorCode code, const std::string& note) {
  std::string text(ErrorText(code));
  // The note becomes a second line of what(), so every place that shows the message shows it too;
  // an empty note adds nothing.
  if (!note.empty()) text += "\n" + note;
  return text;
}

}  // namespace

Error::Error(ErrorKind kind, ErrorCode code, std::string path, std::string note)
    : std::runtime_error(FullText(code, note)),
      kind_(kind),
      code_(code),
      path_(std::move(path)),
      note_(std::move(note)) {}


void Throw(ErrorKind kind, ErrorCode code, std::string path) {
  throw Error(kind, code, std::move(path));
}

ErrorCode OsErrorCode(int error_number) {
  using enum ErrorCode;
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
      // Any error number not listed here reads as "Device I/O error".
      return kDeviceIo;
  }
}

ErrorCode OsErrorCodeForPath(int error_number, const std::string& path) {
  // For "/music/a/x.mod", the directory "/music/a" is checked: if it is missing or not a
  // directory, the result is "Path not found". A bare name, or a file directly under the root
  // (slash at 0), keeps "File not found".
  if (error_number == ENOENT && !path.empty()) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st {};
      const std::string directory = path.substr(0, slash);
      if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return ErrorCode::kPathNotFound;
      }
    }
  }
  return OsErrorCode(error_number);
}

Error OsError(ErrorKind kind, int error_number, const std::string& path) {
  return Error(kind, OsErrorCodeForPath(error_number, path), path,
               error_number == EROFS ? std::string(error_text::kReadOnlyFileSystem) : "");
}

void ThrowOsError(ErrorKind kind, int error_number, const std::string& path) {
  throw OsError(kind, error_number, path);
}

std::string ErrorMessage(const Error& error) {
  std::string message = error.what();
  if (!error.path().empty()) {
    message += '\n';
    // The path is held as the locale's bytes, while message box text is code page 437, so it is
    // converted here.
    message += LocaleToCp437(error.path());
  }
  return message;
}

}  // namespace trovane
