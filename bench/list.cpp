// Figures for the list window (F2) as the user meets it, through a pseudo-terminal read back
// by a terminal emulator, on a large catalogue whose records all have a path:
//  - opening the list, a step (Down), a page (PgDn, PgUp), from the key to the frame's last
//    byte;
//  - each keystroke of a filter typed one character at a time, to the redrawn list: one and two
//    characters (which the substring index cannot answer: the order is walked), and three or
//    more (which it answers), for a filter many records hold, one a few hold, and two
//    characters none holds;
//  - a change of the order: F4 to the next column that has one, Shift+F4 turning it round;
//  - marking every record (Ctrl+A, the whole catalogue walked), and the marked records of a
//    filter few hold given one Source (F5, from the answer Yes to the result line);
//  - Enter on a filtered line, to the record on the form;
//  - what the substring index costs: the time an older catalogue takes to gain it on its first
//    opening, and the bytes it adds to the file.
//
//   bench_list [--rows N] [--runs N] [--data DIR] [--exe PATH]
//
// N rows defaults to 1,000,000; the catalogue is built once under DIR (default bench-data in
// the build directory) and reused. --runs (default 11) is how many times each key is timed.
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "support/pty_session.h"

namespace trovane::bench {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kFileNameRow = 6;
// After the frame looks finished, this long without a byte means the program has stopped
// writing.
constexpr std::chrono::milliseconds kQuiet(30);

constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kDown = "\x1bOB";
constexpr std::string_view kPageDown = "\x1b[6~";
constexpr std::string_view kPageUp = "\x1b[5~";
constexpr std::string_view kBackspace = "\x7f";
constexpr std::string_view kF4 = "\x1bOS";
constexpr std::string_view kShiftF4 = "\x1b[1;2S";
constexpr std::string_view kF5 = "\x1b[15~";
constexpr std::string_view kCtrlA = "\x01";
constexpr std::string_view kCtrlN = "\x0e";

struct Options {
  std::uint64_t rows = 1000000;
  int runs = 11;
  std::string data;
  std::string exe = TROVANE_EXE;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  ParseCommandLine(argc, argv, "[--rows N] [--runs N] [--data DIR] [--exe PATH]",
                   {{"--rows", &options.rows},
                    {"--runs", &options.runs},
                    {"--data", &options.data},
                    {"--exe", &options.exe}});
  options.rows = std::max<std::uint64_t>(options.rows, 1000);
  options.runs = std::max(options.runs, 1);
  return options;
}

[[noreturn]] void Fail(const PtySession& t, const std::string& what) {
  std::fprintf(stderr, "%s; the screen:\n%s\n", what.c_str(), t.Screen().c_str());
  std::exit(1);
}

bool ListOpen(const PtySession& t) {
  return t.ScreenHas("Filter:") && t.ScreenHas("Quality") && t.ScreenHas("Esc closes");
}

// The row the filter is typed on, and what it shows after "Filter:".
std::string FilterShown(const PtySession& t) {
  for (int row = 0; row < kRows; ++row) {
    const std::string text = t.Row(row);
    const auto at = text.find("Filter: ");
    if (at != std::string::npos) return text.substr(at + 8);
  }
  return {};
}

// Sends `keys` and times from then until `shown` holds and the program has been quiet for
// kQuiet: the frame's last byte.
double TimeKey(PtySession& t, std::string_view keys, const std::function<bool()>& shown,
               const std::string& what) {
  t.AwaitQuiet(kQuiet);
  const auto sent = t.Send(keys);
  const auto seen = t.Await(shown, std::chrono::seconds(60));
  if (!seen) Fail(t, what + " did not show");
  const auto last = t.AwaitQuiet(kQuiet);
  return Ms(std::max(last, *seen) - sent);
}

// As TimeKey, for a key whose only sign is that the screen changes.
double TimeChange(PtySession& t, std::string_view keys, const std::string& what) {
  t.AwaitQuiet(kQuiet);
  const auto before = t.Snapshot();
  return TimeKey(t, keys, [&] { return t.Snapshot() != before; }, what);
}

void Print(const char* what, const std::vector<double>& ms, double target) {
  char line[160];
  std::snprintf(line, sizeof line, "%s: key to frame (median of %zu)", what, ms.size());
  Figure(line, Median(ms), "ms", AtMost(Median(ms), target, "ms"));
  std::snprintf(line, sizeof line, "%s: key to frame (worst)", what);
  Figure(line, *std::max_element(ms.begin(), ms.end()), "ms", "");
}

// Types `filter` one character at a time into the open list, timing each to its redrawn list,
// then takes it out again with Backspace. Keystrokes 1 and 2 go to `short_ms`, the rest to
// `long_ms`, and the slowest of those to `worst`.
struct Slowest {
  double ms = 0;
  std::string filter;
};

void TypeFilter(PtySession& t, const std::string& filter, std::vector<double>& short_ms,
                std::vector<double>& long_ms, Slowest& worst) {
  for (std::size_t n = 1; n <= filter.size(); ++n) {
    const std::string typed = filter.substr(0, n);
    const double ms = TimeKey(
        t, filter.substr(n - 1, 1),
        [&] { return FilterShown(t).rfind(typed, 0) == 0; }, "the filter " + typed);
    (n <= 2 ? short_ms : long_ms).push_back(ms);
    if (n > 2 && ms > worst.ms) worst = {ms, typed};
  }
  for (std::size_t n = filter.size(); n > 0; --n) {
    const std::string left = filter.substr(0, n - 1);
    TimeKey(
        t, kBackspace,
        [&] {
          const std::string shown = FilterShown(t);
          return shown.rfind(left, 0) == 0 && (shown.size() == left.size() ||
                                               shown[left.size()] == ' ');
        },
        "the filter back to " + left);
  }
}

// The time an older catalogue, a copy of `catalogue` without the substring index, takes to gain
// it on opening, and the bytes the index adds.
void TimeIndexMaking(const std::string& catalogue, const std::string& scratch) {
  const std::string copy = scratch + "/without-index.dbz";
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(copy + suffix);
  std::filesystem::copy_file(catalogue, copy);
  sqlite3* db = nullptr;
  if (sqlite3_open(copy.c_str(), &db) != SQLITE_OK) std::exit(1);
  Sql(db, "DROP TABLE \"MOD#search\"; VACUUM");
  sqlite3_close(db);
  const auto without = std::filesystem::file_size(copy);
  const auto start = Clock::now();
  OpenCatalogue(copy).reset();
  const double ms = Ms(Clock::now() - start);
  // The checkpoint at closing has moved every page into the file.
  db = nullptr;
  if (sqlite3_open(copy.c_str(), &db) != SQLITE_OK) std::exit(1);
  Sql(db, "VACUUM");
  sqlite3_close(db);
  const auto with = std::filesystem::file_size(copy);
  std::printf("The substring index\n");
  Figure("an older catalogue gains it on opening (one transaction)", ms, "ms", "");
  Figure("catalogue without it (after VACUUM)", static_cast<double>(without) / 1e6, "MB", "");
  Figure("catalogue with it (after VACUUM)", static_cast<double>(with) / 1e6, "MB", "");
  // Bytes per record are megabytes per million records.
  Figure("growth per 1,000,000 records",
         static_cast<double>(with - without) /
             static_cast<double>(OpenCatalogue(copy)->RecordCount()),
         "MB", "");
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(copy + suffix);
}

int Run(const Options& options) {
  const std::string data = DataDirectory(options.data);
  const std::string catalogue = EnsureCatalogueWithPaths(data, options.rows);
  const std::string scratch = ScratchDirectory("list");
  std::printf("Program on screen: %s, pseudo-terminal 80 x 25, TERM=xterm-256color, %llu records\n\n",
              options.exe.c_str(), static_cast<unsigned long long>(options.rows));

  PtySession::Options session;
  session.exe = options.exe;
  session.env = {{"TROVANE_DB", catalogue}};
  session.rows = kRows;
  session.columns = kColumns;
  PtySession t(session);
  if (!t.Await([&] { return t.Row(kFileNameRow).find(CatalogueName(0)) != std::string::npos; },
               std::chrono::seconds(120))) {
    Fail(t, "the first record did not show");
  }

  std::vector<double> open, step, page_down, page_up;
  for (int run = 0; run < options.runs; ++run) {
    open.push_back(TimeKey(t, kF2, [&] { return ListOpen(t); }, "the list"));
    for (int i = 0; i < 3; ++i) step.push_back(TimeChange(t, kDown, "a step"));
    for (int i = 0; i < 3; ++i) page_down.push_back(TimeChange(t, kPageDown, "a page down"));
    page_up.push_back(TimeChange(t, kPageUp, "a page up"));
    t.Send("\x1b");
    if (!t.Await([&] { return !ListOpen(t); })) Fail(t, "the list did not close");
  }

  // The order: each column that has one in turn, and each turned round.
  std::vector<double> sort_next, sort_round;
  t.Send(kF2);
  if (!t.Await([&] { return ListOpen(t); })) Fail(t, "the list did not open");
  for (int run = 0; run < options.runs; ++run) {
    sort_next.push_back(TimeChange(t, kF4, "a sort by the next column"));
    sort_round.push_back(TimeChange(t, kShiftF4, "the order turned round"));
  }
  const double mark_all = TimeKey(
      t, kCtrlA, [&] { return t.ScreenHas(" marked ═╗"); }, "every record marked");
  t.Send(kCtrlN);
  if (!t.Await([&] { return !t.ScreenHas(" marked ═╗"); })) Fail(t, "the marks did not go");
  t.Send("\x1b");
  if (!t.Await([&] { return !ListOpen(t); })) Fail(t, "the list did not close");

  // Filters: "track-" and the path's directories are in every record; "track-12345" in a few;
  // the two-character starts of each are walked.
  std::vector<double> short_many, long_many, short_few, long_few;
  Slowest worst;
  t.Send(kF2);
  if (!t.Await([&] { return ListOpen(t); })) Fail(t, "the list did not open");
  for (int run = 0; run < std::max(1, options.runs / 4); ++run) {
    TypeFilter(t, "modules/", short_many, long_many, worst);
    const std::string few = "track-" + std::to_string(Mix(run) % options.rows) + ".mod";
    TypeFilter(t, few, short_few, long_few, worst);
  }
  // Two characters no record holds: the index cannot answer, and the walk goes through every
  // record to learn that the list is empty.
  std::vector<double> short_none, long_none;
  Slowest unused;
  TypeFilter(t, "zq", short_none, long_none, unused);
  // Enter on a filtered line shows its record on the form; first the filter's few records are
  // all marked and given one Source.
  const std::string wanted = "track-" + std::to_string(options.rows / 3) + ".mod";
  for (const char c : wanted) {
    const std::string typed(1, c);
    t.Send(typed);
  }
  if (!t.Await([&] { return t.ScreenHas(wanted); }, std::chrono::seconds(60))) {
    Fail(t, "the filtered record did not show");
  }
  t.Send(kCtrlA);
  if (!t.Await([&] { return t.ScreenHas(" marked ═╗"); })) Fail(t, "the filter's records not marked");
  t.Send(kF5);
  if (!t.Await([&] { return t.ScreenHas("Set Source"); })) Fail(t, "no box asked for the Source");
  t.Send("bench\r");
  if (!t.Await([&] { return t.ScreenHas("to 'bench'?"); })) Fail(t, "no question was asked");
  const double mark_set = TimeKey(
      t, "y", [&] { return t.Row(kRows - 1).find("Set Source of") != std::string::npos; },
      "the Source set");
  t.Send(kCtrlN);
  const double enter = TimeKey(
      t, "\r", [&] { return !ListOpen(t); }, "the chosen record");
  const Memory memory = ReadMemory("/proc/" + std::to_string(t.pid()) + "/status");
  t.Terminate();

  std::printf("On the %llu-record catalogue (key to the frame's last byte)\n",
              static_cast<unsigned long long>(options.rows));
  Print("open the list (F2)", open, 20);
  Print("a step (Down)", step, 5);
  Print("a page (PgDn)", page_down, 5);
  Print("a page (PgUp)", page_up, 5);
  Print("filter, 1st-2nd key (all hold it)", short_many, 50);
  Print("filter, 3rd+ key (all hold it)", long_many, 30);
  Print("filter, 1st-2nd key (few hold it)", short_few, 50);
  Print("filter, 3rd+ key (few hold it)", long_few, 30);
  Print("filter, 1st-2nd key (none hold \"zq\")", short_none, 50);
  std::printf("  (the slowest keystroke of 3 or more was the one that made \"%s\")\n",
              worst.filter.c_str());
  Print("sort by the next column (F4)", sort_next, 200);
  Print("turn the order round (Shift+F4)", sort_round, 200);
  Figure("mark every record (Ctrl+A)", mark_all, "ms", "");
  Figure("set the Source of a filter's marked records (F5, Yes)", mark_set, "ms", "");
  Figure("Enter on a filtered line, to the form", enter, "ms", "");
  MemoryFigures("session (list, filters)", memory.hwm, memory.anonymous, "at the end");
  std::printf("\n");
  TimeIndexMaking(catalogue, scratch);
  std::filesystem::remove_all(scratch);
  return 0;
}

}  // namespace
}  // namespace trovane::bench

int main(int argc, char** argv) {
  return trovane::bench::Run(trovane::bench::ParseOptions(argc, argv));
}
