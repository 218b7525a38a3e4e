#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct stat;

namespace trovane {

// What one directory lookup found, in the shape of a FAT directory entry. One instance lives
// in the program's state for the whole run: a lookup that finds nothing sets only Year to 0 and
// leaves the rest from the lookup before it, which the date and time texts then show.
struct FileFacts {
  std::int16_t Year = 0;  // 1980 to 2107; 0 after a lookup that found nothing
  std::int16_t Month = 0;
  std::int16_t Day = 0;
  std::int16_t Hour = 0;
  std::int16_t Minute = 0;
  std::int16_t Second = 0;  // always even: the entry keeps seconds in steps of two
  std::int32_t Size = 0;
  std::int16_t Attribute = 0;  // DOS attribute bits; nothing in the program reads them
};

// DOS attribute bits, as GetFileFacts derives them from a Linux file's mode and name.
inline constexpr std::int16_t kAttributeReadOnly = 1;
inline constexpr std::int16_t kAttributeHidden = 2;
inline constexpr std::int16_t kAttributeDirectory = 16;
inline constexpr std::int16_t kAttributeArchive = 32;

// The track title of the module file at path: the bytes in front of the first NUL among the
// file's first 2107 bytes, at most 19 of them, exactly as they stand (blanks, control
// characters and bytes above 127 included). Bytes past the end of a short file count as NUL; a
// header with no NUL at all gives its first 19 bytes. A file that cannot be opened or read, or
// that is not a regular file, throws Error(ErrorKind::kFile, ...) with the path.
std::string ReadModuleTitle(const std::string& path);

// What the import takes from one module file: its track title, as ReadModuleTitle reads it, and
// its size, date, time and attributes into facts, as GetFileFacts finds them; both through the
// one descriptor the file is opened on, so they always belong to the same file, even when its
// name is removed or replaced meanwhile. Opening never waits, and only a regular file (or a
// link leading to one) is read: anything else throws Error(ErrorKind::kFile, "Path/File access
// error"). Every error (the operating system's text, "Overflow" for a file larger than
// 2,147,483,647 bytes) is of kind kFile, carries the path, and leaves facts as they were.
std::string ReadModuleFile(const std::string& path, FileFacts& facts);

// Fills facts from the file at path (a symbolic link is followed): its modification time in
// local time with the seconds rounded down to even, clamped to what a FAT entry can hold
// (before 1980 gives 1980-01-01 00:00:00, after 2107 gives 2107-12-31 23:59:58), its size and
// its attributes. A path that names nothing sets Year to 0 and leaves every other field as it
// was; the caller is not told otherwise. A file larger than 2,147,483,647 bytes cannot be
// catalogued: facts are left as after a failed lookup and Error(ErrorKind::kFile, "Overflow")
// is thrown with the path.
void GetFileFacts(const std::string& path, FileFacts& facts);

// Fills facts from an entry already found (by stat or fstat) for the file at path, as
// GetFileFacts does: the path only decides the hidden attribute and names the file in an error.
// A file larger than 2,147,483,647 bytes throws Error(ErrorKind::kFile, "Overflow") with the
// path and leaves facts as they were.
void SetFileFacts(const struct stat& entry, const std::string& path, FileFacts& facts);

// The track title by ReadModuleTitle's rule, from the file's first bytes (all of a short file,
// or at least its first 19).
std::string TitleFromHeader(std::span<const std::byte> first_bytes);

// The decimal text of n, with "0" put in front when it has one character ("07", "12").
std::string TwoDigitText(int n);

// "MM-DD-YYYY"; after a failed lookup the year part is "0".
std::string DateText(const FileFacts& facts);

// "HH:MM:SS".
std::string TimeText(const FileFacts& facts);

}  // namespace trovane
