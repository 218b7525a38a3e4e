// The README's run command, scripts/run, and what it installs, run on a copy of the scripts with
// stand-ins for cmake and dpkg on the PATH: no build, no package manager, nothing installed.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_command.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

namespace fs = std::filesystem;

void WriteScript(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

class Scripts : public ::testing::Test {
 protected:
  Scripts() {
    fs::create_directories(root / "scripts");
    fs::create_directories(stand_ins);
    fs::create_directories(elsewhere);
    for (const char* script : {"run", "install-deps"}) {
      fs::copy_file(fs::path(TROVANE_SOURCE_DIR) / "scripts" / script, root / "scripts" / script);
    }
    // cmake: chatters, fails when asked to, and "builds" a program that tells where it runs
    // and what it was given.
    WriteScript(stand_ins / "cmake", R"(#!/bin/sh
echo "cmake chatter: $*"
[ -n "${FAIL_BUILD:-}" ] && { echo "error: the compiler says no"; exit 1; }
while [ $# -gt 0 ]; do
  case "$1" in
    -B) mkdir -p "$2" ;;
    --build)
      printf '#!/bin/sh\necho "in $PWD"\nfor a in "$@"; do echo "[$a]"; done\n' > "$2/trovane"
      chmod +x "$2/trovane" ;;
  esac
  shift
done
)");
    // dpkg-query: every package is installed, unless the test says none is.
    WriteScript(stand_ins / "dpkg-query", R"(#!/bin/sh
[ -n "${NOTHING_INSTALLED:-}" ] && exit 1
echo "install ok installed"
)");
    // id: not root, so a missing package is named instead of installed.
    WriteScript(stand_ins / "id", "#!/bin/sh\necho 1000\n");
  }

  std::map<std::string, std::string> Env(std::map<std::string, std::string> more = {}) const {
    more["PATH"] = stand_ins.string() + ":" + std::getenv("PATH");
    return more;
  }
  CommandOutcome Run(const std::vector<std::string>& args,
                     std::map<std::string, std::string> env = {}) const {
    std::vector<std::string> argv{"bash", (root / "scripts/run").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, Env(std::move(env)), elsewhere.string());
  }
  // The packages install-deps asks for, as it names them when it may not install them.
  std::vector<std::string> Missing(const std::string& which) const {
    std::vector<std::string> argv{(root / "scripts/install-deps").string()};
    if (!which.empty()) argv.push_back(which);
    const CommandOutcome outcome = RunCommand(argv, Env({{"NOTHING_INSTALLED", "1"}}));
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const std::string marker = "missing packages:";
    const auto at = outcome.err.find(marker);
    if (at == std::string::npos) return {};
    return Words(
        outcome.err.substr(at + marker.size(), outcome.err.find('(') - at - marker.size()));
  }

  TempDir dir;
  fs::path root = dir.path() / "trovane";
  fs::path stand_ins = dir.path() / "stand-ins";
  fs::path elsewhere = dir.path() / "elsewhere";
};

// The script changed to the repository for the build and ran the program there, so a directory
// named relative to the caller was not found and a report landed in the repository.
TEST_F(Scripts, RunBuildsQuietlyAndRunsTheProgramInTheCallersDirectory) {
  const CommandOutcome outcome = Run({"corpus", "a name with blanks", ""});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "in " + elsewhere.string() + "\n[corpus]\n[a name with blanks]\n[]\n");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(Scripts, RunShowsTheBuildsOutputWhenItFails) {
  const CommandOutcome outcome = Run({"corpus"}, {{"FAIL_BUILD", "1"}});
  EXPECT_NE(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("error: the compiler says no"), std::string::npos) << outcome.err;
}

// Running needed the test libraries and clang too, some 210 MB.
TEST_F(Scripts, RunAsksOnlyForWhatBuildingAndRunningNeed) {
  const std::vector<std::string> run = Missing("run");
  const std::vector<std::string> test = Missing("test");
  EXPECT_EQ(Missing(""), test) << "with no argument, everything";
  for (const char* needed :
       {"cmake", "ninja-build", "g++", "pkg-config", "libsqlite3-dev", "libncurses-dev"}) {
    EXPECT_NE(std::find(run.begin(), run.end(), needed), run.end()) << needed;
  }
  for (const std::string& package : run) {
    EXPECT_NE(std::find(test.begin(), test.end(), package), test.end()) << package;
  }
  for (const char* not_for_running : {"clang", "libclang-rt-14-dev", "libgtest-dev", "libgmock-dev",
                                      "libvterm-dev", "libbenchmark-dev"}) {
    EXPECT_EQ(std::find(run.begin(), run.end(), not_for_running), run.end()) << not_for_running;
    EXPECT_NE(std::find(test.begin(), test.end(), not_for_running), test.end()) << not_for_running;
  }
  const CommandOutcome wrong = RunCommand({(root / "scripts/install-deps").string(), "all"}, Env());
  EXPECT_EQ(wrong.status, 2);
}

}  // namespace
}  // namespace trovane
