// A stress run of the user's first minutes, repeated under load: a new catalogue, a start-up
// import of 1,000 to 5,000 files, the File List to a file, the record count, Top, and Quit. Each
// round checks what a user would see: the import's result, a report holding every record, the
// right count, a first record on the form and a clean exit. Rounds run side by side on
// catalogues of their own, beside a busy loop per core, so that the program is often stopped
// at any point by the scheduler. Prints every round that went wrong, with its screen, and a
// summary; it passes or fails nothing.
//
//   bench_stress_startup [--rounds N] [--parallel P] [--hogs H]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/module_set.h"
#include "support/pty_session.h"

namespace {

using namespace trovane;
using K = PtySession;
using namespace std::chrono_literals;

struct Round {
  int number = 0;
  int files = 0;
  std::string problem;  // empty when the round went as a user expects
  std::string screen;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// How many of `names` the report names.
int NamesListed(const std::string& report, const std::vector<ModuleFile>& files) {
  int found = 0;
  for (const ModuleFile& file : files) {
    // The File List gives a name its first 12 characters.
    if (report.find(file.name.substr(0, 12)) != std::string::npos) ++found;
  }
  return found;
}

std::string Grouped(int n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

Round RunRound(const std::filesystem::path& work, int number, int files_count,
               const std::filesystem::path& modules, const std::vector<ModuleFile>& files) {
  Round round{number, files_count, {}, {}};
  const std::filesystem::path dir = work / ("round" + std::to_string(number));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string catalogue = (dir / "TROVANE.DBZ").string();
  const std::string list = (dir / "list.txt").string();

  PtySession::Options options;
  options.env["TROVANE_DB"] = catalogue;
  options.args = {modules.string()};
  PtySession session(options);
  const auto fail = [&](std::string problem) {
    round.problem = std::move(problem);
    round.screen = session.Screen();
    return round;
  };
  const std::string imported = "Imported " + Grouped(files_count) + " files";
  if (!session.WaitForText(imported, 120s)) return fail("the import did not end");

  session.Send(K::Alt('R'));
  if (!session.WaitForText("File List", 20s)) return fail("no Reports menu");
  session.Send(K::kEnter);
  if (!session.WaitForText("Send the File List Where?", 20s)) return fail("no destination box");
  session.Send(list);
  session.Send(K::kEnter);
  if (!session.WaitFor([&] { return !session.ScreenHas("Send the File List"); }, 60s)) {
    return fail("the report did not end");
  }
  // The report is written by the time the form answers a key again: the count comes after it.
  session.Send(K::Ctrl('R'));
  const std::string total = Grouped(files_count) + " Records Total";
  if (!session.WaitForText("Records Total", 30s)) return fail("no count");
  if (!session.ScreenHas(total)) return fail("a wrong count");
  const int listed = NamesListed(ReadAll(list), files);
  if (listed != files_count) {
    return fail("the File List names " + std::to_string(listed) + " of " +
                std::to_string(files_count) + " files");
  }
  session.Send(K::kEnter);
  if (!session.WaitFor([&] { return !session.ScreenHas("Records Total"); }, 20s)) {
    return fail("the count box stayed");
  }
  session.Send(K::Ctrl('T'));
  if (!session.WaitForText(files.front().name, 20s)) return fail("Top shows no first record");
  session.Send(K::Alt('Q'));
  if (!session.WaitForText("Quit?", 20s)) return fail("no Quit question");
  session.Send("y");
  const std::optional<int> status = session.WaitForExit(60s);
  if (!status) return fail("Quit did not end the program");
  if (*status != 0) return fail("exit status " + std::to_string(*status));
  std::filesystem::remove_all(dir);
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 200;
  int parallel = 2;
  int hogs = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (flag == "--rounds") rounds = value;
    if (flag == "--parallel") parallel = value;
    if (flag == "--hogs") hogs = value;
  }
  const std::filesystem::path work =
      std::filesystem::path(TROVANE_BENCH_DATA) / "stress-startup";
  std::filesystem::create_directories(work);

  // Three sets of files, so rounds differ in size and in where a group of inserts ends.
  const std::vector<int> sizes = {1'000, 1'234, 4'999};
  std::vector<std::vector<ModuleFile>> sets;
  for (const int size : sizes) {
    sets.push_back(WriteModuleSet(work / ("modules" + std::to_string(size)), "SONG", size));
  }

  std::atomic<bool> done = false;
  std::vector<std::thread> hog_threads;
  for (int h = 0; h < hogs; ++h) {
    hog_threads.emplace_back([&done] {
      volatile std::uint64_t spin = 0;
      while (!done.load(std::memory_order_relaxed)) spin = spin + 1;
    });
  }

  std::atomic<int> next = 0;
  std::mutex report;
  int failed = 0;
  std::vector<std::thread> runners;
  const auto started = std::chrono::steady_clock::now();
  for (int p = 0; p < parallel; ++p) {
    runners.emplace_back([&] {
      for (int n = next++; n < rounds; n = next++) {
        const std::size_t which = static_cast<std::size_t>(n) % sizes.size();
        const Round round =
            RunRound(work, n, sizes[which],
                     work / ("modules" + std::to_string(sizes[which])), sets[which]);
        const std::lock_guard lock(report);
        if (!round.problem.empty()) {
          ++failed;
          std::printf("round %d (%d files): %s\n%s\n", round.number, round.files,
                      round.problem.c_str(), round.screen.c_str());
        }
      }
    });
  }
  for (std::thread& runner : runners) runner.join();
  done = true;
  for (std::thread& hog : hog_threads) hog.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("stress of start-up, import, report, count and quit: %d rounds (%d side by side, "
              "%d busy loops beside them) in %.0f s: %d went wrong\n",
              rounds, parallel, hogs, seconds, failed);
  return 0;
}
