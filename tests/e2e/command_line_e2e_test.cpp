// The command line: trovane [PATH...], --help, --version, "--", and what an unknown option does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/pty_session.h"
#include "support/module_files.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

// What the program wrote and how it ended, run without a terminal.
struct Outcome {
  int status = -1;  // the exit status; -1 when it did not end in time
  std::string out;
  std::string err;
};

Outcome RunProgram(const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    setenv("XDG_DATA_HOME", K::kNoDataHome, 1);
    for (const auto& [name, value] : env)
      setenv(name.c_str(), value.c_str(), 1);
    std::string exe = TROVANE_EXE;
    std::vector<std::string> owned = args;
    std::vector<char*> argv{exe.data()};
    for (std::string& arg : owned)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Outcome run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  int open_pipes = 2;
  while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  if (open_pipes > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (open_pipes == 0 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

class CommandLineEndToEnd : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Env() const { return {{"TROVANE_DB", catalogue}}; }
  // Neither the screen nor the catalogue was touched.
  void ExpectUntouched(const Outcome& run) const {
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(catalogue));
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
};

TEST_F(CommandLineEndToEnd, HelpAndVersionPrintToStandardOutputAndEndAtOnce) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"--help", "--version"},
                                               {"no-such-dir", "--help"},
                                               {"--help", "--no-such-option"}}) {
    SCOPED_TRACE(args.front() + " " + args.back());
    const Outcome run = RunProgram(args, Env());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: trovane [PATH...]\n", 0), 0U) << run.out;
    EXPECT_NE(run.out.find("The catalogue: " + catalogue + " (named by TROVANE_DB)\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
    ExpectUntouched(run);
  }
  const Outcome run = RunProgram({"--version"}, Env());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "trovane 1.0\n");
  EXPECT_EQ(run.err, "");
  ExpectUntouched(run);
}

TEST_F(CommandLineEndToEnd, HelpSaysWhereTheCatalogueIsWithoutTroveneDb) {
  const Outcome run =
      RunProgram({"--help"}, {{"TROVANE_DB", ""}, {"XDG_DATA_HOME", dir.File("data")}});
  EXPECT_EQ(run.status, 0);
  if (std::filesystem::exists(std::filesystem::path(TROVANE_EXE).parent_path() / "TROVANE.DBZ")) {
    GTEST_SKIP() << "a catalogue beside the program comes first";
  }
  EXPECT_NE(run.out.find("The catalogue: " + dir.File("data") + "/trovane/TROVANE.DBZ"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir.File("data"))) << "help made the data directory";
}

TEST_F(CommandLineEndToEnd, AnUnknownOptionPrintsTheUsageToStandardErrorAndEndsWithTwo) {
  for (const char* option : {"--no-such-option", "-x", "-r", "--recursive", "--help=yes"}) {
    SCOPED_TRACE(option);
    const Outcome run = RunProgram({option, dir.path().string()}, Env());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("unknown option '" + std::string(option) + "'"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Usage: trovane [PATH...]"), std::string::npos) << run.err;
    ExpectUntouched(run);
  }
}

// Every argument is one path, imported in the order given; blank ones name nothing. "--" ends
// the options, so a directory may be called --help.
TEST_F(CommandLineEndToEnd, EachArgumentIsOnePathImportedInTurn) {
  const auto first = dir.path() / "first mods";
  const auto second = dir.path() / "--help";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  WriteModule((first / "Song.mod").string(), std::string("one\0", 4), 763049109);
  WriteModule((second / "Song.mod").string(), std::string("two\0", 4), 763049109);
  WriteModule((second / "other.mod").string(), std::string("three\0", 6), 763049109);
  PtySession::Options options;
  options.env = Env();
  options.directory = dir.path().string();
  options.args = {"", first.string(), "  ", "--", "--help"};
  PtySession session(options);
  // The second path's Song.mod is a name the first one added, not upper-cased.
  ASSERT_TRUE(session.WaitForText("Song.mod is already in the database")) << session.Screen();
  session.Send("y");
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("is already"); }));
  session.Send(K::Ctrl('R'));
  ASSERT_TRUE(session.WaitForText("3 Records Total")) << session.Screen();
  session.Send(K::kEnter);
  session.Send(K::Alt('Q'));
  ASSERT_TRUE(session.WaitForText("Quit?")) << session.Screen();
  session.Send("y");
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST_F(CommandLineEndToEnd, AModuleFileNamedOnTheCommandLineIsImportedAlone) {
  const auto mods = dir.path() / "mods";
  std::filesystem::create_directories(mods);
  WriteModule((mods / "alone.mod").string(), std::string("just this\0", 10), 763049109);
  WriteModule((mods / "other.mod").string(), std::string("not this\0", 9), 763049109);
  PtySession::Options options;
  options.env = Env();
  options.env["TZ"] = "UTC";
  options.args = {(mods / "alone.mod").string()};
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("just this")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("03-07-1994")) << session.Screen();
  session.Send(K::Ctrl('R'));
  ASSERT_TRUE(session.WaitForText("1 Records Total")) << session.Screen();
  session.Send(K::kEnter);
  session.Send(K::Alt('Q'));
  ASSERT_TRUE(session.WaitForText("Quit?")) << session.Screen();
  session.Send("y");
  EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace
}  // namespace trovane
