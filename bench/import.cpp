// Figures for the directory import, run in-process through the real toolkit and the real
// terminal layer on a pseudo-terminal (so SetText, the throttled Refresh, its signal reads and
// the frames it writes cost what they cost), each beside
// the floor measured in the same run: a bare scan of the same files (list, stat, read the
// first 2107 bytes, hash every byte) plus the same rows, paths and hashes inserted through Table
// in one group.
//
//   bench_import [--files N] [--big N] [--runs N] [--data DIR]
//
// --files (default 10,000) is the import timed against the targets, into an empty catalogue
// and into one of --big records (default 100,000; 0 leaves both big cases out), which is
// itself timed as an import of --big files into an empty catalogue. The module files are
// generated once under DIR (default bench-data in the build directory) and reused. --runs
// (default 5) is how often each --files import and its floor are timed; the median counts.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>
#include <memory>

#include "app.h"
#include "bench_support.h"
#include "record_form/record_entry.h"
#include "import/directory_import.h"
#include "import/content_hash.h"
#include "import/file_facts.h"
#include "pty_program.h"

namespace trovane::bench {
namespace {

constexpr std::size_t kHeaderSize = 2107;

struct Options {
  std::uint64_t files = 10000;
  std::uint64_t big = 100000;
  int runs = 5;
  std::string data;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  ParseCommandLine(argc, argv, "[--files N] [--big N] [--runs N] [--data DIR]",
                   {{"--files", &options.files},
                    {"--big", &options.big},
                    {"--runs", &options.runs},
                    {"--data", &options.data}});
  options.files = std::max<std::uint64_t>(options.files, 1);
  options.runs = std::max(options.runs, 1);
  return options;
}

// Module files M<first>.MOD ... in a directory of their own, made once. Titles vary in length
// (some fill the 20 bytes with no NUL), sizes from under a header to a megabyte (sparse past
// the header, so a hundred thousand files stay small on disk), dates over thirty years.
std::string EnsureModules(const std::string& data, std::uint64_t first, std::uint64_t count) {
  const std::string dir = data + "/modules-" + std::to_string(first) + "-" + std::to_string(count);
  const std::string marker = dir + "/.complete";
  if (std::filesystem::exists(marker)) return dir;
  std::fprintf(stderr, "writing %llu module files in %s ...\n",
               static_cast<unsigned long long>(count), dir.c_str());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::array<char, kHeaderSize> header{};
  for (std::uint64_t n = first; n < first + count; ++n) {
    const std::uint64_t h = Mix(n * 31 + 7);
    char name[32];
    std::snprintf(name, sizeof name, "/M%06llu.MOD", static_cast<unsigned long long>(n));
    header.fill('\0');
    char title[32];
    if (h % 7 == 0) {
      std::snprintf(title, sizeof title, "TRACKER SONG NO%05llu",
                    static_cast<unsigned long long>(n % 100000));  // 20 bytes, no NUL
    } else {
      std::snprintf(title, sizeof title, "song %llu",
                    static_cast<unsigned long long>((h >> 8) % 1000000));
    }
    std::memcpy(header.data(), title, std::min<std::size_t>(std::strlen(title), 20));
    // Sample names after the title, as a module's header has them.
    for (std::size_t s = 0; s < 31; ++s)
      header[20 + s * 30] = static_cast<char>('a' + s % 26);
    const bool short_file = (h >> 20) % 10 == 0;
    const std::size_t written = short_file ? 600 + (h >> 24) % (kHeaderSize - 600) : kHeaderSize;
    const off_t size = short_file ? static_cast<off_t>(written)
                                  : static_cast<off_t>(kHeaderSize + (h >> 24) % 1000000);
    const int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, header.data(), written) != static_cast<ssize_t>(written) ||
        ftruncate(fd, size) != 0) {
      std::perror(name);
      std::exit(1);
    }
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(631152000 + (h >> 32) % 946080000), 0}};
    futimens(fd, times);
    close(fd);
  }
  std::ofstream(marker) << count << "\n";
  return dir;
}

void RemoveCatalogue(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(path + suffix);
}

struct ImportFigures {
  double ms = 0;
  long frames = 0;
  long hwm = 0;
  long anonymous = 0;
};

ImportFigures TimeImport(const std::string& catalogue, const std::string& dir,
                         std::uint64_t expected) {
  ResetPeakMemory();
  Program program(catalogue);
  program.peak.Sample();
  const auto start = Clock::now();
  ImportDirectory(*program.app, dir);
  const double ms = Ms(Clock::now() - start);
  program.peak.Sample();
  const auto count = static_cast<std::uint64_t>(program.app->table->RecordCount());
  if (count != expected) {
    std::fprintf(stderr, "the import left %llu records, not %llu\n",
                 static_cast<unsigned long long>(count), static_cast<unsigned long long>(expected));
    std::exit(1);
  }
  return {ms, program.backend->presents, ReadMemory().hwm, program.peak.peak()};
}

struct FloorFigures {
  double scan_ms = 0;
  double insert_ms = 0;
  double insert_without_index_ms = 0;  // the same into a catalogue without the substring index
  double total() const { return scan_ms + insert_ms; }
};

// The least an import can do: list the directory, stat each module file, read its header, hash
// the whole file, make its row, and insert the rows with their paths and hashes in one group. The six fields the import takes from the form
// come from `form`.
FloorFigures TimeFloor(const std::string& catalogue, const std::string& dir,
                       const TrackRecord& form, bool also_without_index = false) {
  FloorFigures figures;
  auto start = Clock::now();
  std::vector<std::string> names;
  {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), closedir);
    while (const dirent* entry = readdir(listing.get())) {
      const std::string_view name = entry->d_name;
      if (name.size() > 4 && name.front() != '.' &&
          strcasecmp(entry->d_name + name.size() - 4, ".mod") == 0) {
        names.emplace_back(name);
      }
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<TrackRecord> rows;
  std::vector<SideFields> sides;  // each row's path and hash, as the import stores them
  rows.reserve(names.size());
  std::array<char, kHeaderSize> header;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    struct stat entry {};
    if (stat(path.c_str(), &entry) != 0) continue;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd >= 0 ? read(fd, header.data(), header.size()) : -1;
    // The import keeps every file's content hash, so the floor reads every byte too.
    const ContentHash hash = fd >= 0 ? HashFile(fd, path) : ContentHash{};
    if (fd >= 0) close(fd);
    if (got < 0) continue;
    TrackRecord row = form;
    row.FileName.Set(std::string_view(name).substr(0, 15));
    const char* end = static_cast<const char*>(
        std::memchr(header.data(), 0, std::min<std::size_t>(static_cast<std::size_t>(got), 19)));
    row.TrackTitle.Set(std::string_view(
        header.data(), end != nullptr ? static_cast<std::size_t>(end - header.data())
                                      : std::min<std::size_t>(static_cast<std::size_t>(got), 19)));
    std::tm local{};
    localtime_r(&entry.st_mtim.tv_sec, &local);
    row.FileDate.Set(TwoDigitText(local.tm_mon + 1) + "-" + TwoDigitText(local.tm_mday) + "-" +
                     std::to_string(local.tm_year + 1900));
    row.FileTime.Set(TwoDigitText(local.tm_hour) + ":" + TwoDigitText(local.tm_min) + ":" +
                     TwoDigitText(local.tm_sec & ~1));
    row.FileSize = static_cast<std::int32_t>(entry.st_size);
    rows.push_back(row);
    sides.push_back({std::filesystem::absolute(path).lexically_normal().string(), hash.bytes});
  }
  figures.scan_ms = Ms(Clock::now() - start);

  // The rows inserted in one group; the time in ms.
  const auto insert_all = [&](Table& table) {
    const auto begun = Clock::now();
    table.BeginGroup();
    for (std::size_t i = 0; i < rows.size(); ++i)
      table.InsertRecord(rows[i].Bytes(), sides[i]);
    table.EndGroup();
    return Ms(Clock::now() - begun);
  };
  figures.insert_ms = insert_all(*OpenCatalogue(catalogue));
  if (also_without_index) {
    // What keeping the list window's substring index costs the inserts: the same rows into a
    // new catalogue made without it.
    const std::string plain = catalogue + ".plain";
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(plain + suffix);
    figures.insert_without_index_ms =
        insert_all(*Table::CreateTable(plain, kCatalogueTable, CatalogueLayout(),
                                       kCatalogueIndexes,
                                       {.path = true, .content_hash = true, .searched = {}}));
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(plain + suffix);
  }
  return figures;
}

// What the form shows after start-up on `catalogue`: the six fields an import takes from it.
TrackRecord FormAfterStartUp(const std::string& catalogue) {
  Program program(catalogue);
  return ReadForm(*program.toolkit);
}

struct Case {
  std::string what;
  std::string dir;
  std::uint64_t files = 0;
  std::string base;  // a catalogue to import into (copied for each run); empty: a new one
  std::uint64_t base_records = 0;
  int runs = 1;
  bool rate_target = false;
};

void RunCase(const Case& c, const std::string& scratch) {
  const std::string catalogue = scratch + "/import.dbz";
  const auto prepare = [&] {
    RemoveCatalogue(catalogue);
    if (!c.base.empty()) std::filesystem::copy_file(c.base, catalogue);
  };
  prepare();
  const TrackRecord form = FormAfterStartUp(catalogue);
  std::vector<double> imports, floors, scans, inserts, plain_inserts, frames;
  ImportFigures last;
  for (int run = 0; run < c.runs; ++run) {
    prepare();
    const FloorFigures floor = TimeFloor(catalogue, c.dir, form, c.base.empty());
    floors.push_back(floor.total());
    scans.push_back(floor.scan_ms);
    inserts.push_back(floor.insert_ms);
    plain_inserts.push_back(floor.insert_without_index_ms);
    prepare();
    last = TimeImport(catalogue, c.dir, c.base_records + c.files);
    imports.push_back(last.ms);
    frames.push_back(static_cast<double>(last.frames));
  }
  RemoveCatalogue(catalogue);

  const double ms = Median(imports);
  const double rate = static_cast<double>(c.files) / (ms / 1000);
  std::printf("%s (median of %d)\n", c.what.c_str(), c.runs);
  Figure("import: time", ms, "ms", AgainstFloor(ms, Median(floors), 1.5));
  Figure("import: files per second", rate, "files/s",
         c.rate_target ? AtLeast(rate, 30000, "files/s") : "");
  Figure("floor: scan (list, stat, read 2107 bytes, hash, make rows)", Median(scans), "ms", "");
  Figure("floor: insert the rows in one group", Median(inserts), "ms", "");
  if (c.base.empty()) {
    Figure("floor: the same insert without the substring index (what the index costs)",
           Median(plain_inserts), "ms", "");
  }
  Figure("frames presented by the throttled refresh", Median(frames), "frames", "");
  MemoryFigures("import", last.hwm, last.anonymous);
  std::printf("\n");
}

// A re-scan: the same directory imported again into the catalogue its first import made, so
// every file is catalogued by its path and unchanged. The floor is the walk and the stat of
// the same files, which is all a re-scan has to learn.
void RunRescan(const std::string& dir, std::uint64_t files, int runs, const std::string& scratch) {
  const std::string base = scratch + "/rescan-base.dbz";
  const std::string catalogue = scratch + "/rescan.dbz";
  RemoveCatalogue(base);
  {
    Program program(base);
    ImportDirectory(*program.app, dir);
  }
  std::vector<double> imports, floors;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    std::vector<std::string> names;
    {
      const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), closedir);
      while (const dirent* entry = readdir(listing.get())) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
      }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      struct stat entry {};
      stat((dir + "/" + name).c_str(), &entry);
    }
    floors.push_back(Ms(Clock::now() - start));
    RemoveCatalogue(catalogue);
    std::filesystem::copy_file(base, catalogue);
    imports.push_back(TimeImport(catalogue, dir, files).ms);
  }
  RemoveCatalogue(catalogue);
  RemoveCatalogue(base);
  const double ms = Median(imports);
  const double rate = static_cast<double>(files) / (ms / 1000);
  std::printf("Re-scan of %llu unchanged, catalogued files (median of %d)\n",
              static_cast<unsigned long long>(files), runs);
  Figure("re-scan: time", ms, "ms", AgainstFloor(ms, Median(floors), 1.5));
  Figure("re-scan: files per second", rate, "files/s", AtLeast(rate, 50000, "files/s"));
  Figure("floor: walk and stat", Median(floors), "ms", "");
  std::printf("\n");
}

int Run(const Options& options) {
  const std::string data = DataDirectory(options.data);
  const std::string scratch = data + "/import";
  std::filesystem::create_directories(scratch);
  const std::uint64_t big = options.big;
  // The big set is M000001 on; the small one follows it, so importing it into a catalogue of
  // the big set adds new names only.
  const std::string big_dir = big > 0 ? EnsureModules(data, 1, big) : "";
  const std::string small_dir = EnsureModules(data, big + 1, options.files);

  // Warm cache: every figure is taken with the files' directory entries and headers in memory.
  const TrackRecord blank{};
  for (const std::string& dir : {small_dir, big_dir}) {
    if (dir.empty()) continue;
    RemoveCatalogue(scratch + "/warm.dbz");
    TimeFloor(scratch + "/warm.dbz", dir, blank);
  }
  RemoveCatalogue(scratch + "/warm.dbz");

  std::printf("Directory import through the real toolkit and terminal layer on a pseudo-terminal\n\n");
  const std::string files_text = std::to_string(options.files);
  RunCase({"Import of " + files_text + " files into an empty catalogue", small_dir, options.files,
           "", 0, options.runs, true},
          scratch);
  RunRescan(small_dir, options.files, options.runs, scratch);
  if (big > 0) {
    const std::string big_text = std::to_string(big);
    RunCase(
        {"Import of " + big_text + " files into an empty catalogue", big_dir, big, "", 0, 1, false},
        scratch);
    // The catalogue of the big set, made by the program's own import, is the base for the
    // last case.
    const std::string base = scratch + "/base-" + big_text + ".dbz";
    if (!std::filesystem::exists(base)) {
      RemoveCatalogue(base + ".partial");
      {
        Program program(base + ".partial");
        ImportDirectory(*program.app, big_dir);
      }
      std::filesystem::rename(base + ".partial", base);
    }
    // A base made before the substring index gains it here, once, not in every timed copy.
    OpenCatalogue(base).reset();
    RunCase({"Import of " + files_text + " files into a catalogue of " + big_text + " records",
             small_dir, options.files, base, big, options.runs, true},
            scratch);
  }
  return 0;
}

}  // namespace
}  // namespace trovane::bench

int main(int argc, char** argv) {
  return trovane::bench::Run(trovane::bench::ParseOptions(argc, argv));
}
