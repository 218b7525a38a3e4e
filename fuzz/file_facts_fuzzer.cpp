// Reads the title and the directory facts of a file holding arbitrary bytes. The input is the
// whole file; when it has at least eight bytes, its last eight also set the file's modification
// time, so that times far outside what a FAT entry can hold reach the clamping.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "import/file_facts.h"

namespace trovane {
namespace {

constexpr std::size_t kHeaderSize = 2107;
constexpr std::size_t kMaxTitle = 19;

// One file per process, rewritten for every input: creating a new file each time would spend
// the run on the file system instead of on the code. Derived from the process id rather than
// kept in a variable, so that several fuzzing processes never share it.
std::string InputPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/trovane-file-facts-fuzz-" +
         std::to_string(getpid()) + ".mod";
}

void RemoveInputFile() {
  unlink(InputPath().c_str());
}

// False when the file could not be written; the input then tests nothing. The file is
// overwritten and then cut to length, not emptied first: ext4 flushes a file to disk when it
// is closed after being truncated to nothing, which would slow the run down a hundredfold.
bool WriteInputFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  if (ok && bytes.size() >= 8) {
    std::int64_t seconds = 0;
    std::memcpy(&seconds, bytes.data() + bytes.size() - 8, sizeof seconds);
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    // The file system may refuse a time it cannot store; the file then keeps the present.
    futimens(fd, times);
  }
  return close(fd) == 0 && ok;
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Digits everywhere except the separators at the given positions.
bool HasShape(const std::string& text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

void CheckTitle(std::string_view input, const std::string& title) {
  FuzzCheck(title.size() <= kMaxTitle, "a title has at most 19 bytes");
  FuzzCheck(input.substr(0, title.size()) == title, "a title is the start of the file");
  FuzzCheck(title.find('\0') == std::string::npos, "a title holds no NUL");
  // It stops only at the 19-byte limit, at a NUL, or where the file ends.
  if (title.size() < kMaxTitle && title.size() < input.size()) {
    FuzzCheck(input[title.size()] == '\0', "a short title ends at the first NUL");
  }
}

void CheckFacts(std::string_view input, const FileFacts& facts) {
  FuzzCheck(facts.Year >= 1980 && facts.Year <= 2107, "the year fits a FAT entry");
  FuzzCheck(facts.Month >= 1 && facts.Month <= 12, "the month is a month");
  FuzzCheck(facts.Day >= 1 && facts.Day <= DaysInMonth(facts.Year, facts.Month),
            "the day is a day of that month");
  FuzzCheck(facts.Hour >= 0 && facts.Hour <= 23, "the hour is an hour");
  FuzzCheck(facts.Minute >= 0 && facts.Minute <= 59, "the minute is a minute");
  FuzzCheck(facts.Second >= 0 && facts.Second <= 58 && facts.Second % 2 == 0,
            "the second is even and at most 58");
  FuzzCheck(facts.Size == static_cast<std::int32_t>(input.size()), "the size is the file's");
  FuzzCheck(facts.Attribute == kAttributeArchive, "a writable plain file is only an archive");
  FuzzCheck(HasShape(DateText(facts), "99-99-9999"), "the date text reads MM-DD-YYYY");
  FuzzCheck(HasShape(TimeText(facts), "99:99:99"), "the time text reads HH:MM:SS");
}

bool SameExceptYear(const FileFacts& a, const FileFacts& b) {
  return a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour && a.Minute == b.Minute &&
         a.Second == b.Second && a.Size == b.Size && a.Attribute == b.Attribute;
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(trovane::RemoveInputFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string path = InputPath();
  if (!WriteInputFile(path, input)) return 0;

  CheckTitle(input.substr(0, kHeaderSize), ReadModuleTitle(path));

  FileFacts facts;
  GetFileFacts(path, facts);
  CheckFacts(input, facts);

  // A lookup that finds nothing clears the year and keeps everything else.
  FileFacts after_miss = facts;
  GetFileFacts(path + ".missing", after_miss);
  FuzzCheck(after_miss.Year == 0, "a failed lookup sets the year to 0");
  FuzzCheck(SameExceptYear(after_miss, facts), "a failed lookup keeps every other field");
  FuzzCheck(HasShape(DateText(after_miss), "99-99-0"),
            "after a failed lookup the date text ends in the year 0");
  return 0;
}
