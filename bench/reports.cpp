// Figures for the two reports written to a file, run in-process through the real toolkit and
// the real terminal layer on a pseudo-terminal (the destination typed into the input box), each
// beside the floor measured in the same run: the same records read with one SQLite query in
// FileName key order from the catalogue opened read-only, and the same bytes written in one
// pass. The floor's bytes are compared with the report's, so the floor is known to do the
// whole job.
//
//   bench_reports [--rows N] [--runs N] [--data DIR]
//
// N rows defaults to 1,000,000; the catalogue is built once under DIR (default bench-data in
// the build directory) and reused. --runs (default 3) is how often each report and its floor
// are timed; the median counts.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>

#include "app.h"
#include "bench_support.h"
#include "record_form/record_display.h"
#include "cp437.h"
#include "reports/collection_report.h"
#include "record_form/field_text.h"
#include "reports/file_list.h"
#include "reports/report_encoding.h"
#include "pty_program.h"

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

enum class Report { kFileList, kCollection };

struct ReportFigures {
  double ms = 0;
  double cpu_ms = 0;  // of the thread that runs the report
  long hwm = 0;
  long anonymous = 0;
};

ReportFigures TimeReport(const std::string& catalogue, Report report,
                         const std::string& destination) {
  ResetPeakMemory();
  Program program(catalogue);
  program.peak.Sample();
  // The input box offers "PRN" selected, so typing replaces it.
  program.terminal.Type(destination + "\r");
  const auto start = Clock::now();
  const double cpu_start = ThreadCpuMs();
  if (report == Report::kFileList) {
    FileListReport(*program.app);
  } else {
    CollectionReport(*program.app);
  }
  const double ms = Ms(Clock::now() - start);
  const double cpu_ms = ThreadCpuMs() - cpu_start;
  program.peak.Sample();
  return {ms, cpu_ms, ReadMemory().hwm, program.peak.peak()};
}

// The floor's own writer: one buffer, written whenever it fills.
class Writer {
 public:
  explicit Writer(const std::string& path)
      : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (fd_ < 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    buffer_.reserve(kSize + 512);
  }
  ~Writer() {
    Flush();
    close(fd_);
  }
  std::string& line() { return buffer_; }
  void EndLine() {
    buffer_ += "\r\n";
    if (buffer_.size() >= kSize) Flush();
  }
  void Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n <= 0) std::exit(1);
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kSize = 64 * 1024;
  int fd_;
  std::string buffer_;
};

// A text column as the report writes it to a file, converted only when there is anything but
// ASCII in it: the glyphs' UTF-8 back to code page 437 bytes; a column of zero bytes alone
// (never written) empty; and each byte outside plain ASCII as the C locale that the benchmark
// runs in writes its glyph: a zero byte as a blank, any other as '?'.
std::string_view Text(sqlite3_stmt* row, int column, std::string& scratch) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  const std::string_view text(bytes != nullptr ? bytes : "",
                              static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      scratch = Utf8ToCp437(text);
      if (scratch.find_first_not_of('\0') == std::string::npos) return {};
      for (char& byte : scratch) {
        const auto u = static_cast<unsigned char>(byte);
        if (u == 0) byte = ' ';
        if (u != 0 && (u < 0x20 || u >= 0x7F)) byte = '?';
      }
      return scratch;
    }
  }
  return text;
}

// `text` cut or blank-filled to `width`.
void Field(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t n = std::min(text.size(), width);
  out.append(text.data(), n);
  out.append(width - n, ' ');
}

// A number right-aligned in `width` positions with ',' between groups of three; one too long
// is written whole after a '%'.
void Number(std::string& out, std::int64_t value, std::size_t width) {
  char digits[32];
  const int length = std::snprintf(digits, sizeof digits, "%lld",
                                   static_cast<long long>(value < 0 ? -value : value));
  char text[48];
  std::size_t n = 0;
  if (value < 0) text[n++] = '-';
  for (int i = 0; i < length; ++i) {
    if (i > 0 && (length - i) % 3 == 0) text[n++] = ',';
    text[n++] = digits[i];
  }
  if (n > width) {
    out += '%';
  } else {
    out.append(width - n, ' ');
  }
  out.append(text, n);
}

bool Filled(std::string_view text) {
  return text.find_first_not_of(' ') != std::string_view::npos;
}

constexpr std::string_view kListHeader =
    "File Name     File Size  File Date  File Time  Track Title            Q";
constexpr std::string_view kListRuler =
    "------------  ---------- ---------- ---------  --------------------  --";
constexpr std::string_view kCollectionHeader =
    "File Name     File Size  File Date  File Time  Track Title";
constexpr std::string_view kCollectionRuler =
    "------------  ---------- ---------- ---------  --------------------";

// Read-only, and without the connection's mutex, as the program opens its catalogue: a lock
// taken for every column read would make the floor slower than it need be.
constexpr int kFloorOpen = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;

// Every record's columns in FileName key order.
constexpr const char* kFloorQuery =
    "SELECT m.FileName, m.FileSize, m.FileDate, m.FileTime, m.TrackTitle, m.Patterns, "
    "m.PlayTime, m.Source, m.Notes, m.Quality "
    "FROM \"MOD:FileName\" AS k CROSS JOIN \"MOD\" AS m ON m._id = k.id ORDER BY k.key";

// The floor's query stepped to the end and nothing else: what the table engine's walk is
// measured against.
double TimeFloorQuery(const std::string& catalogue) {
  const auto start = Clock::now();
  sqlite3* db = nullptr;
  sqlite3_stmt* row = nullptr;
  if (sqlite3_open_v2(catalogue.c_str(), &db, kFloorOpen, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, kFloorQuery, -1, &row, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "query: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  while (sqlite3_step(row) == SQLITE_ROW) {
  }
  sqlite3_finalize(row);
  sqlite3_close(db);
  return Ms(Clock::now() - start);
}

// One query in FileName key order, and every line written as the report lays it out.
struct FloorFigures {
  double ms = 0;
  double cpu_ms = 0;
};

FloorFigures TimeFloor(const std::string& catalogue, Report report,
                       const std::string& destination) {
  const auto start = Clock::now();
  const double cpu_start = ThreadCpuMs();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(catalogue.c_str(), &db, kFloorOpen, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s: %s\n", catalogue.c_str(), sqlite3_errmsg(db));
    std::exit(1);
  }
  sqlite3_stmt* row = nullptr;
  if (sqlite3_prepare_v2(db, kFloorQuery, -1, &row, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "query: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  {
    Writer out(destination);
    const bool list = report == Report::kFileList;
    out.line() += list ? kListHeader : kCollectionHeader;
    out.EndLine();
    out.line() += list ? kListRuler : kCollectionRuler;
    out.EndLine();
    int lines = 2;
    std::array<std::string, 9> scratch;
    while (sqlite3_step(row) == SQLITE_ROW) {
      if (!list && lines > 54) {
        out.line() += kCollectionHeader;
        out.EndLine();
        out.line() += kCollectionRuler;
        out.EndLine();
        lines = 2;
      }
      std::string& line = out.line();
      Field(line, Text(row, 0, scratch[0]), 12);
      line += "  ";
      Number(line, sqlite3_column_int(row, 1), 10);
      line += ' ';
      Field(line, Text(row, 2, scratch[2]), 10);
      line += ' ';
      Field(line, Text(row, 3, scratch[3]), 9);
      line += "  ";
      Field(line, Text(row, 4, scratch[4]), 20);
      const int quality = static_cast<std::int16_t>(sqlite3_column_int(row, 9));
      if (list) {
        line += "  ";
        Field(line, quality > 0 ? std::to_string(quality) : std::string(), 2);
        out.EndLine();
        continue;
      }
      out.EndLine();
      ++lines;
      // The details: a field of blanks is left out, a filled one is written at full width.
      const std::string_view patterns = Text(row, 5, scratch[5]);
      const std::string_view play_time = Text(row, 6, scratch[6]);
      if (Filled(patterns) || Filled(play_time)) {
        if (Filled(patterns)) {
          out.line() += "Patterns:  ";
          Field(out.line(), patterns, 3);
        }
        if (Filled(play_time)) {
          out.line() += "Play Time:  ";
          Field(out.line(), play_time, 10);
        }
        out.EndLine();
        ++lines;
      }
      const std::string_view source = Text(row, 7, scratch[7]);
      if (quality != 0 || Filled(source)) {
        if (quality != 0) {
          out.line() += "Quality: ";
          out.line() += quality < 0 ? '-' : ' ';
          out.line() += std::to_string(quality < 0 ? -quality : quality);
          out.line() += "  ";
        }
        if (Filled(source)) {
          out.line() += "Source:  ";
          Field(out.line(), source, 30);
        }
        out.EndLine();
        ++lines;
      }
      const std::string_view notes = Text(row, 8, scratch[8]);
      if (Filled(notes)) {
        out.line() += "Notes:  ";
        Field(out.line(), notes, 60);
        out.EndLine();
        ++lines;
      }
    }
    if (!list) {
      out.line() += '\f';
      out.EndLine();
    }
  }
  sqlite3_finalize(row);
  sqlite3_close(db);
  return {Ms(Clock::now() - start), ThreadCpuMs() - cpu_start};
}

// Where two files first differ; -1 when they are the same bytes.
long long FirstDifference(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary);
  std::ifstream fb(b, std::ios::binary);
  std::vector<char> ba(1 << 20);
  std::vector<char> bb(1 << 20);
  long long offset = 0;
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    const auto na = fa.gcount();
    const auto nb = fb.gcount();
    const auto n = std::min(na, nb);
    for (std::streamsize i = 0; i < n; ++i) {
      if (ba[i] != bb[i]) return offset + i;
    }
    if (na != nb) return offset + n;
    if (na == 0) return -1;
    offset += na;
  }
}

// The report goes to a file in the current directory (the data directory), so that the answer
// typed into the input box is short and typing it costs next to nothing.
void RunReport(const std::string& what, Report report, const std::string& catalogue, int runs) {
  const std::string product = "report-" + std::to_string(static_cast<int>(report)) + ".txt";
  const std::string floor_file = product + ".floor";
  std::vector<double> reports, floors, report_cpu, floor_cpu;
  ReportFigures last;
  for (int run = 0; run < runs; ++run) {
    const FloorFigures floor = TimeFloor(catalogue, report, floor_file);
    floors.push_back(floor.ms);
    floor_cpu.push_back(floor.cpu_ms);
    last = TimeReport(catalogue, report, product);
    reports.push_back(last.ms);
    report_cpu.push_back(last.cpu_ms);
  }
  const long long difference = FirstDifference(product, floor_file);
  const double bytes = static_cast<double>(std::filesystem::file_size(product));
  std::filesystem::remove(product);
  std::filesystem::remove(floor_file);

  const double ms = Median(reports);
  std::printf("%s (median of %d)\n", what.c_str(), runs);
  Figure("report: time", ms, "ms", AgainstFloor(ms, Median(floors), 1.5));
  // The same, as processor time of the thread that does the work: steadier where other
  // programs share the processors, and beside the time above, never in its place.
  const double cpu = Median(report_cpu);
  const double floor_cpu_ms = Median(floor_cpu);
  char cpu_note[96];
  std::snprintf(cpu_note, sizeof cpu_note, "floor's thread %.1f ms, x%.2f", floor_cpu_ms,
                floor_cpu_ms > 0 ? cpu / floor_cpu_ms : 0);
  Figure("report: processor time of its thread", cpu, "ms", cpu_note);
  Figure("report: size", bytes / 1e6, "MB",
         difference < 0 ? "the floor wrote the same bytes"
                        : "the floor's bytes differ at offset " + std::to_string(difference));
  MemoryFigures("report", last.hwm, last.anonymous);
  std::printf("\n");
}

// Where a report's time goes: the walk alone, then with each record read, then shown on the
// form, each a pass over the whole catalogue; and the conversion of every record's text
// columns from the file's UTF-8 back to code page 437, which reading a record includes; and the
// encoding of every line written to a file.
void Breakdown(const std::string& catalogue, std::uint64_t rows) {
  double walk = 0, retrieve = 0, form = 0;
  double walk_cpu = 0, retrieve_cpu = 0, form_cpu = 0;
  {
    // Nothing is printed while the program has the terminal.
    Program program(catalogue);
    Table& table = *program.app->table;
    TrackRecord& record = program.app->record;
    auto start = Clock::now();
    double cpu = ThreadCpuMs();
    for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
    }
    walk = Ms(Clock::now() - start);
    walk_cpu = ThreadCpuMs() - cpu;
    start = Clock::now();
    cpu = ThreadCpuMs();
    for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
      table.RetrieveRecord(record.Bytes());
    }
    retrieve = Ms(Clock::now() - start);
    retrieve_cpu = ThreadCpuMs() - cpu;
    start = Clock::now();
    cpu = ThreadCpuMs();
    {
      FormFollowsRecord shown(*program.app);
      for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
        table.RetrieveRecord(program.app->record.Bytes());
        shown.Show();
        program.toolkit->Refresh();
      }
    }
    form = Ms(Clock::now() - start);
    form_cpu = ThreadCpuMs() - cpu;
  }
  const double query_cpu_start = ThreadCpuMs();
  const double query = TimeFloorQuery(catalogue);
  const double query_cpu = ThreadCpuMs() - query_cpu_start;
  auto start = Clock::now();

  // The text columns as the file holds them: without trailing blanks, as UTF-8.
  std::vector<std::string> texts;
  for (std::uint64_t k = 0; k < 1000; ++k) {
    const TrackRecord r = CatalogueRow(k);
    for (const std::string_view field :
         {r.FileName.View(), r.FileDate.View(), r.FileTime.View(), r.TrackTitle.View(),
          r.Patterns.View(), r.Instruments.View(), r.PlayTime.View(), r.Source.View(),
          r.Notes.View()}) {
      texts.push_back(Cp437ToUtf8(field.substr(0, field.find_last_not_of(' ') + 1)));
    }
  }
  // Into a field's bytes, as reading a record does.
  std::size_t sink = 0;
  std::array<char, 64> field{};
  start = Clock::now();
  for (std::uint64_t i = 0; i < rows; ++i) {
    for (std::size_t f = 0; f < 9; ++f)
      sink += Utf8ToCp437(texts[(i % 1000) * 9 + f], std::span<char>(field));
  }
  const double convert = Ms(Clock::now() - start);

  // A report to a file passes every line through its encoding on the way to the buffer; for
  // plain ASCII that is one scan and one copy, beside the copy alone.
  std::vector<std::string> lines;
  for (std::uint64_t k = 0; k < 1000; ++k) {
    const TrackRecord r = CatalogueRow(k);
    std::string& line = lines.emplace_back();
    for (const std::string_view field : {r.FileName.View(), r.FileDate.View(), r.FileTime.View(),
                                         r.TrackTitle.View(), r.Patterns.View()}) {
      line += FieldText(field);
      line += ' ';
    }
  }
  const ReportEncoding encoding = ReportEncoding::ForFile();
  const auto write_lines = [&](bool encode) {
    std::string buffer;
    buffer.reserve(70 * 1024);
    const auto begin = Clock::now();
    for (std::uint64_t i = 0; i < rows; ++i) {
      if (encode) {
        encoding.Append(buffer, lines[i % lines.size()]);
      } else {
        buffer += lines[i % lines.size()];
      }
      buffer += "\r\n";
      if (buffer.size() >= 64 * 1024) {
        sink += buffer.size();
        buffer.clear();
      }
    }
    return Ms(Clock::now() - begin);
  };
  const double copied = write_lines(false);
  const double encoded = write_lines(true);

  std::printf("Where a report's time goes (one pass over the %llu records each)\n",
              static_cast<unsigned long long>(rows));
  const auto cpu_note = [](double ms) {
    char note[64];
    std::snprintf(note, sizeof note, "processor time %.1f ms", ms);
    return std::string(note);
  };
  Figure("the floor's query stepped to the end, nothing read", query, "ms", cpu_note(query_cpu));
  Figure("MoveFirst and MoveNext to the end", walk, "ms", cpu_note(walk_cpu));
  Figure("... and RetrieveRecord at each record", retrieve, "ms", cpu_note(retrieve_cpu));
  Figure("... and the record on the form at each frame, Refresh at each record", form, "ms",
         cpu_note(form_cpu));
  Figure("of RetrieveRecord: Utf8ToCp437 of the nine text columns", convert, "ms",
         sink == 0 ? "(nothing converted)" : "");
  char copied_note[64];
  std::snprintf(copied_note, sizeof copied_note, "copied alone: %.3f ms", copied);
  Figure("a line per record into the buffer, through the file encoding", encoded, "ms",
         copied_note);
  std::printf("\n");
}

int Run(const Options& options) {
  const std::string data = DataDirectory(options.data);
  const std::string catalogue = EnsureCatalogue(data, options.rows);
  if (chdir(data.c_str()) != 0) {
    std::perror(data.c_str());
    return 1;
  }
  // Warm cache: the whole catalogue is read once before anything is timed.
  TimeFloor(catalogue, Report::kFileList, data + "/report-warm.txt");
  std::filesystem::remove(data + "/report-warm.txt");

  const std::string rows = std::to_string(options.rows);
  std::printf("Reports to a file through the real toolkit and terminal layer on a pseudo-terminal\n\n");
  RunReport("File list of " + rows + " records", Report::kFileList, catalogue, options.runs);
  RunReport("Collection report of " + rows + " records", Report::kCollection, catalogue,
            options.runs);
  Breakdown(catalogue, options.rows);
  return 0;
}

}  // namespace
}  // namespace trovane::bench

int main(int argc, char** argv) {
  return trovane::bench::Run(trovane::bench::ParseOptions(argc, argv));
}
