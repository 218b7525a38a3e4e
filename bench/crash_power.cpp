// The power cut at every write and flush: for each of the two workloads of the power-cut test
// (200 inserts in a group acknowledged every 25, and 48 Adds, Updates and Deletes, with the
// catalogue closed and reopened along the way), the workload is run once whole to count its
// writes and flushes, and then again with the power cut at each of them in turn, once with
// every unflushed write lost and once with the last write torn; each time a restart checks the
// catalogue. Prints one line per workload and a summary; exits 1 when any run found a fault.
//
//   bench_crash_power [--step N] [--dir PATH]
//
// --step N tries every N-th operation only (default 1: every one); --dir is where the
// catalogues are written (default a new directory in /dev/shm when there is one, else in the
// build directory's bench-data: the cut is simulated, so the disk's own flushes only cost time).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench_support.h"
#include "support/power_cut_run.h"

namespace trovane {
namespace {

struct Options {
  std::int64_t step = 1;
  std::string dir;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  int step = 1;
  bench::ParseCommandLine(argc, argv, "[--step N] [--dir PATH]",
                          {{"--step", &step}, {"--dir", &options.dir}});
  options.step = std::max(1, step);
  return options;
}

std::filesystem::path MakeDirectory(const std::string& option) {
  std::string parent = option;
  if (parent.empty() && std::filesystem::is_directory("/dev/shm") &&
      ::access("/dev/shm", W_OK) == 0) {
    parent = "/dev/shm";
  }
  return bench::ScratchDirectory(parent.empty() ? "crash-power" : "trovane-power", parent);
}

}  // namespace
}  // namespace trovane

int main(int argc, char** argv) {
  using namespace trovane;
  const Options options = ParseOptions(argc, argv);
  const std::filesystem::path root = MakeDirectory(options.dir);
  const std::string start = (root / "START.DBZ").string();
  const std::string path = (root / "TROVANE.DBZ").string();
  MakePowerCutStart(start);

  std::printf(
      "the power cut at each write or flush of the workload, the unflushed writes lost (and, "
      "in a second run, the last one torn in half); then the catalogue reopened and checked\n\n");
  std::printf("%-20s %10s %8s %8s %12s %9s %9s\n", "workload", "operations", "runs", "faults",
              "acknowledged", "cut early", "seconds");
  long long tried = 0;
  long long faulty = 0;
  std::map<std::string, int> kinds;  // each fault text, with how often it was seen
  for (const PowerWorkload workload : {PowerWorkload::kImport, PowerWorkload::kEdits}) {
    const auto began = std::chrono::steady_clock::now();
    const PowerCutRun whole = RunPowerCut(start, path, workload, 0, false);
    long long runs = 1;
    long long faults = whole.fault.empty() ? 0 : 1;
    if (!whole.fault.empty()) ++kinds["uncut: " + whole.fault];
    long long acknowledged = 0;
    long long lost_any = 0;  // runs cut before the workload's end
    for (std::int64_t at = 1; at <= whole.operations; at += options.step) {
      for (const bool tear : {false, true}) {
        const PowerCutRun run = RunPowerCut(start, path, workload, at, tear);
        ++runs;
        acknowledged += run.acknowledged;
        lost_any += run.acknowledged < whole.acknowledged ? 1 : 0;
        if (!run.fault.empty() || !run.cut) {
          ++faults;
          ++kinds[run.cut ? run.fault : "the power never went"];
        }
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%-20s %10lld %8lld %8lld %12.1f %9lld %9.1f\n", WorkloadName(workload),
                static_cast<long long>(whole.operations), runs, faults,
                runs > 1 ? static_cast<double>(acknowledged) / static_cast<double>(runs - 1) : 0.0,
                lost_any, seconds);
    std::fflush(stdout);
    tried += runs - 1;
    faulty += faults;
  }
  for (const auto& [text, count] : kinds)
    std::printf("  %dx %s\n", count, text.c_str());
  std::printf(
      "\npower cut: %lld crash points tried, %lld faults (integrity, acknowledged changes, "
      "half-written rows, stored count)\n",
      tried, faulty);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return faulty == 0 ? 0 : 1;
}
