// Opens a catalogue file holding arbitrary bytes and reads every row in every order: a damaged
// file must give an error, never a crash or a hang. The input is the whole file.
//
// Seeds: a random file is almost never a database at all, so when the fuzzer is started with a
// corpus directory, sound catalogues (empty, a few rows, a few pages of rows with every kind of
// byte) are written into it first, and libFuzzer then damages them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/table.h"
#include "catalogue/track_record.h"
#include "errors.h"
#include "fuzz_check.h"
#include "support/catalogue_probes.h"

namespace trovane {
namespace {

// A walk over a file of at most a few megabytes that takes more steps than this goes round in
// a circle.
constexpr long kMostSteps = 1000000;

// The directory of this process's catalogue, made once: its name derives from the process id,
// so that several fuzzing processes never share it, and nothing else lives in it, so that the
// look for a crashed creator's files finds nothing to do.
std::string Directory() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
         "/trovane-catalogue-fuzz-" + std::to_string(getpid());
}

std::string CataloguePathHere() {
  return Directory() + "/TROVANE.DBZ";
}

void RemoveCatalogue(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    unlink((path + suffix).c_str());
}

void RemoveDirectory() {
  RemoveCatalogue(CataloguePathHere());
  rmdir(Directory().c_str());
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0 && ok;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

TrackRecord SeedRow(int i) {
  TrackRecord record{};
  record.FileName.Set("SONG" + std::to_string(i) + ".MOD");
  record.FileSize = i * 7919 - 100000;
  record.FileDate.Set("0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + "-1992");
  record.FileTime.Set("12:00:" + std::to_string(10 + i % 50));
  std::string title;
  for (int b = 0; b < 20; ++b)
    title += static_cast<char>((i * 31 + b * 13) % 256);  // every kind of byte, NUL too
  record.TrackTitle.Set(title);
  record.Patterns.Set(std::to_string(i % 128));
  record.Source.Set(i % 3 == 0 ? "DISK " + std::to_string(i % 5) : "");
  record.Notes.Set(std::string(static_cast<std::size_t>(i % 60), static_cast<char>('a' + i % 26)));
  record.Quality = static_cast<std::int16_t>(i % 11);
  return record;
}

// Writes the seed catalogues into `corpus` unless it holds them already.
void WriteSeeds(const std::string& corpus) {
  const std::string path = CataloguePathHere();
  for (const int rows : {0, 3, 60}) {
    const std::string seed = corpus + "/seed-catalogue-" + std::to_string(rows);
    struct stat st {};
    if (stat(seed.c_str(), &st) == 0) continue;
    RemoveCatalogue(path);
    {
      const auto table = OpenCatalogue(path);
      for (int i = 0; i < rows; ++i)
        table->InsertRecord(SeedRow(i).Bytes());
    }
    WriteFile(seed, ReadFile(path));
  }
  RemoveCatalogue(path);
}

// Walks the whole table in the current order, both ways, reading every record; the number of
// records.
long WalkBothWays(Table& table) {
  TrackRecord record{};
  long forward = 0;
  for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
    table.RetrieveRecord(record.Bytes());
    FuzzCheck(++forward < kMostSteps, "a walk forward ends");
  }
  long backward = 0;
  for (table.MoveLast(); !table.AtStart(); table.MovePrevious()) {
    table.RetrieveRecord(record.Bytes());
    FuzzCheck(++backward < kMostSteps, "a walk backward ends");
  }
  return forward;
}

void ReadEverything(const std::string& path) {
  const auto table = OpenCatalogue(path);
  const long rows = table->RecordCount();
  std::vector<long> walked;
  walked.push_back(WalkBothWays(*table));  // no index: the order rows were added in
  for (const std::string& index : table->IndexNames()) {
    table->SetIndex(index);
    walked.push_back(WalkBothWays(*table));
    for (const char* key : {"", "M", "song5", "\xff", "-5", "40000"}) {
      try {
        table->SeekKey(key);
      } catch (const Error& error) {
        // A number column does not take a text that is no number.
        if (error.code() != ErrorCode::kTypeMismatch) throw;
        continue;
      }
      if (!table->AtEnd()) {
        TrackRecord record{};
        table->RetrieveRecord(record.Bytes());
      }
    }
  }
  // A file the engine finds sound must agree with itself.
  if (CheckIntegrity(*table) == "ok") {
    for (const long count : walked)
      FuzzCheck(count == rows, "a sound file has the stored number of rows in every order");
  }
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace trovane;
  mkdir(Directory().c_str(), 0700);
  std::atexit(RemoveDirectory);
  for (int i = 1; i < *argc; ++i) {
    const char* arg = (*argv)[i];
    struct stat st {};
    if (arg[0] == '-' || stat(arg, &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) WriteSeeds(arg);
    break;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace trovane;
  // An empty file is made into a new catalogue, which tests nothing about damage.
  if (size == 0) return 0;
  const std::string path = CataloguePathHere();
  RemoveCatalogue(path);
  if (!WriteFile(path, {reinterpret_cast<const char*>(data), size})) return 0;
  try {
    ReadEverything(path);
  } catch (const Error&) {
    // A damaged file is reported; that is all that is asked.
  }
  RemoveCatalogue(path);
  return 0;
}
