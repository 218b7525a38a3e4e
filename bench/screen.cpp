// Figures for the program as the user meets it, through a pseudo-terminal read back by a
// terminal emulator: start-up to the first full frame, the bytes one Next sends, and Next and
// the two searches from the key to the finished frame on a large catalogue.
//
//   bench_screen [--rows N] [--runs N] [--steps N] [--searches N] [--data DIR] [--exe PATH]
//
// N rows defaults to 1,000,000; the catalogue is built once under DIR (default build/bench-data)
// and reused. --runs is how many starts of each kind are timed (default 11), --steps how many
// Next presses (default 201), --searches how many searches of each kind (default 31).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

#include "bench_support.h"
#include "cp437.h"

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
constexpr int kQuietMs = 30;
constexpr int kDeadlineMs = 10000;

void WriteBack(const char* bytes, size_t length, void* user) {
  // The emulator's answers to the program's queries go back through the terminal.
  const int master = *static_cast<int*>(user);
  while (length > 0) {
    const ssize_t n = write(master, bytes, length);
    if (n <= 0) break;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// One cell as the comparison of two frames sees it.
struct CellLook {
  std::uint32_t ch = 0;
  std::uint32_t attributes = 0;
  std::uint32_t colours = 0;
  bool operator==(const CellLook&) const = default;
};

// The program in a pseudo-terminal: every read is timed as it happens, so a figure ends at the
// moment the bytes reached the terminal, not when someone looked.
class Terminal {
 public:
  Terminal(const std::string& exe, const std::string& catalogue) {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    started_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      setenv("TROVANE_DB", catalogue.c_str(), 1);
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    vterm_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, WriteBack, &master_);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    vterm_free(vterm_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  Clock::time_point started() const { return started_; }
  Clock::time_point last_read() const { return last_read_; }
  std::size_t bytes() const { return bytes_; }
  pid_t pid() const { return pid_; }

  // Returns the moment the last byte went out.
  Clock::time_point Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) {
          Read(1);
          continue;
        }
        throw std::runtime_error("write to the terminal failed");
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return Clock::now();
  }

  // Takes what arrives within `timeout_ms`: the bytes read, 0 when none came, -1 when the
  // terminal has closed.
  long Read(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return 0;
    long total = 0;
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        last_read_ = Clock::now();
        bytes_ += static_cast<std::size_t>(n);
        total += n;
        vterm_input_write(vterm_, buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return total;
      return total > 0 ? total : -1;
    }
  }

  // When `condition` first held (the read that made it true), or none by the deadline.
  std::optional<Clock::time_point> Await(const std::function<bool()>& condition,
                                         int deadline_ms = kDeadlineMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(deadline_ms);
    if (condition()) return Clock::now();
    while (Clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      const long got = Read(static_cast<int>(std::max<long>(1, left.count())));
      if (got < 0) return std::nullopt;
      if (got > 0 && condition()) return last_read_;
    }
    return std::nullopt;
  }

  // Reads until the program has been quiet for kQuietMs; the moment the last byte came.
  Clock::time_point AwaitQuiet() {
    while (Read(kQuietMs) > 0) {
    }
    return last_read_;
  }

  char32_t Cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell.chars[0] == 0 ? U' ' : cell.chars[0];
  }

  std::string Row(int row) const {
    std::string text;
    for (int column = 0; column < kColumns; ++column)
      AppendUtf8(text, Cell(row, column));
    return text;
  }

  bool ScreenHas(std::string_view text) const {
    for (int row = 0; row < kRows; ++row) {
      if (Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<CellLook> Snapshot() const {
    std::vector<CellLook> cells;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        CellLook look;
        look.ch = cell.chars[0];
        look.attributes = (cell.attrs.bold ? 1u : 0u) | (cell.attrs.reverse ? 2u : 0u) |
                          (cell.attrs.underline ? 4u : 0u);
        look.colours = (static_cast<std::uint32_t>(cell.fg.indexed.idx) << 8) |
                       static_cast<std::uint32_t>(cell.bg.indexed.idx);
        cells.push_back(look);
      }
    }
    return cells;
  }

  // SIGTERM ends the program cleanly (the catalogue closed), as a session manager would.
  void Terminate() {
    kill(pid_, SIGTERM);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      Read(10);
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
    }
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  Clock::time_point started_;
  Clock::time_point last_read_;
  std::size_t bytes_ = 0;
};

int Changed(const std::vector<CellLook>& before, const std::vector<CellLook>& after) {
  int changed = 0;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (!(before[i] == after[i])) ++changed;
  }
  return changed;
}

bool FullFrame(const Terminal& t) {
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
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--rows" && has_value) {
      options.rows = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--runs" && has_value) {
      options.runs = std::atoi(argv[++i]);
    } else if (arg == "--steps" && has_value) {
      options.steps = std::atoi(argv[++i]);
    } else if (arg == "--searches" && has_value) {
      options.searches = std::atoi(argv[++i]);
    } else if (arg == "--data" && has_value) {
      options.data = argv[++i];
    } else if (arg == "--exe" && has_value) {
      options.exe = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--rows N] [--runs N] [--steps N] [--searches N] [--data DIR] "
                   "[--exe PATH]\n",
                   argv[0]);
      std::exit(2);
    }
  }
  options.rows = std::max<std::uint64_t>(options.rows, 1000);
  options.runs = std::max(options.runs, 1);
  options.steps = std::max(options.steps, 1);
  options.searches = std::max(options.searches, 1);
  return options;
}

[[noreturn]] void Fail(const Terminal& t, const std::string& what) {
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
    Terminal t(options.exe, catalogue);
    const auto frame = t.Await([&] { return FullFrame(t); });
    if (!frame) Fail(t, "no full frame within the deadline");
    figures.full_frame.push_back(Ms(*frame - t.started()));
    if (!first_name.empty()) {
      const auto record =
          t.Await([&] { return t.Row(kFileNameRow).find(first_name) != std::string::npos; });
      if (!record) Fail(t, "the first record did not show");
      figures.first_record.push_back(Ms(*record - t.started()));
    }
    figures.quiet.push_back(Ms(t.AwaitQuiet() - t.started()));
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
Arrival TimeKey(Terminal& t, std::string_view keys, const std::function<bool()>& shown,
                const std::string& what) {
  t.AwaitQuiet();
  const std::vector<CellLook> before = t.Snapshot();
  const std::size_t bytes_before = t.bytes();
  const auto sent = t.Send(keys);
  const auto seen = t.Await(shown);
  if (!seen) Fail(t, what + " did not show");
  const auto last = t.AwaitQuiet();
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
Arrival TimeSearch(Terminal& t, std::string_view menu_keys, std::string_view prompt,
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
  Terminal t(options.exe, big);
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
