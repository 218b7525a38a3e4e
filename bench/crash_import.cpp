// The import killed again and again: the real program imports a directory of small module
// files, is killed with SIGKILL once k rows are committed (k spread over the import; every other
// run after letting it work a little longer), and the catalogue is reopened, checked and
// completed by a second import, as the fault test does three times. Prints one line per run and
// a summary; exits 1 when any run found a fault.
//
//   bench_crash_import [--runs N] [--files N] [--exe PATH]
//
// --runs defaults to 24, --files to 10,000; --exe to the trovane built beside this program.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "support/import_crash.h"

namespace trovane {
namespace {

struct Options {
  int runs = 24;
  int files = 10000;
  std::string exe = TROVANE_EXE;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  bench::ParseCommandLine(
      argc, argv, "[--runs N] [--files N] [--exe PATH]",
      {{"--runs", &options.runs}, {"--files", &options.files}, {"--exe", &options.exe}});
  options.runs = std::max(1, options.runs);
  options.files = std::max(10, options.files);
  if (access(options.exe.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "%s: no program at %s (use --exe)\n", argv[0], options.exe.c_str());
    std::exit(2);
  }
  return options;
}

// What a run found wrong; empty when nothing.
std::string Faults(const CrashOutcome& o, int files, int earlier) {
  std::string faults = o.failure;
  const auto add = [&faults](const std::string& text) {
    faults += (faults.empty() ? "" : "; ") + text;
  };
  if (!o.failure.empty()) return faults;
  if (o.after_kill.integrity != "ok") add("after the kill: " + o.after_kill.integrity);
  if (!o.after_kill.check.problem.empty()) add("after the kill: " + o.after_kill.check.problem);
  if (o.after_kill.check.imported < o.seen) add("committed rows lost");
  if (o.after_kill.count != o.after_kill.rows) add("stored count differs from the rows");
  // Every row the kill left is a file catalogued at its path and unchanged: the rerun skips it
  // without a question, and asks nothing about the files that follow.
  if (o.rerun_questions != 0) add("the rerun asked about a file");
  for (const std::string& box : o.rerun_boxes)
    add("rerun box " + box);
  if (o.after_rerun.integrity != "ok") add("after the rerun: " + o.after_rerun.integrity);
  if (!o.after_rerun.check.problem.empty()) add("after the rerun: " + o.after_rerun.check.problem);
  if (o.after_rerun.check.imported != files || o.after_rerun.count != files + earlier) {
    add("the rerun did not complete the catalogue");
  }
  return faults;
}

}  // namespace
}  // namespace trovane

int main(int argc, char** argv) {
  using namespace trovane;
  const Options options = ParseOptions(argc, argv);
  const std::filesystem::path root = bench::ScratchDirectory("crash-import");

  const CrashSetup setup = MakeCrashSetup(options.exe, root, options.files);
  const int earlier = static_cast<int>(setup.earlier.size());
  std::printf(
      "%d module files, killed with SIGKILL once k of their rows were committed; "
      "the program runs in slices of %lld us, stopped %lld us between them\n\n",
      options.files, static_cast<long long>(setup.slices.run.count()),
      static_cast<long long>(setup.slices.stopped.count()));
  std::printf("%4s %6s %-11s %5s %6s %6s %4s %10s %9s %7s %6s %9s %7s %7s  %s\n", "run", "k",
              "kill when", "us", "seen", "found", "mid", "wal bytes", "integrity", "asked", "final",
              "integrity", "kill s", "rerun s", "faults");
  int faulty = 0;
  int mid_import = 0;
  int with_log = 0;
  double kill_seconds = 0;
  double rerun_seconds = 0;
  for (int run = 0; run < options.runs; ++run) {
    // Spread over the import, from the first committed row to nine tenths of the files.
    const int kill_after = 1 + static_cast<int>(static_cast<long long>(options.files) * 9 / 10 *
                                                run / std::max(1, options.runs - 1));
    // In turn: killed while stopped between slices, after working on a little (inserting into
    // an open group), and the moment its next commit shows (copying the log back, or starting
    // the next group).
    KillPoint kill;
    kill.after_rows = kill_after;
    kill.moment = static_cast<KillPoint::Moment>(run % 3);
    kill.working =
        std::chrono::microseconds(kill.moment == KillPoint::Moment::kWorking ? 100 * run : 0);
    const CrashOutcome o = RunImportCrash(setup, (root / "TROVANE.DBZ").string(), kill);
    const std::string faults = Faults(o, options.files, earlier);
    faulty += faults.empty() ? 0 : 1;
    const bool mid = o.failure.empty() && o.after_kill.check.imported < options.files;
    mid_import += mid ? 1 : 0;
    with_log += o.log_bytes > 0 ? 1 : 0;
    kill_seconds += o.seconds_to_kill;
    rerun_seconds += o.seconds_rerun;
    std::printf("%4d %6d %-11s %5lld %6d %6d %4s %10lld %9s %7d %6d %9s %7.2f %7.2f  %s\n", run + 1,
                kill_after, MomentName(kill.moment), static_cast<long long>(kill.working.count()),
                o.seen, o.after_kill.check.imported, mid ? "yes" : "no",
                static_cast<long long>(o.log_bytes), o.after_kill.integrity.c_str(),
                o.rerun_questions, o.after_rerun.rows, o.after_rerun.integrity.c_str(),
                o.seconds_to_kill, o.seconds_rerun, faults.empty() ? "none" : faults.c_str());
    std::fflush(stdout);
  }
  std::printf(
      "\n%d runs: %d killed mid-import, %d left a non-empty -wal file, %d with faults; "
      "mean %.2f s to the kill, %.2f s for the rerun\n",
      options.runs, mid_import, with_log, faulty, kill_seconds / options.runs,
      rerun_seconds / options.runs);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return faulty == 0 ? 0 : 1;
}
