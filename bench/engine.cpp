// Figures for the table engine on a large catalogue: insert rates, steps, seeks, opening,
// counting and memory, each beside the floor that a sorted in-memory vector of the same rows
// gives; and how long another program's write waits while this one imports.
//
//   bench_engine [--rows N] [--single N] [--inserts-only] [--dir DIR] [--keep]
//
// N defaults to 1,000,000; --single is how many rows are inserted with one commit each
// (default 2,000); --inserts-only stops after the insert rates. The catalogue is built as
// DIR/TROVANE.DBZ (default DIR: a new directory in bench-data of the build directory) and
// removed afterwards unless --keep is given. The machine's other load shows in every figure, the
// insert rates most: they wait for the disk at each commit.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "catalogue/catalogue.h"
#include "catalogue/table.h"
#include "catalogue/track_record.h"

namespace trovane {
namespace {

using bench::Clock;
using bench::Memory;
using bench::Mix;
using bench::PeakAnonymous;
using bench::ReadMemory;
using bench::ScratchDirectory;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Per-operation times: 10 ns buckets up to 100 us, and the rare longer ones kept exactly, so
// a million steps need no million-entry vector (which would distort the memory figures).
class Histogram {
 public:
  void Add(Clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    const auto bucket = static_cast<std::size_t>(std::max<std::int64_t>(ns, 0) / 10);
    if (bucket < buckets_.size()) {
      ++buckets_[bucket];
    } else {
      long_ones_.push_back(static_cast<double>(ns) / 1000);
    }
    ++count_;
  }
  // The given quantile in microseconds.
  double Quantile(double q) {
    const auto wanted = static_cast<std::uint64_t>(q * static_cast<double>(count_));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
      seen += buckets_[i];
      if (seen > wanted) return (static_cast<double>(i) * 10 + 5) / 1000;
    }
    std::sort(long_ones_.begin(), long_ones_.end());
    const std::size_t rest = std::min<std::size_t>(wanted - seen, long_ones_.size() - 1);
    return long_ones_.empty() ? 0 : long_ones_[rest];
  }
  double Median() { return Quantile(0.5); }

 private:
  std::vector<std::uint32_t> buckets_ = std::vector<std::uint32_t>(10000);
  std::vector<double> long_ones_;
  std::uint64_t count_ = 0;
};

template <typename Operation>
void Time(Histogram& histogram, Operation&& operation) {
  const auto start = Clock::now();
  operation();
  histogram.Add(Clock::now() - start);
}

constexpr std::uint64_t kNameSpace = 2821109907456ULL;  // 36^8 names of eight characters
constexpr std::int32_t kCommonSize = 777777;            // every tenth row: a long run of ties

// Eight base-36 digits, '0'-'9' then 'A'-'Z', which the key order keeps in numeric order.
std::string NameOf(std::uint64_t number) {
  std::string name(8, '0');
  for (int i = 7; i >= 0; --i) {
    const auto digit = static_cast<int>(number % 36);
    name[i] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
    number /= 36;
  }
  return name + ".MOD";
}

// Row `i` of a catalogue of `rows` rows. In key order row i's name sorts before row i+1's;
// otherwise names are scattered (multiplying by a number prime to 36 permutes the names).
TrackRecord MakeRow(std::uint64_t i, std::uint64_t rows, bool key_order) {
  static const char* const kWords[] = {"NIGHT", "ACID", "SPACE",  "DREAM", "BEAT", "CHIP",
                                       "LOVE",  "TECH", "GROOVE", "ECHO",  "RIFF", "MOON"};
  const std::uint64_t h = Mix(i);
  TrackRecord record{};
  const std::uint64_t number =
      key_order ? i * (kNameSpace / (rows + 1)) : (i * 0x5DEECE66DULL) % kNameSpace;
  record.FileName.Set(NameOf(number));
  record.FileSize = i % 10 == 0 ? kCommonSize : static_cast<std::int32_t>(1000 + h % 5000000);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", static_cast<int>(1 + h % 12),
                static_cast<int>(1 + (h >> 8) % 28), static_cast<int>(1988 + (h >> 16) % 20));
  record.FileDate.Set(text);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>((h >> 20) % 24),
                static_cast<int>((h >> 28) % 60), static_cast<int>((h >> 34) % 30 * 2));
  record.FileTime.Set(text);
  record.TrackTitle.Set(std::string(kWords[(h >> 40) % 12]) + " " + kWords[(h >> 44) % 12] + " " +
                        std::to_string((h >> 48) % 100));
  record.Patterns.Set(std::to_string(1 + (h >> 12) % 64));
  record.Instruments.Set(std::to_string(1 + (h >> 18) % 31));
  record.PlayTime.Set("03:25");
  record.Source.Set("COLLECTION " + std::to_string((h >> 52) % 50));
  record.Notes.Set("");
  record.Quality = static_cast<std::int16_t>((h >> 58) % 11);
  return record;
}

struct Options {
  std::uint64_t rows = 1000000;
  std::uint64_t single = 2000;  // rows inserted with one commit each
  bool inserts_only = false;
  std::string dir;
  bool keep = false;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  bench::ParseCommandLine(argc, argv,
                          "[--rows N] [--single N] [--inserts-only] [--dir DIR] [--keep]",
                          {{"--rows", &options.rows},
                           {"--single", &options.single},
                           {"--dir", &options.dir},
                           {"--inserts-only", &options.inserts_only},
                           {"--keep", &options.keep}});
  if (options.rows < 1000) options.rows = 1000;
  return options;
}

void Line(const char* what, double value, const char* unit, const char* target = "") {
  std::printf("  %-46s %12.3f %-8s %s\n", what, value, unit, target);
}

// A rate beside the floor's: the ratio is how many times slower the engine is.
void RateRatio(const char* what, double rate, double floor, const char* target) {
  std::printf("  %-46s %12.0f rows/s floor %10.0f rows/s x%-8.1f %s\n", what, rate, floor,
              rate > 0 ? floor / rate : 0.0, target);
}

void Ratio(const char* what, double value, double floor, const char* target) {
  std::printf("  %-46s %12.3f us   floor %8.3f us  x%-8.1f %s\n", what, value, floor,
              floor > 0 ? value / floor : 0.0, target);
}

// Inserts rows [0, count) into a new catalogue at `path`; rows per second. Rows are made in
// batches outside the timed part, so the figure is the engine's alone.
double Build(const std::string& path, std::uint64_t count, std::uint64_t rows, bool key_order,
             bool grouped, PeakAnonymous& peak) {
  std::filesystem::remove(path);
  auto table = OpenCatalogue(path);
  Clock::duration spent{};
  std::vector<TrackRecord> batch;
  if (grouped) table->BeginGroup();
  for (std::uint64_t first = 0; first < count; first += 10000) {
    batch.clear();
    for (std::uint64_t i = first; i < std::min(count, first + 10000); ++i) {
      batch.push_back(MakeRow(i, rows, key_order));
    }
    const auto start = Clock::now();
    for (const TrackRecord& record : batch) {
      table->InsertRecord(record.Bytes());
    }
    spent += Clock::now() - start;
    if (first % 50000 == 0) peak.Sample();
    // A large build also shows how the rate falls as the catalogue grows.
    const std::uint64_t done = std::min(count, first + 10000);
    if (count >= 500000 && done % (count / 5) == 0) {
      std::printf("      %8llu rows: %9.0f rows/s so far\n", static_cast<unsigned long long>(done),
                  static_cast<double>(done) / Seconds(spent));
    }
  }
  const auto start = Clock::now();
  if (grouped) table->EndGroup();
  spent += Clock::now() - start;
  peak.Sample();
  return static_cast<double>(count) / Seconds(spent);
}

struct WalkFigures {
  Histogram next;
  Histogram previous;
};

WalkFigures WalkAll(Table& table, const std::string& index, PeakAnonymous& peak) {
  WalkFigures figures;
  table.SetIndex(index);
  table.MoveFirst();
  std::uint64_t steps = 0;
  while (!table.AtEnd()) {
    Time(figures.next, [&] { table.MoveNext(); });
    if (++steps % 100000 == 0) peak.Sample();
  }
  table.MoveLast();
  while (!table.AtStart()) {
    Time(figures.previous, [&] { table.MovePrevious(); });
    if (++steps % 100000 == 0) peak.Sample();
  }
  return figures;
}

// Another program's import: a process of its own that inserts grouped rows into the catalogue
// at `path` as fast as it can for `seconds`, then writes its rate (rows/s) into `report`.
pid_t StartImport(const std::string& path, double seconds, int report) {
  const pid_t child = fork();
  if (child != 0) return child;
  double rate = 0;
  try {
    auto table = OpenCatalogue(path);
    table->BeginGroup();
    const auto start = Clock::now();
    std::uint64_t rows = 0;
    while (Seconds(Clock::now() - start) < seconds) {
      table->InsertRecord(MakeRow(rows++, 1000000, false).Bytes());
    }
    table->EndGroup();
    rate = static_cast<double>(rows) / Seconds(Clock::now() - start);
  } catch (...) {
    rate = -1;
  }
  [[maybe_unused]] const auto n = write(report, &rate, sizeof rate);
  _exit(0);
}

double AwaitImport(pid_t child, int report) {
  double rate = 0;
  if (read(report, &rate, sizeof rate) != sizeof rate) rate = -1;
  int status = 0;
  waitpid(child, &status, 0);
  return rate;
}

// Writes one row every tenth of a second into a catalogue that another program imports into,
// for as long as the import runs, timing each write (the import is forked before this process
// opens the catalogue, so each has its own locks). Prints the waits and what they cost the
// import.
void WritesDuringAnImport(const std::string& path) {
  constexpr double kImportSeconds = 8;
  const auto fresh = [&path] {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::remove(path + suffix);
    }
    OpenCatalogue(path);
  };
  int report[2];
  if (pipe(report) != 0) return;
  fresh();
  const double alone = AwaitImport(StartImport(path, kImportSeconds, report[1]), report[0]);

  fresh();
  const auto started = Clock::now();
  const pid_t child = StartImport(path, kImportSeconds, report[1]);
  ::usleep(300000);  // the import under way
  Histogram waits;
  double longest = 0;
  int failed = 0;
  int writes = 0;
  {
    auto table = OpenCatalogue(path);
    for (int i = 0; Seconds(Clock::now() - started) < kImportSeconds - 0.5; ++i) {
      ++writes;
      TrackRecord record{};
      char name[16];
      std::snprintf(name, sizeof name, "W%d.MOD", i);
      record.FileName.Set(name);
      const auto start = Clock::now();
      try {
        table->InsertRecord(record.Bytes());
      } catch (const std::exception&) {
        ++failed;
      }
      const auto spent = Clock::now() - start;
      waits.Add(spent);
      longest = std::max(longest, Seconds(spent) * 1000);
      ::usleep(100000);
    }
  }
  const double contended = AwaitImport(child, report[0]);
  close(report[0]);
  close(report[1]);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(path + suffix);
  }

  std::printf("\nAnother program's writes during an import (%d single inserts, 10 a second)\n",
              writes);
  Line("wait for one write, median", waits.Median() / 1000, "ms");
  Line("wait for one write, longest", longest, "ms", "target <= 500 ms");
  if (failed > 0) std::printf("  !! %d writes failed\n", failed);
  Line("import alone", alone, "rows/s");
  Line("import with the writes", contended, "rows/s");
}

// Removes what the benchmark made: its own directory, or only its catalogue in one it was
// given (which may hold anything else).
void CleanUp(const std::string& dir, bool own_dir) {
  if (own_dir) {
    std::filesystem::remove_all(dir);
    return;
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(dir + "/TROVANE.DBZ" + suffix);
  }
}

int Run(const Options& options) {
  const std::uint64_t rows = options.rows;
  std::string dir = options.dir;
  const bool own_dir = dir.empty();
  if (own_dir) {
    dir = ScratchDirectory("engine");
  }
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/TROVANE.DBZ";
  PeakAnonymous peak;
  peak.Sample();

  std::printf("Table engine, %llu rows, in %s\n\n", static_cast<unsigned long long>(rows),
              dir.c_str());
  // Insert rates are shown as they come, and again beside their floor at the end.
  std::printf("Inserts\n");
  const std::uint64_t single = std::min(options.single, rows);
  const std::string single_what = "one commit per row (" + std::to_string(single) + " rows)";
  const double single_rate = single > 0 ? Build(path, single, rows, false, false, peak) : 0;
  if (single > 0) Line(single_what.c_str(), single_rate, "rows/s");
  const double small_rate =
      Build(path, std::min<std::uint64_t>(10000, rows), rows, false, true, peak);
  Line("grouped, 10,000 rows into an empty catalogue", small_rate, "rows/s");
  const double key_order_rate = Build(path, rows, rows, true, true, peak);
  Line("grouped, all rows, in FileName order", key_order_rate, "rows/s");
  const double scattered_rate = Build(path, rows, rows, false, true, peak);
  Line("grouped, all rows, in scattered order", scattered_rate, "rows/s");
  std::printf("  %-46s %12.1f MB\n", "catalogue file",
              static_cast<double>(std::filesystem::file_size(path)) / 1e6);
  WritesDuringAnImport(dir + "/SHARED.DBZ");
  if (options.inserts_only) {
    Line("peak anonymous memory (RssAnon, sampled)", static_cast<double>(peak.peak()) / 1024, "MB",
         "target <= 64 MB");
    if (!options.keep) CleanUp(dir, own_dir);
    return 0;
  }

  // The catalogue of scattered rows stays for the rest.
  Histogram open_first;
  for (int i = 0; i < 21; ++i) {
    Time(open_first, [&] {
      auto table = OpenCatalogue(path);
      table->SetIndex("FileName");
      table->MoveFirst();
    });
  }
  auto table = OpenCatalogue(path);
  Histogram count;
  std::int32_t counted = 0;
  for (int i = 0; i < 1001; ++i)
    Time(count, [&] { counted = table->RecordCount(); });
  if (static_cast<std::uint64_t>(counted) != rows) std::printf("  !! counted %d\n", counted);

  WalkFigures by_name = WalkAll(*table, "FileName", peak);
  WalkFigures by_size = WalkAll(*table, "FileSize", peak);

  // The run of equal sizes: walk it both ways, and turn round at every step, which makes
  // each move start a new range scan in the middle of the run.
  Histogram run_next, run_previous, run_turning;
  table->SetIndex("FileSize");
  table->SeekKey(std::to_string(kCommonSize));
  const std::uint64_t run = rows / 10;
  for (std::uint64_t i = 1; i < run; ++i)
    Time(run_next, [&] { table->MoveNext(); });
  for (std::uint64_t i = 1; i < run; ++i)
    Time(run_previous, [&] { table->MovePrevious(); });
  table->SeekKey(std::to_string(kCommonSize));
  for (std::uint64_t i = 0; i < run / 2; ++i)
    table->MoveNext();
  for (int i = 0; i < 20000; ++i) {
    Time(run_turning, [&] { i % 2 == 0 ? table->MoveNext() : table->MovePrevious(); });
  }
  TrackRecord record{};
  Histogram step_retrieve;
  table->SetIndex("FileName");
  table->MoveFirst();
  for (int i = 0; i < 100000 && !table->AtEnd(); ++i) {
    Time(step_retrieve, [&] {
      table->MoveNext();
      if (!table->AtEnd()) table->RetrieveRecord(record.Bytes());
    });
  }

  Histogram seek_exact, seek_prefix;
  for (std::uint64_t i = 0; i < 10000; ++i) {
    const TrackRecord wanted = MakeRow(Mix(i + 7) % rows, rows, false);
    const std::string name(wanted.FileName.View().substr(0, 12));
    Time(seek_exact, [&] { table->SeekKey(name); });
    const std::string prefix = name.substr(0, 1 + i % 5);
    Time(seek_prefix, [&] { table->SeekKey(prefix); });
  }
  peak.Sample();
  table->Idle();
  const Memory engine_memory = ReadMemory();
  table.reset();

  // The floor: the same rows sorted in memory, filled, stepped and searched the cheapest way.
  std::vector<TrackRecord> sorted;
  sorted.reserve(rows);
  Clock::duration filling{};
  std::vector<TrackRecord> batch;
  for (std::uint64_t first = 0; first < rows; first += 10000) {
    batch.clear();
    for (std::uint64_t i = first; i < std::min(rows, first + 10000); ++i) {
      batch.push_back(MakeRow(i, rows, false));
    }
    const auto start = Clock::now();
    sorted.insert(sorted.end(), batch.begin(), batch.end());
    filling += Clock::now() - start;
  }
  const auto by_file_name = [](const TrackRecord& a, const TrackRecord& b) {
    return CompareText(a.FileName.View(), b.FileName.View()) < 0;
  };
  const auto sort_start = Clock::now();
  std::sort(sorted.begin(), sorted.end(), by_file_name);
  filling += Clock::now() - sort_start;
  const double floor_rate = static_cast<double>(rows) / Seconds(filling);
  Histogram floor_step, floor_seek, floor_first, floor_count;
  volatile char sink = 0;
  for (int i = 0; i < 1001; ++i) {
    Time(floor_first, [&] { sink = sink + sorted.front().FileName.bytes[0]; });
    Time(floor_count, [&] { sink = sink + static_cast<char>(sorted.size()); });
  }
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    Time(floor_step, [&] { sink = sink + sorted[i + 1].FileName.bytes[0]; });
  }
  for (std::uint64_t i = 0; i < 10000; ++i) {
    TrackRecord probe{};
    probe.FileName.Set(MakeRow(Mix(i + 7) % rows, rows, false).FileName.View());
    Time(floor_seek, [&] {
      const auto found = std::lower_bound(sorted.begin(), sorted.end(), probe, by_file_name);
      sink = sink + (found != sorted.end() ? found->FileName.bytes[0] : 0);
    });
  }

  std::printf("\nAgainst the floor: the same rows in a sorted in-memory vector\n");
  if (single > 0) RateRatio(single_what.c_str(), single_rate, floor_rate, "");
  RateRatio("grouped, 10,000 rows into an empty catalogue", small_rate, floor_rate,
            "target >= 50,000");
  RateRatio("grouped, all rows, in FileName order", key_order_rate, floor_rate, "target >= 20,000");
  RateRatio("grouped, all rows, in scattered order", scattered_rate, floor_rate,
            "target >= 20,000");
  Ratio("open + MoveFirst (median of 21)", open_first.Median(), floor_first.Median(),
        "target <= 10 ms");
  Ratio("RecordCount (median of 1,001)", count.Median(), floor_count.Median(), "target <= 1 ms");
  const double step_floor = floor_step.Median();
  Ratio("MoveNext, FileName order", by_name.next.Median(), step_floor, "target <= 3 us");
  Ratio("MovePrevious, FileName order", by_name.previous.Median(), step_floor, "target <= 3 us");
  Ratio("MoveNext, FileSize order", by_size.next.Median(), step_floor, "target <= 3 us");
  Ratio("MovePrevious, FileSize order", by_size.previous.Median(), step_floor, "target <= 3 us");
  const std::string equal = std::to_string(run) + " equal sizes";
  Ratio(("MoveNext, " + equal).c_str(), run_next.Median(), step_floor, "target <= 3 us");
  Ratio(("MovePrevious, " + equal).c_str(), run_previous.Median(), step_floor, "target <= 3 us");
  Ratio(("turning round in the " + equal).c_str(), run_turning.Median(), step_floor, "");
  Ratio("MoveNext + RetrieveRecord, FileName order", step_retrieve.Median(), step_floor, "");
  std::printf("  %-46s %12.3f us   (99th percentile of MoveNext, FileName order)\n", "",
              by_name.next.Quantile(0.99));
  Ratio("SeekKey, a catalogued name", seek_exact.Median(), floor_seek.Median(), "target <= 10 us");
  Ratio("SeekKey, 1-5 leading characters", seek_prefix.Median(), floor_seek.Median(),
        "target <= 10 us");

  std::printf("\nMemory (before the in-memory floor was built)\n");
  Line("peak anonymous memory (RssAnon, sampled)", static_cast<double>(peak.peak()) / 1024, "MB",
       "target <= 64 MB");
  Line("anonymous memory at the end", static_cast<double>(engine_memory.anonymous) / 1024, "MB");
  Line("mapped catalogue pages resident (RssFile)", static_cast<double>(engine_memory.file) / 1024,
       "MB");
  Line("peak resident set (VmHWM, mapped pages too)", static_cast<double>(engine_memory.hwm) / 1024,
       "MB");

  if (!options.keep) CleanUp(dir, own_dir);
  return sink == 127 ? 0 : 0;
}

}  // namespace
}  // namespace trovane

int main(int argc, char** argv) {
  return trovane::Run(trovane::ParseOptions(argc, argv));
}
