#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace trovane {

// Where an error came from decides what a long command does with it: the import skips a file
// or a record that fails on its own, but stops when the catalogue or the form itself fails.
enum class ErrorKind {
  kCatalogue,  // the catalogue file or the table engine as a whole (disk full, I/O, damage)
  kRecord,     // one record refused: a duplicate key, no current record
  kFile,       // one outside file or device: a module file, a directory, a report destination
  kInput,      // the form's own fields ("Overflow")
};

// What went wrong, told apart by code and never by text: the text is the user's, and one table
// (ErrorText) holds it.
enum class ErrorCode {
  kNoCurrentRecord,
  kDuplicate,
  kIndexNotFound,
  kNullIndex,
  kTypeMismatch,
  kInvalidName,
  kTableNotFound,
  kInvalidColumn,
  kNeedsRepair,
  kBusy,
  kRecordChanged,
  kOverflow,
  kOutOfMemory,
  kDeviceTimeout,
  kDeviceFault,
  kFileNotFound,
  kDeviceIo,
  kDiskFull,
  kBadFileName,
  kDeviceUnavailable,
  kPermissionDenied,
  kAccessError,
  kPathNotFound,
};

// The DOS program's wording, the texts the user reads. Tests compare against these names.
namespace error_text {
inline constexpr std::string_view kNoCurrentRecord = "No current record";
inline constexpr std::string_view kDuplicate = "Duplicate value for unique index";
inline constexpr std::string_view kIndexNotFound = "Index not found";
inline constexpr std::string_view kNullIndex = "Invalid operation on NULL index";
inline constexpr std::string_view kTypeMismatch = "Type mismatch";
inline constexpr std::string_view kInvalidName = "Invalid name";
inline constexpr std::string_view kTableNotFound = "Table not found";
inline constexpr std::string_view kInvalidColumn = "Invalid column";
inline constexpr std::string_view kNeedsRepair = "Database needs repair";
inline constexpr std::string_view kBusy = "Database is busy";
inline constexpr std::string_view kRecordChanged = "Record changed by another program";
// The line under the error of a write whose flush to the disk failed: what the disk holds is
// unknown until the program starts again.
// The line under "Permission denied" when the file system is mounted read-only: the table maps
// that to "Permission denied", but the user must know that no change of permissions helps.
inline constexpr std::string_view kReadOnlyFileSystem = "Read-only file system";
inline constexpr std::string_view kUncertainWrite =
    "The change may or may not be stored. Restart the program before making other changes.";
inline constexpr std::string_view kOverflow = "Overflow";
inline constexpr std::string_view kOutOfMemory = "Out of memory";
inline constexpr std::string_view kDeviceTimeout = "Device timeout";
inline constexpr std::string_view kDeviceFault = "Device fault";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kDeviceIo = "Device I/O error";
inline constexpr std::string_view kDiskFull = "Disk full";
inline constexpr std::string_view kBadFileName = "Bad file name";
inline constexpr std::string_view kDeviceUnavailable = "Device unavailable";
inline constexpr std::string_view kPermissionDenied = "Permission denied";
inline constexpr std::string_view kAccessError = "Path/File access error";
inline constexpr std::string_view kPathNotFound = "Path not found";
}  // namespace error_text

// The one table from code to the user's text.
constexpr std::string_view ErrorText(ErrorCode code) {
  using namespace error_text;
  switch (code) {
    case ErrorCode::kNoCurrentRecord: return kNoCurrentRecord;
    case ErrorCode::kDuplicate: return kDuplicate;
    case ErrorCode::kIndexNotFound: return kIndexNotFound;
    case ErrorCode::kNullIndex: return kNullIndex;
    case ErrorCode::kTypeMismatch: return kTypeMismatch;
    case ErrorCode::kInvalidName: return kInvalidName;
    case ErrorCode::kTableNotFound: return kTableNotFound;
    case ErrorCode::kInvalidColumn: return kInvalidColumn;
    case ErrorCode::kNeedsRepair: return kNeedsRepair;
    case ErrorCode::kBusy: return kBusy;
    case ErrorCode::kRecordChanged: return kRecordChanged;
    case ErrorCode::kOverflow: return kOverflow;
    case ErrorCode::kOutOfMemory: return kOutOfMemory;
    case ErrorCode::kDeviceTimeout: return kDeviceTimeout;
    case ErrorCode::kDeviceFault: return kDeviceFault;
    case ErrorCode::kFileNotFound: return kFileNotFound;
    case ErrorCode::kDeviceIo: return kDeviceIo;
    case ErrorCode::kDiskFull: return kDiskFull;
    case ErrorCode::kBadFileName: return kBadFileName;
    case ErrorCode::kDeviceUnavailable: return kDeviceUnavailable;
    case ErrorCode::kPermissionDenied: return kPermissionDenied;
    case ErrorCode::kAccessError: return kAccessError;
    case ErrorCode::kPathNotFound: return kPathNotFound;
  }
  return kDeviceIo;
}

// An error the user sees as one line of text, the DOS program's wording, and the path it
// concerns when there is one (the catalogue, a directory, a module file, a report destination):
// the text alone does not tell the user which file to look at. A note, when there is one, is a
// further line of the program's own (how far an import got) after the text.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, ErrorCode code, std::string path = {}, std::string note = {});

  ErrorKind kind() const noexcept { return kind_; }
  ErrorCode code() const noexcept { return code_; }
  // The path as the file system's bytes (the locale's encoding); empty when none.
  const std::string& path() const noexcept { return path_; }
  const std::string& note() const noexcept { return note_; }

  // The same error, naming `path`.
  Error WithPath(std::string path) const { return Error(kind_, code_, std::move(path), note_); }
  // The same error with `note` as its further line.
  Error WithNote(std::string note) const { return Error(kind_, code_, path_, std::move(note)); }

 private:
  ErrorKind kind_;
  ErrorCode code_;
  std::string path_;
  std::string note_;
};

// The one way to raise an error of the program's own.
[[noreturn]] void Throw(ErrorKind kind, ErrorCode code, std::string path = {});

// The error's text for a message box, in code page 437: the text, and the path on the line
// after it when there is one.
std::string ErrorMessage(const Error& error);

// The code for an operating-system error number (errno).
ErrorCode OsErrorCode(int error_number);

// As OsErrorCode, but a missing file whose directory is missing too is "Path not found",
// the way DOS told the two apart.
ErrorCode OsErrorCodeForPath(int error_number, const std::string& path);

// The error for an operating-system error number, naming `path`; a read-only file system has
// kReadOnlyFileSystem as its note.
Error OsError(ErrorKind kind, int error_number, const std::string& path = {});
[[noreturn]] void ThrowOsError(ErrorKind kind, int error_number, const std::string& path = {});

}  // namespace trovane
