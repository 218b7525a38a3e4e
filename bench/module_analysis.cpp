// Figures for what the import will learn from inside each module file, on one core: the
// module facts (libopenmpt) of generated MOD, XM, S3M and IT files of 50 to 500 KB, the
// content hash of the same bytes, and what the worst files the limits let through, and the
// ones they stop, cost.
//
//   bench_module_analysis [--files N] [--runs N]
//
// --files (default 200) modules, a quarter of each format, held in memory; each run analyses
// all of them once, and the median of --runs (default 5) counts.
#include <sys/resource.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "bench_support.h"
#include "import/content_hash.h"
#include "import/module_analysis.h"
#include "support/module_writer.h"

namespace trovane::bench {
namespace {

struct Options {
  int files = 200;
  int runs = 5;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  ParseCommandLine(argc, argv, "[--files N] [--runs N]",
                   {{"--files", &options.files}, {"--runs", &options.runs}});
  options.files = std::max(4, options.files);
  options.runs = std::max(1, options.runs);
  return options;
}

using Bytes = std::vector<std::uint8_t>;

std::span<const std::byte> View(const Bytes& bytes) {
  return std::as_bytes(std::span(bytes));
}

// Modules shaped like real ones (RealisticModulePlan).
std::vector<Bytes> MakeModules(int count) {
  std::mt19937 random(20240501);
  std::vector<Bytes> modules;
  for (int i = 0; i < count; ++i) {
    ModulePlan plan = RealisticModulePlan(i, random);
    plan.title = "bench module " + std::to_string(i);
    modules.push_back(WriteModuleBytes(plan));
  }
  return modules;
}

double MedianSeconds(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    work();
    times.push_back(Ms(Clock::now() - start) / 1000);
  }
  return Median(times);
}

long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Run(const Options& options) {
  const std::vector<Bytes> modules = MakeModules(options.files);
  std::size_t total_bytes = 0;
  for (const Bytes& m : modules)
    total_bytes += m.size();
  std::printf(
      "Module facts and content hash, one core: %zu modules, %.1f MB, %.0f KB each on "
      "average\n",
      modules.size(), static_cast<double>(total_bytes) / 1e6,
      static_cast<double>(total_bytes) / 1024 / static_cast<double>(modules.size()));

  int opened = 0;
  for (const Bytes& m : modules)
    opened += AnalyseModule(View(m)).opened ? 1 : 0;
  if (opened != static_cast<int>(modules.size())) {
    std::printf("  only %d of %zu modules opened: the figures below mean nothing\n", opened,
                modules.size());
  }

  const double analyse = MedianSeconds(options.runs, [&] {
    for (const Bytes& m : modules)
      AnalyseModule(View(m));
  });
  const double files = static_cast<double>(modules.size());
  Figure("module facts: files per second", files / analyse, "files/s", "");
  Figure("module facts: time per file", analyse / files * 1000, "ms", "");
  const double hash = MedianSeconds(options.runs, [&] {
    for (const Bytes& m : modules)
      HashBytes(View(m));
  });
  Figure("content hash: bytes per second", static_cast<double>(total_bytes) / hash / 1e6, "MB/s",
         "");
  Figure("content hash: time per file", hash / files * 1000, "ms", "");

  std::printf("Worst cases\n");
  // The largest song the default limits still measure: a row of one IT channel is five steps.
  ModulePlan edge;
  edge.format = ModuleFormat::kIt;
  edge.title = "edge";
  edge.patterns = 1;
  edge.rows = 200;
  edge.samples = 1;
  edge.orders = static_cast<int>(ModuleLimits{}.max_row_steps / 5 / 200);
  const Bytes edge_bytes = WriteModuleBytes(edge);
  ModuleFacts facts;
  double seconds = MedianSeconds(1, [&] { facts = AnalyseModule(View(edge_bytes)); });
  Figure("longest order list the limits let through (IT)", seconds * 1000, "ms",
         facts.opened ? "opened, " + facts.play_time : "not opened");

  ModulePlan endless = edge;
  endless.orders = 65534;
  const Bytes endless_bytes = WriteModuleBytes(endless);
  seconds = MedianSeconds(1, [&] { facts = AnalyseModule(View(endless_bytes)); });
  Figure("65,534 orders of 200 rows, stopped by the limits", seconds * 1000, "ms",
         facts.opened ? "opened (the limit did not hold)" : "not opened");
  ModuleLimits unlimited;
  unlimited.max_row_steps = ~std::uint64_t{0};
  seconds = MedianSeconds(1, [&] { facts = AnalyseModule(View(endless_bytes), unlimited); });
  Figure("the same without the limit", seconds * 1000, "ms",
         facts.opened ? "opened, " + facts.play_time : "not opened");

  // More patterns than IT can hold, each of the most rows: the library keeps 240 of them.
  ModulePlan wide = edge;
  wide.patterns = 4000;
  wide.orders = 240;
  const Bytes wide_bytes = WriteModuleBytes(wide);
  seconds = MedianSeconds(1, [&] { facts = AnalyseModule(View(wide_bytes)); });
  Figure("4,000 patterns of 200 rows declared (IT)", seconds * 1000, "ms",
         facts.opened ? "opened, " + facts.patterns + " patterns" : "not opened");

  std::printf("  %-68s %8.1f MB VmHWM\n", "whole run: peak memory",
              static_cast<double>(PeakKib()) / 1024);
}

}  // namespace
}  // namespace trovane::bench

int main(int argc, char** argv) {
  trovane::bench::Run(trovane::bench::ParseOptions(argc, argv));
  return 0;
}
