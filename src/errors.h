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

// An error the user sees as one line of text, the DOS program's wording, and the path it
// concerns when there is one (the catalogue, a directory, a module file, a report destination):
// the text alone does not tell the user which file to look at.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& text, std::string path = {})
      : std::runtime_error(text), kind_(kind), path_(std::move(path)) {}
  ErrorKind kind() const noexcept { return kind_; }
  // The path as the file system's bytes (the locale's encoding); empty when none.
  const std::string& path() const noexcept { return path_; }

 private:
  ErrorKind kind_;
  std::string path_;
};

// The error's text for a message box, in code page 437: the text, and the path on the line
// after it when there is one.
std::string ErrorMessage(const Error& error);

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

// The text the program shows for an operating-system error number (errno).
std::string_view OsErrorText(int error_number);

// As OsErrorText, but a missing file whose directory is missing too is "Path not found",
// the way DOS told the two apart.
std::string_view OsErrorTextForPath(int error_number, const std::string& path);

[[noreturn]] void ThrowOsError(ErrorKind kind, int error_number, const std::string& path = {});

}  // namespace trovane
