/*
 * Checks how a module file's title is read and how the date, time, size and attribute of its
 * directory entry are filled in. The fixture makes a fresh temporary directory for each test and
 * sets TZ to UTC, so expected local dates are fixed numbers. It puts the caller's TZ back and
 * removes the directory afterwards. Helpers write files with exact bytes, set modification times
 * to the nanosecond and build UTC times from calendar fields. The cases cover the nineteen-byte
 * title, even-second rounding, year clamping, failed lookups, symbolic links, the 32-bit size
 * limit, attribute bits and ReadModuleFile, which gives the title and the facts together.
 */
#include "import/file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include "errors.h"

namespace trovane {
namespace {

using namespace std::string_literals;

class FileFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X characters in place, which is why the pattern lives in a mutable
    // std::string and is copied into dir_ only after the call succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "trovane-facts-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The caller's TZ is saved before UTC0 replaces it. An unset TZ leaves saved_tz_ empty, so
    // TearDown unsets TZ instead of setting it to an empty string.
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
    UseTimeZone("UTC0");
  }

  void TearDown() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // tzset makes the C library read TZ again; without it, local time conversions later in the
    // same process would keep the test's zone.
    tzset();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(dir_, ignored);
  }

  // A POSIX rule such as "EST5" needs no zone files, so the test means the same everywhere.
  static void UseTimeZone(const char* rule) {
    setenv("TZ", rule, 1);
    tzset();
  }

  // Only joins the name to the test directory and creates nothing, so it also builds paths to
  // files and directories that do not exist.
  std::string Path(std::string_view name) const { return (dir_ / name).string(); }

  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string path = Path(name);
    // Binary mode and an explicit length keep embedded NUL bytes and CR/LF exactly as given. The
    // temporary stream is flushed and closed at the end of the statement, before the path is
    // handed to the code under test.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
    return path;
  }

  static void SetModified(const std::string& path, std::time_t seconds, long nanoseconds = 0) {
    // The first timespec is the access time, left untouched by UTIME_OMIT; the second is the
    // modification time. AT_SYMLINK_NOFOLLOW sets a link's own time, which the symlink test needs
    // in order to tell link and target apart.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }

  // timegm reads the fields as UTC whatever TZ says; for example, Utc(1980, 1, 1, 0, 0, 0) gives
  // 315532800.
  static std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return timegm(&fields);
  }

  // Directory made in SetUp for this test; everything under it is removed in TearDown.
  std::filesystem::path dir_;

 private:
  std::optional<std::string> saved_tz_;
};

// Every case writes song.mod again, and std::ofstream truncates, so each case sees only its own
// bytes. A file with no NUL gives its first 19 bytes; for the 3000-byte alphabet that is
// "abcdefghijklmnopqrs". Blanks, control bytes and high bytes are kept unchanged.
TEST_F(FileFactsTest, TitleIsTheBytesBeforeTheFirstNulAtMostNineteen) {
  const std::string letters20 = "ABCDEFGHIJKLMNOPQRST";
  const std::string letters19 = letters20.substr(0, 19);
  std::string no_nul(3000, 'x');
  for (std::size_t i = 0; i < no_nul.size(); ++i)
    no_nul[i] = static_cast<char>('a' + i % 26);
  const struct {
    const char* name;
    std::string bytes;
    std::string title;
  } cases[] = {
      {"empty", "", ""},
      {"abc", "ABC", "ABC"},
      {"19 then nul", letters19 + "\0rest"s, letters19},
      {"19 and end", letters19, letters19},
      {"20 then nul", letters20 + "\0rest"s, letters19},
      {"20 and end", letters20, letters19},
      {"nul first", "\0ABC"s, ""},
      {"nul second", "A\0BC"s, "A"},
      {"nul later", "SONG\0more bytes\0"s, "SONG"},
      {"no nul in header", no_nul, no_nul.substr(0, 19)},
      {"nul after header", std::string(2107, 'y') + "\0"s, std::string(19, 'y')},
      {"blanks kept", "  my tune  \0"s, "  my tune  "},
      {"control and high bytes", "\x01\t\x1b\r\n\x7f\x80\xe9\xff|\0"s,
       "\x01\t\x1b\r\n\x7f\x80\xe9\xff|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadModuleTitle(Write("song.mod", c.bytes)), c.title);
  }
}

TEST_F(FileFactsTest, TitleOfAReadOnlyFileIsRead) {
  const std::string path = Write("ro.mod", "locked\0"s);
  // Mode 0444 takes away write permission, so the title has to come from an open that asks for
  // reading only.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(ReadModuleTitle(path), "locked");
}

// A missing file, a missing directory on the path and a directory in place of the file each give a
// kFile error with its own text.
TEST_F(FileFactsTest, TitleOfAFileThatCannotBeReadThrowsItsText) {
  std::filesystem::create_directory(Path("folder.mod"));
  const struct {
    std::string path;
    const char* text;
  } cases[] = {
      {Path("missing.mod"), "File not found"},
      {Path("no-such-dir/song.mod"), "Path not found"},
      {Path("folder.mod"), "Path/File access error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      ReadModuleTitle(c.path);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kFile);
      EXPECT_STREQ(error.what(), c.text);
    }
  }
}

TEST_F(FileFactsTest, DateAndTimeAreTheEntrysWithEvenSecondsAndClampedYears) {
  const struct {
    std::time_t modified;
    long nanoseconds;
    const char* date;
    const char* time;
  } cases[] = {
      {Utc(1980, 1, 1, 0, 0, 0), 0, "01-01-1980", "00:00:00"},
      {Utc(1994, 3, 7, 14, 5, 8), 0, "03-07-1994", "14:05:08"},
      {Utc(1994, 3, 7, 14, 5, 9), 999999999, "03-07-1994", "14:05:08"},
      {Utc(1993, 5, 17, 23, 59, 59), 0, "05-17-1993", "23:59:58"},
      {Utc(2107, 12, 31, 23, 59, 58), 0, "12-31-2107", "23:59:58"},
      {Utc(2107, 12, 31, 23, 59, 59), 0, "12-31-2107", "23:59:58"},
      {Utc(1979, 12, 31, 23, 59, 59), 0, "01-01-1980", "00:00:00"},
      {0, 0, "01-01-1980", "00:00:00"},
      {Utc(1960, 6, 15, 12, 0, 0), 0, "01-01-1980", "00:00:00"},
      {Utc(2108, 1, 1, 0, 0, 0), 0, "12-31-2107", "23:59:58"},
      {Utc(2500, 7, 4, 10, 11, 12), 0, "12-31-2107", "23:59:58"},
  };
  const std::string path = Write("dated.mod", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date + " "s + c.time + " from " + std::to_string(c.modified));
    SetModified(path, c.modified, c.nanoseconds);
    FileFacts facts;
    GetFileFacts(path, facts);
    EXPECT_EQ(DateText(facts), c.date);
    EXPECT_EQ(TimeText(facts), c.time);
  }
}

// The numeric fields hold the same rounded values as the texts: 9 seconds are stored as 8, and
// Size is the 3 bytes of "ABC".
TEST_F(FileFactsTest, FieldsHoldTheNumbersOfTheEntry) {
  const std::string path = Write("song.mod", "ABC");
  SetModified(path, Utc(1994, 3, 7, 14, 5, 9));
  FileFacts facts;
  GetFileFacts(path, facts);
  EXPECT_EQ(facts.Year, 1994);
  EXPECT_EQ(facts.Month, 3);
  EXPECT_EQ(facts.Day, 7);
  EXPECT_EQ(facts.Hour, 14);
  EXPECT_EQ(facts.Minute, 5);
  EXPECT_EQ(facts.Second, 8);
  EXPECT_EQ(facts.Size, 3);
}

// The clamp applies to the local date, so a time that is 1980 in UTC can be 1979 here.
TEST_F(FileFactsTest, DateAndTimeAreLocal) {
  // EST5 is five hours behind UTC with no daylight saving, so 19:05:08 UTC is 14:05:08 here. 03:00
  // UTC on 1 January 1980 is 22:00 on 31 December 1979 locally and clamps to the start of 1980.
  // 03:00 UTC on 1 January 2108 is still 2107 locally and is kept, while 05:00 UTC is local
  // midnight of 2108 and clamps.
  UseTimeZone("EST5");
  const struct {
    std::time_t modified;
    const char* date;
    const char* time;
  } cases[] = {
      {Utc(1994, 3, 7, 19, 5, 8), "03-07-1994", "14:05:08"},
      {Utc(1980, 1, 1, 3, 0, 0), "01-01-1980", "00:00:00"},
      {Utc(1980, 1, 1, 6, 0, 0), "01-01-1980", "01:00:00"},
      {Utc(2108, 1, 1, 3, 0, 0), "12-31-2107", "22:00:00"},
      {Utc(2108, 1, 1, 5, 0, 0), "12-31-2107", "23:59:58"},
  };
  const std::string path = Write("local.mod", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.modified));
    SetModified(path, c.modified);
    FileFacts facts;
    GetFileFacts(path, facts);
    EXPECT_EQ(DateText(facts), c.date);
    EXPECT_EQ(TimeText(facts), c.time);
  }
}

// A failed lookup sets Year to 0 and leaves every other field as it was. DateText prints the year
// without padding, so a zero year reads as a single 0. A fresh FileFacts shows "00-00-0", so its
// fields start at zero.
TEST_F(FileFactsTest, FailedLookupSetsYearZeroAndKeepsThePreviousFacts) {
  FileFacts fresh;
  GetFileFacts(Path("missing.mod"), fresh);
  EXPECT_EQ(DateText(fresh), "00-00-0");
  EXPECT_EQ(TimeText(fresh), "00:00:00");
  EXPECT_EQ(fresh.Size, 0);

  const std::string path = Write("song.mod", "12345");
  SetModified(path, Utc(1994, 3, 7, 14, 5, 8));
  FileFacts facts;
  GetFileFacts(path, facts);
  // The empty name is one of the failing paths, and it too changes only the year.
  const std::string missing[] = {Path("missing.mod"), Path("no-such-dir/song.mod"), ""};
  for (const auto& name : missing) {
    SCOPED_TRACE(name);
    GetFileFacts(name, facts);
    EXPECT_EQ(facts.Year, 0);
    EXPECT_EQ(DateText(facts), "03-07-0");
    EXPECT_EQ(TimeText(facts), "14:05:08");
    EXPECT_EQ(facts.Size, 5);
    EXPECT_EQ(facts.Attribute, kAttributeArchive);
  }
}

// GetFileFacts follows the link to its target, so the target's 1995 date and 1234-byte size are
// reported, not the 2001 time set on the link.
TEST_F(FileFactsTest, SymbolicLinkGivesTheFactsOfItsTarget) {
  const std::string target = Write("target.mod", std::string(1234, 'x'));
  SetModified(target, Utc(1995, 8, 9, 10, 11, 12));
  const std::string link = Path("link.mod");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  SetModified(link, Utc(2001, 1, 1, 0, 0, 0));  // the link's own time must not count
  FileFacts facts;
  GetFileFacts(link, facts);
  EXPECT_EQ(DateText(facts), "08-09-1995");
  EXPECT_EQ(TimeText(facts), "10:11:12");
  EXPECT_EQ(facts.Size, 1234);

  // A link whose target is gone counts as a failed lookup: the year becomes 0 and the size from
  // the previous call stays.
  const std::string dangling = Path("dangling.mod");
  ASSERT_EQ(symlink(Path("gone.mod").c_str(), dangling.c_str()), 0);
  GetFileFacts(dangling, facts);
  EXPECT_EQ(facts.Year, 0);
  EXPECT_EQ(facts.Size, 1234);
}

// 2147483647 is the largest signed 32-bit value and is accepted; one byte more throws a kFile
// "Overflow" error. After the throw, Year is 0 while the small file's month, day and size remain.
TEST_F(FileFactsTest, SizeBeyondThirtyTwoBitsIsOverflowAndLeavesTheFacts) {
  const std::string largest = Path("largest.mod");
  const std::string too_large = Path("too-large.mod");
  const std::pair<std::string, off_t> sparse_files[] = {{largest, 2147483647},
                                                        {too_large, 2147483648}};
  for (const auto& [path, size] : sparse_files) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const int result = ftruncate(fd, size);  // sparse: no disk space is used
    close(fd);
    // GTEST_SKIP returns from the test body, so no later check runs when a sparse file could not
    // be made.
    if (result != 0) GTEST_SKIP() << "this file system cannot hold a sparse 2 GiB file";
  }
  const std::string small = Write("small.mod", "ABC");
  SetModified(small, Utc(1994, 3, 7, 14, 5, 8));

  FileFacts facts;
  GetFileFacts(largest, facts);
  EXPECT_EQ(facts.Size, 2147483647);

  // Filling the facts from small.mod first gives known values to compare against after the failed
  // call.
  GetFileFacts(small, facts);
  try {
    GetFileFacts(too_large, facts);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kFile);
    EXPECT_STREQ(error.what(), "Overflow");
  }
  EXPECT_EQ(facts.Year, 0);
  EXPECT_EQ(DateText(facts), "03-07-0");
  EXPECT_EQ(facts.Size, 3);
}

// In these cases each regular file has the archive bit. A file without write permission adds
// read-only, and a name starting with a dot adds hidden. A directory has the directory bit alone,
// whether it is named plainly, with a trailing slash or with "/.".
TEST_F(FileFactsTest, AttributeFollowsModeAndName) {
  const std::string plain = Write("plain.mod", "x");
  const std::string locked = Write("locked.mod", "x");
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  const std::string hidden = Write(".hidden.mod", "x");
  std::filesystem::create_directory(Path("folder"));
  const struct {
    std::string path;
    std::int16_t attribute;
  } cases[] = {
      {plain, kAttributeArchive},
      {locked, kAttributeArchive | kAttributeReadOnly},
      {hidden, kAttributeArchive | kAttributeHidden},
      {Path("folder"), kAttributeDirectory},
      {Path("folder/"), kAttributeDirectory},
      {Path("folder/."), kAttributeDirectory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FileFacts facts;
    GetFileFacts(c.path, facts);
    EXPECT_EQ(facts.Attribute, c.attribute);
  }
}

// ReadModuleFile returns the title and fills the facts in one call, following a link as
// GetFileFacts does. The size 107 is the 6 title bytes, the NUL and 100 more.
TEST_F(FileFactsTest, AModuleFileGivesItsTitleAndFactsTogether) {
  const std::string target = Write("target.mod", "linked\0"s + std::string(100, 'x'));
  SetModified(target, Utc(1995, 8, 9, 10, 11, 12));
  const std::string link = Path("link.mod");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  for (const std::string& path : {target, link}) {
    SCOPED_TRACE(path);
    FileFacts facts;
    EXPECT_EQ(ReadModuleFile(path, facts), "linked");
    EXPECT_EQ(DateText(facts), "08-09-1995");
    EXPECT_EQ(TimeText(facts), "10:11:12");
    EXPECT_EQ(facts.Size, 107);
  }
}

// Nothing but a regular file is read, and opening one never waits: a FIFO with no writer would
// hold a blocking open() for ever.
TEST_F(FileFactsTest, AModuleFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  // The FIFO has no writer, so a blocking open of it would never return; the test getting through
  // these cases is itself part of the check. /dev/null is a character device and is refused in the
  // same way.
  ASSERT_EQ(mkfifo(Path("fifo.mod").c_str(), 0644), 0);
  ASSERT_EQ(symlink(Path("fifo.mod").c_str(), Path("to-fifo.mod").c_str()), 0);
  std::filesystem::create_directory(Path("folder.mod"));
  const std::string known = Write("known.mod", "ABC");
  SetModified(known, Utc(1994, 3, 7, 14, 5, 8));
  const struct {
    std::string path;
    const char* text;
  } cases[] = {
      {Path("fifo.mod"), "Path/File access error"},
      {Path("to-fifo.mod"), "Path/File access error"},
      {Path("folder.mod"), "Path/File access error"},
      {"/dev/null", "Path/File access error"},
      {Path("missing.mod"), "File not found"},
      {Path("no-such-dir/song.mod"), "Path not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FileFacts facts;
    // Each round first reads known.mod, so the checks after the catch can show that a refused file
    // leaves the earlier facts whole. The error also carries the path it was asked for.
    ReadModuleFile(known, facts);
    try {
      ReadModuleFile(c.path, facts);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::kFile);
      EXPECT_STREQ(error.what(), c.text);
      EXPECT_EQ(error.path(), c.path);
    }
    EXPECT_EQ(DateText(facts), "03-07-1994") << "the facts of the file before are kept whole";
    EXPECT_EQ(facts.Size, 3);
  }
}

// TwoDigitText pads to a width of two only; a three-digit number comes out in full.
TEST(TwoDigitText, PutsZeroInFrontOfOneDigit) {
  EXPECT_EQ(TwoDigitText(0), "00");
  EXPECT_EQ(TwoDigitText(7), "07");
  EXPECT_EQ(TwoDigitText(12), "12");
  EXPECT_EQ(TwoDigitText(123), "123");
}

}  // namespace
}  // namespace trovane
