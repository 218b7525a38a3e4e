// Figures for the export and the duplicates report on a catalogue whose records all have a path,
// a content hash (one in ten of them sharing its hash with another record) and module facts:
//  - `trovane --export csv` run as the user runs it (a process of its own, the catalogue opened,
//    every record written to /dev/null), beside its floor in the same run: one SQLite query in
//    FileName key order, the module facts included, writing the same bytes. The floor's bytes
//    are compared with the program's, so the floor is known to do the whole job.
//  - Reports > Duplicates... to a file, through the real toolkit and terminal layer on a
//    pseudo-terminal, from the answer typed into the destination box to the file closed.
//
//   bench_export [--rows N] [--runs N] [--data DIR]
//
// N rows defaults to 1,000,000; the catalogue is built once under DIR (default bench-data in
// the build directory) and reused. --runs (default 3): the median counts.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pty_program.h"
#include "reports/duplicates_report.h"

namespace trovane::bench {
namespace {

struct Options {
  std::uint64_t rows = 1000000;
  int runs = 3;
  std::string data;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  ParseCommandLine(
      argc, argv, "[--rows N] [--runs N] [--data DIR]",
      {{"--rows", &options.rows}, {"--runs", &options.runs}, {"--data", &options.data}});
  options.rows = std::max<std::uint64_t>(options.rows, 1000);
  options.runs = std::max(options.runs, 1);
  return options;
}

// `trovane --export csv` with its standard output on `output`; the wall time in ms.
double TimeExport(const std::string& catalogue, const std::string& output) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    setenv("TROVANE_DB", catalogue.c_str(), 1);
    execl(TROVANE_EXE, TROVANE_EXE, "--export", "csv", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double ms = Ms(Clock::now() - start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "trovane --export csv failed (status %d)\n", status);
    std::exit(1);
  }
  return ms;
}

// A text column as the export writes it: without trailing blanks, empty when it is made of
// never-written zero bytes (␀ in the file), quoted when it holds a comma or a quote.
void CsvText(std::string& out, sqlite3_stmt* row, int column) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  std::string_view text(bytes != nullptr ? bytes : "",
                        static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
  const auto last = text.find_last_not_of(' ');
  text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
  bool never_written = !text.empty();
  for (std::size_t i = 0; i + 3 <= text.size() && never_written; i += 3) {
    never_written = text.substr(i, 3) == "\xE2\x90\x80";
  }
  if (never_written && text.size() % 3 == 0) return;
  if (text.find_first_of(",\"") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// One query in FileName key order, every record written as the export writes it.
double TimeFloor(const std::string& catalogue, const std::string& output) {
  const auto start = Clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(catalogue.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::exit(1);
  }
  sqlite3_stmt* row = nullptr;
  const char* query =
      "SELECT m.FileName, m.FileSize, m.FileDate, m.FileTime, m.TrackTitle, m.Patterns, "
      "m.Instruments, m.PlayTime, m.Source, m.Notes, m.Quality, m.Path, m.Format, "
      "m.FormatName, m.Tracker, m.Artist, m.Channels, m.Subsongs, m.TotalPlayMs, m.FullTitle, "
      "m.Message, m.SampleNames, m.InstrumentNames, m.TextCut "
      "FROM \"MOD:FileName\" AS k CROSS JOIN \"MOD\" AS m ON m._id = k.id ORDER BY k.key";
  if (sqlite3_prepare_v2(db, query, -1, &row, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "query: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::string out =
      "FileName,FileSize,FileDate,FileTime,TrackTitle,Patterns,Instruments,PlayTime,Source,"
      "Notes,Quality,Path,FullName,Format,FormatName,Tracker,Artist,Channels,Subsongs,"
      "TotalPlayTime,FullTitle,Message,SampleNames,InstrumentNames,ModuleTextCut\r\n";
  const auto flush = [&] {
    if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) std::exit(1);
    out.clear();
  };
  const auto bytes_of = [&](int column) {
    return std::string_view(static_cast<const char*>(sqlite3_column_blob(row, column)),
                            static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
  };
  while (sqlite3_step(row) == SQLITE_ROW) {
    for (int column = 0; column < 24; ++column) {
      if (column != 0) out += ',';
      if (column == 1 || column == 10 || column == 16 || column == 17) {
        out += std::to_string(sqlite3_column_int64(row, column));
      } else if (column == 11) {
        // The benchmark's paths and facts are plain ASCII with no backslash, comma or quote:
        // written as they stand, but for the line feeds between sample names.
        const std::string_view path = bytes_of(column);
        out += path;
        out += ',';
        out += path.substr(path.rfind('/') + 1);
      } else if (column == 18) {
        out += std::to_string((sqlite3_column_int64(row, column) + 500) / 1000);
      } else if (column == 23) {
        out += sqlite3_column_int64(row, column) != 0 ? "true" : "false";
      } else if (column > 11) {
        for (const char c : bytes_of(column)) {
          if (c == '\n') {
            out += "\\x0a";
          } else {
            out += c;
          }
        }
      } else {
        CsvText(out, row, column);
      }
    }
    out += "\r\n";
    if (out.size() >= 64 * 1024) flush();
  }
  flush();
  close(fd);
  sqlite3_finalize(row);
  sqlite3_close(db);
  return Ms(Clock::now() - start);
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

double TimeDuplicatesReport(const std::string& catalogue, const std::string& destination) {
  Program program(catalogue);
  program.terminal.Type(destination + "\r");
  const auto start = Clock::now();
  DuplicatesReport(*program.app);
  return Ms(Clock::now() - start);
}

}  // namespace
}  // namespace trovane::bench

int main(int argc, char** argv) {
  using namespace trovane::bench;
  const Options options = ParseOptions(argc, argv);
  const std::string dir = DataDirectory(options.data);
  const std::string catalogue = EnsureCatalogueWithFacts(dir, options.rows);
  const std::string product = dir + "/export.csv";
  const std::string floor_file = dir + "/export.csv.floor";

  // Once to files, to see that the floor writes the same bytes; then timed to /dev/null.
  TimeExport(catalogue, product);
  TimeFloor(catalogue, floor_file);
  const bool same = SameBytes(product, floor_file);
  const double bytes = static_cast<double>(std::filesystem::file_size(product));
  std::filesystem::remove(product);
  std::filesystem::remove(floor_file);
  std::vector<double> exports, floors, duplicates;
  for (int run = 0; run < options.runs; ++run) {
    floors.push_back(TimeFloor(catalogue, "/dev/null"));
    exports.push_back(TimeExport(catalogue, "/dev/null"));
  }
  // The report's destination is typed into its box: a short name in the data directory.
  std::filesystem::current_path(dir);
  for (int run = 0; run < options.runs; ++run) {
    duplicates.push_back(TimeDuplicatesReport(catalogue, "dups.txt"));
  }
  const double report_bytes = static_cast<double>(std::filesystem::file_size("dups.txt"));
  std::filesystem::remove("dups.txt");

  std::printf("Export and duplicates, %llu records with paths and facts (median of %d)\n",
              static_cast<unsigned long long>(options.rows), options.runs);
  const double ms = Median(exports);
  Figure("trovane --export csv to /dev/null: time", ms, "ms", AgainstFloor(ms, Median(floors), 2));
  Figure("export: size", bytes / 1e6, "MB",
         same ? "the floor wrote the same bytes" : "the floor's bytes DIFFER");
  const double report = Median(duplicates);
  Figure("Duplicates report to a file: time", report, "ms", AtMost(report, 2000, "ms"));
  Figure("Duplicates report: size", report_bytes / 1e6, "MB", "");
  return 0;
}
