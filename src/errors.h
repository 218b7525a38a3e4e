#pragma once

#include <cstddef>
#include <iterator>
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
// (kErrorTexts) holds it.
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
  // Not a code: how many there are, so that the table of texts can be checked to hold each.
  kCount,
};

struct ErrorTextEntry {
  ErrorCode code;
  std::string_view text;
};

// The DOS program's wording, the texts the user reads, one for each code in the codes' order.
// Tests compare against ErrorText, never against a copy of the wording.
inline constexpr ErrorTextEntry kErrorTexts[] = {
    {ErrorCode::kNoCurrentRecord, "No current record"},
    {ErrorCode::kDuplicate, "Duplicate value for unique index"},
    {ErrorCode::kIndexNotFound, "Index not found"},
    {ErrorCode::kNullIndex, "Invalid operation on NULL index"},
    {ErrorCode::kTypeMismatch, "Type mismatch"},
    {ErrorCode::kInvalidName, "Invalid name"},
    {ErrorCode::kTableNotFound, "Table not found"},
    {ErrorCode::kInvalidColumn, "Invalid column"},
    {ErrorCode::kNeedsRepair, "Database needs repair"},
    {ErrorCode::kBusy, "Database is busy"},
    {ErrorCode::kRecordChanged, "Record changed by another program"},
    {ErrorCode::kOverflow, "Overflow"},
    {ErrorCode::kOutOfMemory, "Out of memory"},
    {ErrorCode::kDeviceTimeout, "Device timeout"},
    {ErrorCode::kDeviceFault, "Device fault"},
    {ErrorCode::kFileNotFound, "File not found"},
    {ErrorCode::kDeviceIo, "Device I/O error"},
    {ErrorCode::kDiskFull, "Disk full"},
    {ErrorCode::kBadFileName, "Bad file name"},
    {ErrorCode::kDeviceUnavailable, "Device unavailable"},
    {ErrorCode::kPermissionDenied, "Permission denied"},
    {ErrorCode::kAccessError, "Path/File access error"},
    {ErrorCode::kPathNotFound, "Path not found"},
};

constexpr bool ErrorTextsInCodeOrder() {
  for (std::size_t i = 0; i < std::size(kErrorTexts); ++i) {
    if (static_cast<std::size_t>(kErrorTexts[i].code) != i) return false;
  }
  return std::size(kErrorTexts) == static_cast<std::size_t>(ErrorCode::kCount);
}
static_assert(ErrorTextsInCodeOrder(), "kErrorTexts holds every ErrorCode once, in their order");

constexpr std::string_view ErrorText(ErrorCode code) {
  // A value outside the codes reads as the catch-all I/O error.
  const bool known = code >= ErrorCode{} && code < ErrorCode::kCount;
  return kErrorTexts[static_cast<std::size_t>(known ? code : ErrorCode::kDeviceIo)].text;
}

namespace error_text {
// The line under the error of a write whose flush to the disk failed: what the disk holds is
// unknown until the program starts again.
// The line under "Permission denied" when the file system is mounted read-only: the table maps
// that to "Permission denied", but the user must know that no change of permissions helps.
inline constexpr std::string_view kReadOnlyFileSystem = "Read-only file system";
inline constexpr std::string_view kUncertainWrite =
    "The change may or may not be stored. Restart the program before making other changes.";
}  // namespace error_text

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
