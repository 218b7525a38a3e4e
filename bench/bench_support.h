#pragma once

// What the benchmarks share: clocks and medians, the memory the kernel counts, where their data
// lives, the catalogue of distinct records they measure, and how figures are printed so
// scripts/bench can gather them into one table.

#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <numeric>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/table.h"
#include "catalogue/track_record.h"

namespace trovane::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The processor time this thread has used, in ms: on a machine that others share, the part of
// a figure that does not depend on how long the thread waited for a processor.
inline double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// Memory as the kernel counts it for a process, in KiB.
struct Memory {
  long hwm = 0;        // peak resident set (VmHWM), mapped file pages included
  long rss = 0;        // resident set now
  long anonymous = 0;  // resident anonymous pages now (RssAnon): the heap, SQLite's page cache
  long file = 0;       // resident file-backed pages now (RssFile): code, the mapped catalogue
};

inline Memory ReadMemory(const std::string& status_path = "/proc/self/status") {
  Memory memory;
  std::ifstream status(status_path);
  std::string line;
  while (std::getline(status, line)) {
    long value = 0;
    if (std::sscanf(line.c_str(), "VmHWM: %ld", &value) == 1) memory.hwm = value;
    if (std::sscanf(line.c_str(), "VmRSS: %ld", &value) == 1) memory.rss = value;
    if (std::sscanf(line.c_str(), "RssAnon: %ld", &value) == 1) memory.anonymous = value;
    if (std::sscanf(line.c_str(), "RssFile: %ld", &value) == 1) memory.file = value;
  }
  return memory;
}

// Starts VmHWM again from the resident set as it is now, so each measurement gets its own peak.
inline void ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// The peak of RssAnon over a measurement: the kernel keeps no such peak, so it is sampled, from
// the thread that runs the program and from the one that reads its terminal.
class PeakAnonymous {
 public:
  void Sample() {
    const long now = ReadMemory().anonymous;
    long seen = peak_.load();
    while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
    }
  }
  void Reset() { peak_ = 0; }
  long peak() const { return peak_.load(); }

 private:
  std::atomic<long> peak_{0};
};

inline std::uint64_t Mix(std::uint64_t x) {  // splitmix64
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// The catalogue every screen and report figure is taken on: record k (0-based) is the k-th in
// FileName order, and every record differs from its neighbours in every field shown, so a
// step from one to the next redraws the whole record.
inline std::string CatalogueName(std::uint64_t k) {
  char name[32];
  std::snprintf(name, sizeof name, "T%07llu.MOD", static_cast<unsigned long long>(k));
  return name;
}

inline std::string CatalogueTitle(std::uint64_t k) {
  constexpr std::string_view kWords[] = {"NIGHT", "ACID", "SPACE",  "DREAM", "BEAT", "CHIP",
                                         "LOVE",  "TECH", "GROOVE", "ECHO",  "RIFF", "MOON"};
  const std::uint64_t h = Mix(k);
  // A number prime to 10^6 makes the six digits a permutation, so titles of a catalogue of up
  // to a million records are distinct and their order is not the names' order.
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06llu",
                static_cast<unsigned long long>((k * 7919 + 13) % 1000000));
  return std::string(kWords[h % 12]) + " " + std::string(kWords[(h >> 4) % 12]) + " " + digits;
}

inline TrackRecord CatalogueRow(std::uint64_t k) {
  const std::uint64_t h = Mix(k + 0x51ED);
  TrackRecord record{};
  record.FileName.Set(CatalogueName(k));
  record.FileSize = static_cast<std::int32_t>(1084 + h % 3000000);
  char text[48];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", static_cast<int>(1 + h % 12),
                static_cast<int>(1 + (h >> 8) % 28), static_cast<int>(1988 + (h >> 16) % 30));
  record.FileDate.Set(text);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>((h >> 20) % 24),
                static_cast<int>((h >> 28) % 60), static_cast<int>((h >> 34) % 30 * 2));
  record.FileTime.Set(text);
  record.TrackTitle.Set(CatalogueTitle(k));
  record.Patterns.Set(std::to_string(1 + (h >> 12) % 64));
  record.Instruments.Set(std::to_string(1 + (h >> 18) % 31));
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>((h >> 40) % 12),
                static_cast<int>((h >> 44) % 60));
  record.PlayTime.Set(text);
  record.Source.Set("COLLECTION " + std::to_string((h >> 50) % 500));
  // Notes on a third of the records, so the collection report has one, two or three details.
  if ((h >> 54) % 3 == 0) record.Notes.Set("Found on disk " + std::to_string((h >> 56) % 90));
  record.Quality = static_cast<std::int16_t>((h >> 60) % 11);
  return record;
}

// One option of a benchmark's command line and the place its value goes: "--name N" for a
// number, "--name TEXT" for a string, "--name" alone for a flag (a bool).
struct CommandLineOption {
  const char* name;
  std::variant<std::uint64_t*, int*, std::string*, bool*> place;
};

// Reads `argv` into the options' places; anything else prints the usage line and ends the
// program with status 2.
inline void ParseCommandLine(int argc, char** argv, const char* usage,
                             std::initializer_list<CommandLineOption> options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    bool taken = false;
    for (const CommandLineOption& option : options) {
      if (arg != option.name) continue;
      if (bool* const* flag = std::get_if<bool*>(&option.place)) {
        **flag = true;
        taken = true;
      } else if (i + 1 < argc) {
        const char* value = argv[++i];
        if (std::uint64_t* const* number = std::get_if<std::uint64_t*>(&option.place)) {
          **number = std::strtoull(value, nullptr, 10);
        } else if (int* const* small = std::get_if<int*>(&option.place)) {
          **small = std::atoi(value);
        } else {
          **std::get_if<std::string*>(&option.place) = value;
        }
        taken = true;
      }
      break;
    }
    if (!taken) {
      std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
      std::exit(2);
    }
  }
}

// Where big generated data lives between runs: --data, else bench-data in the build directory.
inline std::string DataDirectory(const std::string& option) {
  std::string dir = option.empty() ? std::string(TROVANE_BENCH_DATA) : option;
  std::filesystem::create_directories(dir);
  return std::filesystem::absolute(dir).lexically_normal().string();
}

// A new directory of its own for one run, named `prefix`-XXXXXX, under `parent` (empty: the
// data directory), so that runs side by side never share files. Whoever made it removes it.
inline std::string ScratchDirectory(const std::string& prefix, const std::string& parent = "") {
  std::string pattern = DataDirectory(parent) + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    std::exit(2);
  }
  return pattern;
}

// The catalogue of `rows` CatalogueRow records under `dir`, built once and reused by every
// later run (it is only read by the benchmarks). Rows go in in a scattered order, so the file
// is laid out as a catalogue grown over time is, not as one written in key order.
inline std::string EnsureCatalogue(const std::string& dir, std::uint64_t rows) {
  const std::string path = dir + "/catalogue-" + std::to_string(rows) + ".dbz";
  if (std::filesystem::exists(path)) {
    if (static_cast<std::uint64_t>(OpenCatalogue(path)->RecordCount()) == rows) return path;
  }
  std::fprintf(stderr, "building a catalogue of %llu records in %s ...\n",
               static_cast<unsigned long long>(rows), path.c_str());
  // Built under another name, so an interrupted build is never taken for a whole one.
  const std::string partial = path + ".partial";
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(partial + suffix);
  const auto start = Clock::now();
  {
    auto table = OpenCatalogue(partial);
    std::uint64_t step = 1000003;  // a prime: i * step mod rows visits every row once
    while (std::gcd(step, rows) != 1)
      step += 2;
    table->BeginGroup();
    for (std::uint64_t i = 0; i < rows; ++i) {
      table->InsertRecord(CatalogueRow((i * step) % rows).Bytes());
    }
    table->EndGroup();
  }
  std::filesystem::rename(partial, path);
  std::fprintf(stderr, "built in %.1f s\n", Ms(Clock::now() - start) / 1000);
  return path;
}

inline void Sql(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), error != nullptr ? error : "?");
    std::exit(1);
  }
}

// A copy of the benchmarks' catalogue in which every record has a path and a content hash, as
// an imported one has; in every ten records one shares its hash with another.
inline std::string EnsureCatalogueWithPaths(const std::string& dir, std::uint64_t rows) {
  const std::string path = dir + "/catalogue-" + std::to_string(rows) + "-paths.dbz";
  if (std::filesystem::exists(path)) return path;
  const std::string plain = EnsureCatalogue(dir, rows);
  const std::string partial = path + ".partial";
  std::filesystem::copy_file(plain, partial, std::filesystem::copy_options::overwrite_existing);
  sqlite3* db = nullptr;
  if (sqlite3_open(partial.c_str(), &db) != SQLITE_OK) std::exit(1);
  const std::string distinct = std::to_string(rows - rows / 20);
  // Written here behind the program's back, so its substring index would no longer match the
  // rows: it goes, and the program makes it anew from them below.
  Sql(db, "DROP TABLE IF EXISTS \"MOD#text\"; DROP TABLE IF EXISTS \"MOD#search\"");
  Sql(db,
      "UPDATE MOD SET Path = CAST('/home/collector/modules/' || (_id % 97) || '/track-' || _id "
      "|| '.mod' AS BLOB), ContentHash = CAST(printf('%016d', _id % " +
          distinct + ") AS BLOB)");
  sqlite3_close(db);
  OpenCatalogue(partial).reset();
  std::filesystem::rename(partial, path);
  return path;
}

// A copy of the catalogue with paths in which every record also has the module facts an import
// keeps: a format, an artist, four channels, a total play time, a full title and 31 sample
// names one a line (about 300 bytes), as a typical MOD has.
inline std::string EnsureCatalogueWithFacts(const std::string& dir, std::uint64_t rows) {
  const std::string path = dir + "/catalogue-" + std::to_string(rows) + "-facts.dbz";
  if (std::filesystem::exists(path)) return path;
  const std::string with_paths = EnsureCatalogueWithPaths(dir, rows);
  const std::string partial = path + ".partial";
  std::filesystem::copy_file(with_paths, partial,
                             std::filesystem::copy_options::overwrite_existing);
  sqlite3* db = nullptr;
  if (sqlite3_open(partial.c_str(), &db) != SQLITE_OK) std::exit(1);
  std::string names = "'sample 01'";
  for (int i = 2; i <= 31; ++i) names += " || char(10) || 'sample " + std::to_string(i) + "'";
  // As for the paths: the substring index goes, and the program makes it anew below.
  Sql(db, "DROP TABLE IF EXISTS \"MOD#text\"; DROP TABLE IF EXISTS \"MOD#search\"");
  Sql(db,
      "UPDATE MOD SET Format = 'mod', FormatName = 'ProTracker MOD', Tracker = '', "
      "Artist = 'artist ' || (_id % 500), Channels = 4, Subsongs = 1, "
      "TotalPlayMs = 120000 + (_id % 240000), FullTitle = 'full title of track ' || _id, "
      "Message = '', SampleNames = " +
          names + ", InstrumentNames = '', TextCut = 0");
  sqlite3_close(db);
  OpenCatalogue(partial).reset();
  std::filesystem::rename(partial, path);
  return path;
}

// One figure, in the shape scripts/bench gathers: every line holding "target" or "floor" goes
// into its table.
inline void Figure(const char* what, double value, const char* unit, const std::string& note) {
  std::printf("  %-68s %12.3f %-7s %s\n", what, value, unit, note.c_str());
}

inline std::string Verdict(bool met) {
  return met ? "met" : "MISSED";
}

// "target <= 50 ms: met"
inline std::string AtMost(double value, double target, const char* unit) {
  char text[96];
  std::snprintf(text, sizeof text, "target <= %g %s: %s", target, unit,
                Verdict(value <= target).c_str());
  return text;
}

inline std::string AtLeast(double value, double target, const char* unit) {
  char text[96];
  std::snprintf(text, sizeof text, "target >= %g %s: %s", target, unit,
                Verdict(value >= target).c_str());
  return text;
}

// "floor 123.4 ms, x1.23, target <= x1.5: met"
inline std::string AgainstFloor(double value, double floor, double most) {
  char text[128];
  const double ratio = floor > 0 ? value / floor : 0;
  std::snprintf(text, sizeof text, "floor %.1f ms, x%.2f, target <= x%g: %s", floor, ratio, most,
                Verdict(ratio <= most).c_str());
  return text;
}

// `anonymous_kind` says how RssAnon was taken: sampled for its peak, or read at the end.
inline void MemoryFigures(const char* what, long hwm_kib, long anonymous_kib,
                          const char* anonymous_kind = "peak sampled") {
  char line[160];
  std::snprintf(line, sizeof line, "%s: peak memory", what);
  std::printf("  %-68s %8.1f MB VmHWM  %8.1f MB RssAnon (%s)\n", line,
              static_cast<double>(hwm_kib) / 1024, static_cast<double>(anonymous_kib) / 1024,
              anonymous_kind);
}

}  // namespace trovane::bench
