#pragma once

// An import killed with SIGKILL part way, the catalogue reopened and checked, and the import run
// again to completion: the procedure the fault tests run a few times and the crash benchmark
// runs many times. Header-only, so that both run exactly the same steps.
//
// The program imports ten thousand small files in a fraction of a second and commits a group of
// inserts every quarter second, so left alone it would commit once, at the end, and a kill
// "after k committed rows" could only land after the import. The child is therefore run in
// short slices (SIGCONT, a millisecond, SIGSTOP, some milliseconds; pty_session.h): its clock goes
// on while it is stopped, so the import spans several group commits and the kill finds a group
// open, a commit or a checkpoint under way, wherever the last slice ended.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "commands.h"
#include "catalogue/catalogue.h"
#include "committed_rows.h"
#include "module_set.h"
#include "pty_session.h"
#include "form/toolkit.h"
#include "catalogue_probes.h"

namespace trovane {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// Spreads an import of ten thousand small files, which takes the program a fraction of a second,
// over several of its quarter-second group commits. A sanitized build of the program is several
// times slower on its own and needs less.
inline constexpr Slices kImportSlices =
    kSanitizedBuild ? Slices{std::chrono::microseconds(1000), std::chrono::microseconds(2000)}
                    : Slices{std::chrono::microseconds(1000), std::chrono::microseconds(9000)};

// A toolkit with no screen that answers No to every duplicate question and keeps every other
// box it was shown: running the Load event through it is the program started again with the
// directory on its command line, by a user who skips whatever is catalogued already.
class SkipDuplicatesToolkit : public Toolkit {
 public:
  SkipDuplicatesToolkit() {
    for (const ControlSpec& control : kControls) {
      if (control.kind != ControlKind::kLabel && control.kind != ControlKind::kCommandButton) {
        texts_[control.id] = std::string(control.caption);
      }
    }
  }

  int duplicate_questions = 0;
  std::vector<std::string> other_boxes;  // "title: message"

  void RunForm(const Handler& handler) override { handler(ControlId::Trovane, Event::kLoad); }
  void ShowForm() override {}
  void SetText(ControlId control, std::string_view text) override {
    texts_[control] = std::string(text);
  }
  std::string GetText(ControlId control) const override {
    const auto it = texts_.find(control);
    return it == texts_.end() ? std::string() : it->second;
  }
  void SetCaption(ControlId, std::string_view) override {}
  void AddListItem(ControlId, std::string_view) override {}
  Answer MessageBox(std::string_view message, BoxStyle, std::string_view title) override {
    if (idle_hook_) idle_hook_();
    if (title == "Duplicate") {
      ++duplicate_questions;
      return Answer::kNo;
    }
    other_boxes.push_back(std::string(title) + ": " + std::string(message));
    return Answer::kOk;
  }
  std::string InputBox(std::string_view, std::string_view, std::string_view) override {
    if (idle_hook_) idle_hook_();
    return {};
  }
  bool ShowList(ListSource&) override { return false; }
  void ShowDetails(std::string_view, const std::vector<std::string>&) override {}
  [[noreturn]] void EndProgram() override { throw ProgramEnd{0}; }
  void Refresh() override {}
  bool TakeStopRequest() override { return false; }
  void SetPathRow(std::string_view) override {}
  void ShowProgress(std::string_view) override {}
  void ShowResult(std::string_view) override {}
  void SetIdleHook(std::function<void()> hook) override { idle_hook_ = std::move(hook); }
  int RunProgram(const std::vector<std::string>&) override {
    if (idle_hook_) idle_hook_();
    return 0;
  }

 private:
  std::map<ControlId, std::string> texts_;
  std::function<void()> idle_hook_;
};

struct CrashSetup {
  std::string exe;                          // the program
  std::filesystem::path earlier_directory;  // imported, completely, before the crash run
  std::vector<ModuleFile> earlier;
  std::filesystem::path directory;  // the import that is killed
  std::vector<ModuleFile> files;
  Slices slices = kImportSlices;  // how the import is slowed down
};

// Writes the two directories of module files under `root`.
inline CrashSetup MakeCrashSetup(const std::string& exe, const std::filesystem::path& root,
                                 int files) {
  CrashSetup setup;
  setup.exe = exe;
  setup.earlier_directory = root / "earlier";
  setup.earlier = WriteModuleSet(setup.earlier_directory, "E", 5, "earlier ");
  setup.directory = root / "many";
  setup.files = WriteModuleSet(setup.directory, "M", files);
  return setup;
}

struct CatalogueState {
  std::string integrity;  // CheckIntegrity's answer
  ImportCheck check;
  int count = -1;  // RecordCount
  int rows = 0;    // rows walked
};

inline CatalogueState ReadCatalogueState(const std::string& catalogue, const CrashSetup& setup) {
  CatalogueState state;
  const auto table = OpenCatalogue(catalogue);
  state.integrity = CheckIntegrity(*table);
  const std::vector<ModuleFile> rows = ReadCatalogueRows(*table);
  state.rows = static_cast<int>(rows.size());
  state.count = table->RecordCount();
  state.check = CheckImportedRows(rows, setup.earlier, setup.files);
  return state;
}

// Where the kill lands once enough rows are committed.
struct KillPoint {
  enum class Moment {
    kStopped,     // at once, while the program is stopped between slices
    kWorking,     // after it has worked on for `working`: inserting rows of an open group
    kNextCommit,  // the moment its next commit shows, running freely: in the copy of the log
                  // back into the file that may follow a commit, or in the next group
  };
  int after_rows = 1;
  Moment moment = Moment::kStopped;
  std::chrono::microseconds working{0};
};

inline const char* MomentName(KillPoint::Moment moment) {
  switch (moment) {
    case KillPoint::Moment::kStopped:
      return "stopped";
    case KillPoint::Moment::kWorking:
      return "working";
    case KillPoint::Moment::kNextCommit:
      return "next commit";
  }
  return "";
}

struct CrashOutcome {
  KillPoint kill;
  int seen = -1;                // imported rows seen committed before the kill
  std::string failure;          // a step that could not be run at all
  std::int64_t log_bytes = -1;  // the -wal file's size after the kill: frames not yet copied in
  CatalogueState after_kill;
  CatalogueState after_rerun;
  int rerun_questions = 0;  // duplicate questions the second import asked
  std::vector<std::string> rerun_boxes;
  double seconds_to_kill = 0;
  double seconds_rerun = 0;
};

using Seconds = std::chrono::duration<double>;

// The program importing `directory` on its own terminal, which no one reads but this run.
inline PtySession::Options CrashChild(const std::string& exe,
                                      const std::filesystem::path& directory,
                                      const std::map<std::string, std::string>& env) {
  PtySession::Options options;
  options.exe = exe;
  options.args = {directory.string()};
  options.env = env;
  return options;
}

// One repetition on a new catalogue at `catalogue`: a first run imports the earlier directory and
// is killed once that import is committed; a second run imports the big directory in slices and
// is killed at `kill`; then the catalogue is checked, the import run again in-process answering
// No to every duplicate, and the catalogue checked again.
inline CrashOutcome RunImportCrash(const CrashSetup& setup, const std::string& catalogue,
                                   const KillPoint& kill) {
  CrashOutcome outcome;
  outcome.kill = kill;
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(catalogue + suffix);
  const int earlier = static_cast<int>(setup.earlier.size());
  const std::map<std::string, std::string> env{{"TROVANE_DB", catalogue}};
  CommittedRows committed(catalogue);
  {
    PtySession first(CrashChild(setup.exe, setup.earlier_directory, env));
    if (!first.DrainUntil([&] { return committed.Count() == earlier; }, std::chrono::seconds(20))) {
      outcome.failure = "the first import did not finish";
      return outcome;
    }
    first.Signal(SIGKILL);
    first.Wait();
  }
  committed.Close();

  const auto start = std::chrono::steady_clock::now();
  {
    PtySession child(CrashChild(setup.exe, setup.directory, env));
    const auto deadline = start + std::chrono::seconds(60);
    while (outcome.seen < kill.after_rows && std::chrono::steady_clock::now() < deadline) {
      child.RunSlice(setup.slices);
      const int rows = committed.Count();
      if (rows >= 0) outcome.seen = rows - earlier;
    }
    if (kill.moment == KillPoint::Moment::kWorking) {
      child.Signal(SIGCONT);
      child.Drain(kill.working);
    } else if (kill.moment == KillPoint::Moment::kNextCommit) {
      // Still in slices, or the rest of the import would be one last commit; but watched while
      // it runs, so that the kill follows the commit by a fraction of a millisecond.
      const int before = outcome.seen;
      const bool more_to_come = before < static_cast<int>(setup.files.size());
      while (more_to_come && outcome.seen == before &&
             std::chrono::steady_clock::now() < deadline) {
        child.Signal(SIGCONT);
        const auto slice_end = std::chrono::steady_clock::now() + setup.slices.run;
        while (outcome.seen == before && std::chrono::steady_clock::now() < slice_end) {
          child.Drain(std::chrono::microseconds(0));
          const int rows = committed.Count();
          if (rows >= 0) outcome.seen = rows - earlier;
        }
        if (outcome.seen != before) break;
        child.Signal(SIGSTOP);
        child.Drain(setup.slices.stopped);
      }
    }
    child.Signal(SIGKILL);
    const auto status = child.Wait();
    if (!status || !WIFSIGNALED(*status) || WTERMSIG(*status) != SIGKILL) {
      outcome.failure = "the program ended before it was killed";
    }
  }
  outcome.seconds_to_kill = Seconds(std::chrono::steady_clock::now() - start).count();
  committed.Close();
  if (outcome.seen < kill.after_rows) {
    outcome.failure = "fewer than " + std::to_string(kill.after_rows) + " rows were ever committed";
    return outcome;
  }
  std::error_code no_log;
  const auto log_bytes = std::filesystem::file_size(catalogue + "-wal", no_log);
  if (!no_log) outcome.log_bytes = static_cast<std::int64_t>(log_bytes);
  outcome.after_kill = ReadCatalogueState(catalogue, setup);

  const auto rerun = std::chrono::steady_clock::now();
  {
    SkipDuplicatesToolkit toolkit;
    App app(toolkit, {setup.directory.string()}, catalogue);
    toolkit.SetIdleHook([&app] {
      if (app.table) app.table->Idle();
    });
    toolkit.RunForm([&app](ControlId control, Event event) { Dispatch(app, control, event); });
    outcome.rerun_questions = toolkit.duplicate_questions;
    outcome.rerun_boxes = toolkit.other_boxes;
    app.table.reset();
  }
  outcome.seconds_rerun = Seconds(std::chrono::steady_clock::now() - rerun).count();
  outcome.after_rerun = ReadCatalogueState(catalogue, setup);
  return outcome;
}

}  // namespace trovane
