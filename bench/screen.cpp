// Figures for the program as the user meets it, through a pseudo-terminal read back by a
// terminal emulator: start-up to the first full frame, the bytes one Next sends, and Next and
// the two searches from the key to the finished frame on a large catalogue.
//
//   bench_screen [--rows N] [--runs N] [--steps N] [--searches N] [--data DIR] [--exe PATH]
//
// N rows defaults to 1,000,000; the catalogue is built once under DIR (default bench-data in
// the build directory) and reused. --runs is how many starts of each kind are timed (default
// 11), --steps how many Next presses (default 201), --searches how many searches of each kind
// (default 31).
#include <cstring>
#include <functional>
#include <optional>

#include "bench_support.h"
#include "support/pty_session.h"

namespace trovane::bench {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
// Where the form shows things on the 80 x 25 screen: the text rows of txtFileName and
// txtTrackTitle, and the form's bottom frame row.
constexpr int kFileNameRow = 6;
constexpr int kTrackTitleRow = 11;
constexpr int kBottomFrameRow = 22;
// After the frame looks finished, this long without a byte means the program has stopped
// writing: a frame reaches the terminal in a few writes a few microseconds apart.
constexpr std::chrono::milliseconds kQuiet(30);

using CellLook = PtySession::CellLook;

// A session of the program on `catalogue`.
PtySession::Options On(const std::string& exe, const std::string& catalogue) {
  PtySession::Options options;
  options.exe = exe;
  options.env = {{"TROVANE_DB", catalogue}};
  options.rows = kRows;
  options.columns = kColumns;
  return options;
}

int Changed(const std::vector<CellLook>& before, const std::vector<CellLook>& after) {
  int changed = 0;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (!(before[i] == after[i])) ++changed;
  }
  return changed;
}

bool FullFrame(const PtySession& t) {
  return t.ScreenHas("Track Title:") && t.Cell(kBottomFrameRow, 1) == U'\u255A' &&
         t.Cell(kBottomFrameRow, 78) == U'\u255D' && t.Row(1).find("Trovane") != std::string::npos;
}

struct Options {
  std::uint64_t rows = 1000000;
  int runs = 11;
  int steps = 201;
  int searches = 31;
  std::string data;
  std::string exe = TROVANE_EXE;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  ParseCommandLine(argc, argv,
                   "[--rows N] [--runs N] [--steps N] [--searches N] [--data DIR] [--exe PATH]",
                   {{"--rows", &options.rows},
                    {"--runs", &options.runs},
                    {"--steps", &options.steps},
                    {"--searches", &options.searches},
                    {"--data", &options.data},
                    {"--exe", &options.exe}});
  options.rows = std::max<std::uint64_t>(options.rows, 1000);
  options.runs = std::max(options.runs, 1);
  options.steps = std::max(options.steps, 1);
  options.searches = std::max(options.searches, 1);
  return options;
}

[[noreturn]] void Fail(const PtySession& t, const std::string& what) {
  std::fprintf(stderr, "%s; the screen:\n", what.c_str());
  for (int row = 0; row < kRows; ++row)
    std::fprintf(stderr, "%s\n", t.Row(row).c_str());
  std::exit(1);
}

struct StartFigures {
  std::vector<double> full_frame;    // ms from fork to the whole form on screen
  std::vector<double> first_record;  // ms to the first record's name on screen
  std::vector<double> quiet;         // ms to the last byte of the start-up
  std::vector<double> bytes;
  Memory memory;
};

// Starts the program `runs` times on the catalogue `prepare` gives and times its start.
StartFigures TimeStarts(const Options& options, int runs,
                        const std::function<std::string(int)>& prepare,
                        const std::string& first_name) {
  StartFigures figures;
  for (int run = 0; run < runs; ++run) {
    const std::string catalogue = prepare(run);
    PtySession t(On(options.exe, catalogue));
    const auto frame = t.Await([&] { return FullFrame(t); });
    if (!frame) Fail(t, "no full frame within the deadline");
    figures.full_frame.push_back(Ms(*frame - t.started()));
    if (!first_name.empty()) {
      const auto record =
          t.Await([&] { return t.Row(kFileNameRow).find(first_name) != std::string::npos; });
      if (!record) Fail(t, "the first record did not show");
      figures.first_record.push_back(Ms(*record - t.started()));
    }
    figures.quiet.push_back(Ms(t.AwaitQuiet(kQuiet) - t.started()));
    figures.bytes.push_back(static_cast<double>(t.bytes()));
    figures.memory = ReadMemory("/proc/" + std::to_string(t.pid()) + "/status");
    t.Terminate();
  }
  return figures;
}

struct Arrival {
  double shown_ms = 0;  // from the key to the moment the awaited text was on screen
  double done_ms = 0;   // from the key to the last byte of the frame
  double bytes = 0;
  double changed_cells = 0;
};

// Sends `keys`, then times the frame until `shown` holds and the program is quiet again.
Arrival TimeKey(PtySession& t, std::string_view keys, const std::function<bool()>& shown,
                const std::string& what) {
  t.AwaitQuiet(kQuiet);
  const std::vector<CellLook> before = t.Snapshot();
  const std::size_t bytes_before = t.bytes();
  const auto sent = t.Send(keys);
  const auto seen = t.Await(shown);
  if (!seen) Fail(t, what + " did not show");
  const auto last = t.AwaitQuiet(kQuiet);
  Arrival arrival;
  arrival.shown_ms = Ms(*seen - sent);
  arrival.done_ms = Ms(std::max(last, *seen) - sent);
  arrival.bytes = static_cast<double>(t.bytes() - bytes_before);
  arrival.changed_cells = Changed(before, t.Snapshot());
  return arrival;
}

struct Series {
  std::vector<double> shown, done, bytes, cells;
  void Add(const Arrival& a) {
    shown.push_back(a.shown_ms);
    done.push_back(a.done_ms);
    bytes.push_back(a.bytes);
    cells.push_back(a.changed_cells);
  }
};

// Opens the search box with the menu's keys, types `text` and waits until the box shows it, so
// that only the Enter that runs the search is timed.
Arrival TimeSearch(PtySession& t, std::string_view menu_keys, std::string_view prompt,
                   const std::string& text, const std::function<bool()>& found) {
  t.Send(menu_keys);
  if (!t.Await([&] { return t.ScreenHas(prompt); })) Fail(t, "the search box did not open");
  t.Send(text);
  if (!t.Await([&] { return t.ScreenHas(text); })) Fail(t, "the typed text did not show");
  return TimeKey(
      t, "\r", [&] { return !t.ScreenHas(prompt) && found(); }, "the found record");
}

void PrintSeries(const char* what, const Series& s, double target_ms) {
  char line[128];
  std::snprintf(line, sizeof line, "%s: key to frame done (median of %zu)", what, s.done.size());
  Figure(line, Median(s.done), "ms", AtMost(Median(s.done), target_ms, "ms"));
  std::snprintf(line, sizeof line, "%s: key to text on screen (median)", what);
  Figure(line, Median(s.shown), "ms", "");
  std::snprintf(line, sizeof line, "%s: key to frame done (90th percentile)", what);
  Figure(line, Quantile(s.done, 0.9), "ms", "");
}

int Run(const Options& options) {
  const std::string data = DataDirectory(options.data);
  const std::string big = EnsureCatalogue(data, options.rows);
  const std::string scratch = data + "/startup";
  std::filesystem::create_directories(scratch);

  std::printf("Program on screen: %s, pseudo-terminal 80 x 25, TERM=xterm-256color\n\n",
              options.exe.c_str());

  // Start-up on a path where no catalogue is yet: it is created on the way.
  const StartFigures empty = TimeStarts(
      options, options.runs,
      [&](int run) {
        const std::string path = scratch + "/empty-" + std::to_string(run) + ".dbz";
        for (const char* suffix : {"", "-wal", "-shm"})
          std::filesystem::remove(path + suffix);
        return path;
      },
      "");
  // Start-up on the large catalogue, used where it lies.
  const StartFigures large = TimeStarts(
      options, options.runs, [&](int) { return big; }, CatalogueName(0));
  for (int run = 0; run < options.runs; ++run) {
    const std::string path = scratch + "/empty-" + std::to_string(run) + ".dbz";
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(path + suffix);
  }

  std::printf("Start-up (median of %d runs, from fork to the screen)\n", options.runs);
  Figure("start-up, new catalogue: first full frame", Median(empty.full_frame), "ms",
         AtMost(Median(empty.full_frame), 50, "ms"));
  Figure("start-up, new catalogue: first full frame (90th percentile)",
         Quantile(empty.full_frame, 0.9), "ms", "");
  Figure("start-up, new catalogue: last byte of the start", Median(empty.quiet), "ms", "");
  const std::string rows_text = std::to_string(options.rows);
  Figure(("start-up, " + rows_text + " records: first full frame").c_str(),
         Median(large.full_frame), "ms", AtMost(Median(large.full_frame), 50, "ms"));
  Figure(("start-up, " + rows_text + " records: first full frame (90th percentile)").c_str(),
         Quantile(large.full_frame, 0.9), "ms", "");
  Figure(("start-up, " + rows_text + " records: first record shown").c_str(),
         Median(large.first_record), "ms", "");
  Figure(("start-up, " + rows_text + " records: last byte of the start").c_str(),
         Median(large.quiet), "ms", "");
  Figure("bytes of the whole start-up output (new catalogue)", Median(empty.bytes), "bytes", "");
  MemoryFigures("start-up, new catalogue", empty.memory.hwm, empty.memory.anonymous, "at the end");
  MemoryFigures(("start-up, " + rows_text + " records").c_str(), large.memory.hwm,
                large.memory.anonymous, "at the end");

  // One session on the large catalogue: searches by file name, Next presses, searches by title.
  PtySession t(On(options.exe, big));
  if (!t.Await([&] { return t.Row(kFileNameRow).find(CatalogueName(0)) != std::string::npos; })) {
    Fail(t, "the first record did not show");
  }
  Series by_name, next, by_title;
  std::uint64_t current = 0;
  for (int i = 0; i < options.searches; ++i) {
    std::uint64_t target = Mix(i + 101) % options.rows;
    if (target == current) target = (target + 1) % options.rows;
    const std::string name = CatalogueName(target);
    by_name.Add(TimeSearch(t, "\x1bs\r", "Search for what file name?", name,
                           [&] { return t.Row(kFileNameRow).find(name) != std::string::npos; }));
    current = target;
  }
  // Next from the middle of the catalogue, where the last search left it.
  current = options.rows / 2 - static_cast<std::uint64_t>(options.steps) / 2;
  {
    const std::string name = CatalogueName(current);
    TimeSearch(t, "\x1bs\r", "Search for what file name?", name,
               [&] { return t.Row(kFileNameRow).find(name) != std::string::npos; });
  }
  for (int i = 0; i < options.steps && current + 1 < options.rows; ++i) {
    const std::string name = CatalogueName(++current);
    next.Add(TimeKey(
        t, "\x1bn", [&] { return t.Row(kFileNameRow).find(name) != std::string::npos; }, name));
  }
  for (int i = 0; i < options.searches; ++i) {
    const std::string title = CatalogueTitle(Mix(i + 907) % options.rows);
    by_title.Add(TimeSearch(t, "\x1bs\x1bOB\r", "Search for what track title?", title, [&] {
      return t.Row(kTrackTitleRow).find(title) != std::string::npos;
    }));
  }
  const Memory session = ReadMemory("/proc/" + std::to_string(t.pid()) + "/status");
  t.Terminate();

  std::printf("\nOn the %s-record catalogue (key to the frame's last byte)\n", rows_text.c_str());
  PrintSeries("Next (Alt+N)", next, 5);
  PrintSeries("search by file name (Enter)", by_name, 5);
  PrintSeries("search by track title (Enter)", by_title, 5);
  std::printf("\nWhat one Next sends (median of %zu)\n", next.bytes.size());
  Figure("Next: bytes written to the terminal", Median(next.bytes), "bytes",
         "only changed cells should go out");
  Figure("Next: cells that changed on screen", Median(next.cells), "cells", "");
  Figure("Next: bytes per changed cell", Median(next.bytes) / std::max(1.0, Median(next.cells)),
         "bytes", "");
  Figure("full frame for comparison (whole start-up output)", Median(empty.bytes), "bytes", "");
  MemoryFigures("session (searches, Next)", session.hwm, session.anonymous, "at the end");
  return 0;
}

}  // namespace
}  // namespace trovane::bench

int main(int argc, char** argv) {
  return trovane::bench::Run(trovane::bench::ParseOptions(argc, argv));
}
