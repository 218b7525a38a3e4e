#include "import/file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <limits>
#include <utility>

#include "errors.h"
#include "import/file_descriptor.h"

namespace trovane {
namespace {

// A module keeps its title in the first 20 bytes of a 2107-byte header; the DOS program read
// the whole header and cut the title at the first NUL, at most 19 bytes in.
constexpr std::size_t kHeaderSize = 2107;
constexpr std::size_t kMaxTitle = 19;

// The last component of path names a hidden file when it starts with '.', the Linux way of
// hiding; "." and ".." are the directories themselves, not hidden names.
bool IsHiddenName(const std::string& path) {
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/')
    name.remove_suffix(1);
  const auto slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

// A FAT entry holds years 1980 to 2107 and seconds in steps of two; a time outside that range
// is pinned to its nearest end so the date text is still a real date.
void SetEntryTime(std::time_t time, FileFacts& facts) {
  std::tm local{};
  const bool converted = localtime_r(&time, &local) != nullptr;
  const long long year = converted ? 1900LL + local.tm_year : (time < 0 ? 0 : 10000);
  if (year < 1980) {
    local = std::tm{};
    local.tm_year = 1980 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 1;
  } else if (year > 2107) {
    local = std::tm{};
    local.tm_year = 2107 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
  }
  facts.Year = static_cast<std::int16_t>(1900 + local.tm_year);
  facts.Month = static_cast<std::int16_t>(local.tm_mon + 1);
  facts.Day = static_cast<std::int16_t>(local.tm_mday);
  facts.Hour = static_cast<std::int16_t>(local.tm_hour);
  facts.Minute = static_cast<std::int16_t>(local.tm_min);
  // A leap second (60) would not fit the entry's five bits; it belongs to the minute's end.
  facts.Second = static_cast<std::int16_t>(std::min(local.tm_sec, 59) & ~1);
}

// Opens a module file for reading without ever waiting: a FIFO or a device put in a module
// file's place would otherwise hold open() (and with it the whole import) for ever. Only a
// regular file is read; the check is made on the open descriptor, so it holds for the file
// that is read, not for whatever the name meant a moment before.
FileDescriptor OpenModule(const std::string& path, struct stat& entry) {
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) ThrowOsError(ErrorKind::kFile, errno, path);
  if (fstat(file.get(), &entry) != 0) ThrowOsError(ErrorKind::kFile, errno, path);
  if (!S_ISREG(entry.st_mode)) {
    Throw(ErrorKind::kFile, ErrorCode::kAccessError, path);
  }
  return file;
}

std::string ReadTitle(const FileDescriptor& file, const std::string& path) {
  std::array<char, kHeaderSize> header{};  // zero-filled: bytes past a short file count as NUL
  std::size_t filled = 0;
  while (filled < header.size()) {
    const ssize_t got = read(file.get(), header.data() + filled, header.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowOsError(ErrorKind::kFile, errno, path);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }

  return TitleFromHeader(std::as_bytes(std::span(header)));
}

}  // namespace

void SetFileFacts(const struct stat& entry, const std::string& path, FileFacts& facts) {
  if (entry.st_size > std::numeric_limits<std::int32_t>::max()) {
    Throw(ErrorKind::kFile, ErrorCode::kOverflow, path);
  }
  SetEntryTime(entry.st_mtim.tv_sec, facts);
  facts.Size = static_cast<std::int32_t>(entry.st_size);
  std::int16_t attribute = 0;
  // The owner's write permission stands for DOS's read-only flag, as file servers for DOS
  // clients have always mapped it.
  if ((entry.st_mode & S_IWUSR) == 0) attribute |= kAttributeReadOnly;
  if (IsHiddenName(path)) attribute |= kAttributeHidden;
  if (S_ISDIR(entry.st_mode)) attribute |= kAttributeDirectory;
  if (S_ISREG(entry.st_mode)) attribute |= kAttributeArchive;
  facts.Attribute = attribute;
}

std::string TitleFromHeader(std::span<const std::byte> first_bytes) {
  // Searching only the first kMaxTitle bytes also settles a header with no NUL at all; bytes
  // past the end of a short file count as NUL.
  const auto head = first_bytes.first(std::min(first_bytes.size(), kMaxTitle));
  const auto title_end = std::find(head.begin(), head.end(), std::byte{0});
  return std::string(reinterpret_cast<const char*>(head.data()),
                     static_cast<std::size_t>(title_end - head.begin()));
}

std::string ReadModuleTitle(const std::string& path) {
  struct stat entry {};
  const FileDescriptor file = OpenModule(path, entry);
  return ReadTitle(file, path);
}

void GetFileFacts(const std::string& path, FileFacts& facts) {
  facts.Year = 0;
  struct stat entry {};
  if (stat(path.c_str(), &entry) != 0) return;
  SetFileFacts(entry, path, facts);
}

std::string ReadModuleFile(const std::string& path, FileFacts& facts) {
  struct stat entry {};
  const FileDescriptor file = OpenModule(path, entry);
  std::string title = ReadTitle(file, path);
  FileFacts found = facts;
  SetFileFacts(entry, path, found);
  facts = found;
  return title;
}

std::string TwoDigitText(int n) {
  std::string text = std::to_string(n);
  if (text.size() == 1) text.insert(text.begin(), '0');
  return text;
}

std::string DateText(const FileFacts& facts) {
  return TwoDigitText(facts.Month) + "-" + TwoDigitText(facts.Day) + "-" +
         std::to_string(facts.Year);
}

std::string TimeText(const FileFacts& facts) {
  return TwoDigitText(facts.Hour) + ":" + TwoDigitText(facts.Minute) + ":" +
         TwoDigitText(facts.Second);
}

}  // namespace trovane
