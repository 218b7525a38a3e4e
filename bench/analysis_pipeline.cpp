// Figures for the import's analysis pipeline: worker threads that read, hash and analyse module
// files and hand them back in the listing's order to one consuming thread, as the import takes
// them. Measured on generated MOD, XM, S3M and IT files of 50 to 500 KB with a warm cache:
//
//   (a) the pipeline with one worker for each core,
//   (b) the pipeline forced onto one worker,
//   (c) the floor: the same files read and opened by the module library on every core in the
//       simplest parallel loop, with no hash, no order and no window.
//
// The full import (questions and inserts) adds its own costs on top; these are its base.
//
//   bench_analysis_pipeline [--files N] [--runs N] [--data DIR]
//
// --files (default 2,000) modules are generated once under DIR (default bench-data in the build
// directory) and reused; --runs (default 3) is how often each case is timed; the median counts.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "bench_support.h"
#include "import/analysis_pipeline.h"
#include "import/module_analysis.h"
#include "support/module_writer.h"

namespace trovane::bench {
namespace {

using namespace std::chrono_literals;

struct Options {
  int files = 2000;
  int plain = 10000;
  int runs = 3;
  std::string data;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  ParseCommandLine(argc, argv, "[--files N] [--plain N] [--runs N] [--data DIR]",
                   {{"--files", &options.files},
                    {"--plain", &options.plain},
                    {"--runs", &options.runs},
                    {"--data", &options.data}});
  options.files = std::max(4, options.files);
  options.plain = std::max(0, options.plain);
  options.runs = std::max(1, options.runs);
  return options;
}

// Module `i` of the set: shaped like real ones (RealisticModulePlan).
ModulePlan PlanOf(int i, std::mt19937& random) {
  ModulePlan plan = RealisticModulePlan(i, random);
  plan.title = "pipeline " + std::to_string(i);
  return plan;
}

// The module files, made once in a directory of their own and reused by later runs.
std::vector<std::string> EnsureModules(const std::string& data, int count) {
  const std::string dir = data + "/pipeline-modules-" + std::to_string(count);
  const std::string marker = dir + "/.complete";
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/P%05d.%s", i,
                  std::string(ModuleFormatName(static_cast<ModuleFormat>(i % 4))).c_str());
    paths.push_back(dir + name);
  }
  if (std::filesystem::exists(marker)) return paths;
  std::fprintf(stderr, "writing %d modules to %s ...\n", count, dir.c_str());
  std::filesystem::create_directories(dir);
  std::mt19937 random(20240502);
  for (int i = 0; i < count; ++i)
    WriteModuleFile(paths[static_cast<std::size_t>(i)], PlanOf(i, random));
  std::ofstream(marker) << "done\n";
  return paths;
}

// Files shaped as the directory import's benchmark makes them, which no module library reads as
// a module of a known kind: a 2,107-byte header of a title and sample names, then (nine files in
// ten) a sparse tail of zeros up to a megabyte in all.
std::vector<std::string> EnsurePlainFiles(const std::string& data, int count) {
  constexpr std::size_t kHeaderSize = 2107;
  const std::string dir = data + "/pipeline-plain-" + std::to_string(count);
  const std::string marker = dir + "/.complete";
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/M%06d.MOD", i);
    paths.push_back(dir + name);
  }
  if (std::filesystem::exists(marker)) return paths;
  std::fprintf(stderr, "writing %d plain files to %s ...\n", count, dir.c_str());
  std::filesystem::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    const std::uint64_t h = Mix(static_cast<std::uint64_t>(i) * 31 + 7);
    std::string header(kHeaderSize, '\0');
    const std::string title = "song " + std::to_string((h >> 8) % 1000000);
    header.replace(0, title.size(), title);
    for (std::size_t s = 0; s < 31; ++s)
      header[20 + s * 30] = static_cast<char>('a' + s % 26);
    const bool short_file = (h >> 20) % 10 == 0;
    const std::size_t written = short_file ? 600 + (h >> 24) % (kHeaderSize - 600) : kHeaderSize;
    const off_t size = short_file ? static_cast<off_t>(written)
                                  : static_cast<off_t>(kHeaderSize + (h >> 24) % 1000000);
    const std::string& path = paths[static_cast<std::size_t>(i)];
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, header.data(), written) != static_cast<ssize_t>(written) ||
        ftruncate(fd, size) != 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    close(fd);
  }
  std::ofstream(marker) << "done\n";
  return paths;
}

// The whole file into `bytes`, which each thread of the floor keeps from file to file.
void ReadAll(const std::string& path, std::vector<std::byte>& bytes) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat entry {};
  if (fstat(fd, &entry) == 0) {
    bytes.resize(static_cast<std::size_t>(entry.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
  }
  close(fd);
}

// The processor time of every thread of the process so far, in ms: unlike the time on the
// clock, it hardly changes when other programs share the cores.
double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Run {
  double ms = 0;
  double cpu_ms = 0;
  int opened = 0;
  long peak_anonymous = 0;  // KiB
};

// The floor: every core takes the next file, reads it and has the module library open it.
Run Floor(const std::vector<std::string>& paths, unsigned threads) {
  std::atomic<std::size_t> next = 0;
  std::atomic<int> opened = 0;
  const double cpu_start = CpuMs();
  const auto start = Clock::now();
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        std::vector<std::byte> bytes;
        for (std::size_t i = next++; i < paths.size(); i = next++) {
          ReadAll(paths[i], bytes);
          if (AnalyseModule(bytes).opened) ++opened;
        }
      });
    }
  }
  return {Ms(Clock::now() - start), CpuMs() - cpu_start, opened.load(), 0};
}

// The pipeline as the import drives it: one thread takes each result in order, waiting a short
// time at a time as it would between refreshes of the screen.
Run Pipeline(const std::vector<std::string>& paths, unsigned workers) {
  std::vector<AnalysisJob> jobs;
  jobs.reserve(paths.size());
  for (const std::string& path : paths)
    jobs.push_back({path, std::nullopt});
  PeakAnonymous peak;
  Run run;
  const double cpu_start = CpuMs();
  const auto start = Clock::now();
  {
    AnalysisOptions options;
    options.workers = workers;
    AnalysisPipeline pipeline(std::move(jobs), options);
    AnalysisResult result;
    std::size_t taken = 0;
    for (;;) {
      const AnalysisPipeline::Status status = pipeline.Next(result, 30ms);
      if (status == AnalysisPipeline::Status::kFinished) break;
      if (status != AnalysisPipeline::Status::kReady) continue;
      if (result.module.opened) ++run.opened;
      // Reading /proc costs about as much as a small file's analysis; a sample every 50 files
      // still sees the window's peak many times over.
      if (++taken % 50 == 0) peak.Sample();
    }
  }
  run.ms = Ms(Clock::now() - start);
  run.cpu_ms = CpuMs() - cpu_start;
  run.peak_anonymous = peak.peak();
  return run;
}

// Each case's median over `runs` rounds. A round runs every case once, in turn, so that a
// change in what else runs on the machine falls on all of them alike and their ratios hold.
std::vector<Run> MedianRuns(int runs, const std::vector<std::function<Run()>>& cases) {
  std::vector<std::vector<Run>> all(cases.size());
  for (int round = 0; round < runs; ++round) {
    for (std::size_t c = 0; c < cases.size(); ++c)
      all[c].push_back(cases[c]());
  }
  std::vector<Run> medians;
  for (const std::vector<Run>& runs_of_case : all) {
    std::vector<double> times;
    std::vector<double> cpu_times;
    Run median = runs_of_case.front();
    for (const Run& run : runs_of_case) {
      times.push_back(run.ms);
      cpu_times.push_back(run.cpu_ms);
      median.peak_anonymous = std::max(median.peak_anonymous, run.peak_anonymous);
    }
    median.ms = Median(times);
    median.cpu_ms = Median(cpu_times);
    medians.push_back(median);
  }
  return medians;
}

int RunAll(const Options& options) {
  const std::string data = DataDirectory(options.data);
  const std::vector<std::string> paths = EnsureModules(data, options.files);
  std::uintmax_t total_bytes = 0;
  for (const std::string& path : paths)
    total_bytes += std::filesystem::file_size(path);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

  // Warm cache: every figure is taken with the files' bytes in memory.
  Floor(paths, cores);

  std::printf(
      "Analysis pipeline: %zu modules (MOD, XM, S3M, IT), %.1f MB, %.0f KB each on average, "
      "warm cache, %u cores (median of %d)\n",
      paths.size(), static_cast<double>(total_bytes) / 1e6,
      static_cast<double>(total_bytes) / 1024 / static_cast<double>(paths.size()), cores,
      options.runs);

  const Memory before = ReadMemory();
  ResetPeakMemory();
  const Run first = Pipeline(paths, 0);
  const Memory after = ReadMemory();
  const std::vector<Run> runs =
      MedianRuns(options.runs, {[&] { return Pipeline(paths, 0); },
                                [&] { return Pipeline(paths, 1); },
                                [&] { return Floor(paths, cores); },
                                [&] { return Floor(paths, 1); }});
  Run all_cores = runs[0];
  all_cores.peak_anonymous = std::max(all_cores.peak_anonymous, first.peak_anonymous);
  const Run& one_worker = runs[1];
  const Run& floor = runs[2];
  const Run& floor_one = runs[3];

  if (all_cores.opened != static_cast<int>(paths.size()) || one_worker.opened != all_cores.opened ||
      floor.opened != all_cores.opened) {
    std::printf("  modules opened: %d, %d, %d of %zu: the figures below mean nothing\n",
                all_cores.opened, one_worker.opened, floor.opened, paths.size());
  }
  const double files = static_cast<double>(paths.size());
  Figure("pipeline, one worker for each core: time", all_cores.ms, "ms",
         AgainstFloor(all_cores.ms, floor.ms, 1.25));
  Figure("pipeline, one worker for each core: files per second", files / (all_cores.ms / 1000),
         "files/s", "");
  Figure("pipeline, one worker: time", one_worker.ms, "ms", "");
  char speedup_note[64];
  std::snprintf(speedup_note, sizeof speedup_note, "on %u cores; ", cores);
  const double speedup = all_cores.ms > 0 ? one_worker.ms / all_cores.ms : 0;
  Figure("speed-up of all cores over one worker", speedup, "x",
         speedup_note + AtLeast(speedup, 1.7, "x"));
  Figure("floor: read and open with the module library on every core", floor.ms, "ms", "");
  Figure("the same on one core (how far the work itself scales)", floor_one.ms, "ms", "");
  const double floor_speedup = floor.ms > 0 ? floor_one.ms / floor.ms : 0;
  Figure("floor's own speed-up of all cores over one", floor_speedup, "x", "");
  // Processor time per file hardly depends on what else runs on the machine: the cost the
  // pipeline adds to the floor's work (the hash, the order, the window) shows here even when
  // the times on the clock are disturbed.
  Figure("pipeline, one worker for each core: processor time per file", all_cores.cpu_ms / files,
         "ms", "");
  Figure("pipeline, one worker: processor time per file", one_worker.cpu_ms / files, "ms", "");
  char cpu_note[64];
  std::snprintf(cpu_note, sizeof cpu_note, "floor x%.2f",
                floor.cpu_ms > 0 ? all_cores.cpu_ms / floor.cpu_ms : 0);
  Figure("floor: processor time per file", floor.cpu_ms / files, "ms", "");
  Figure("pipeline's processor time against the floor's", all_cores.cpu_ms / floor.cpu_ms, "x",
         cpu_note);
  // On one thread each, neither shares a core with the other's threads: the cost of the hash
  // and the hand-over alone.
  Figure("the same, one worker against the floor on one core",
         floor_one.cpu_ms > 0 ? one_worker.cpu_ms / floor_one.cpu_ms : 0, "x", "");
  MemoryFigures("pipeline, one worker for each core", after.hwm,
                std::max(all_cores.peak_anonymous - before.anonymous, 0L),
                "peak sampled, beyond the start");

  if (options.plain == 0) return 0;
  const std::vector<std::string> plain = EnsurePlainFiles(data, options.plain);
  std::uintmax_t plain_bytes = 0;
  for (const std::string& path : plain)
    plain_bytes += std::filesystem::file_size(path);
  Floor(plain, cores);
  std::printf(
      "\nAnalysis pipeline: %zu files that are not modules (the directory import's benchmark "
      "files), %.1f MB, warm cache (median of %d)\n",
      plain.size(), static_cast<double>(plain_bytes) / 1e6, options.runs);
  const std::vector<Run> plain_runs = MedianRuns(
      options.runs, {[&] { return Pipeline(plain, 0); }, [&] { return Floor(plain, cores); }});
  const Run& plain_run = plain_runs[0];
  const Run& plain_floor = plain_runs[1];
  const double plain_files = static_cast<double>(plain.size());
  const double plain_rate = plain_files / (plain_run.ms / 1000);
  Figure("pipeline, one worker for each core: files per second", plain_rate, "files/s",
         "the whole import's " + AtLeast(plain_rate, 30000, "files/s"));
  Figure("pipeline, one worker for each core: time", plain_run.ms, "ms",
         AgainstFloor(plain_run.ms, plain_floor.ms, 1.25));
  Figure("pipeline: processor time per file", plain_run.cpu_ms / plain_files, "ms", "");
  Figure("floor: processor time per file", plain_floor.cpu_ms / plain_files, "ms", "");
  if (plain_run.opened > 0) {
    std::printf("  %d of these files opened as modules\n", plain_run.opened);
  }
  return 0;
}

}  // namespace
}  // namespace trovane::bench

int main(int argc, char** argv) {
  return trovane::bench::RunAll(trovane::bench::ParseOptions(argc, argv));
}
