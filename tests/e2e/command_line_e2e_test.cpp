// The command line: trovane [PATH...], --help, --version, "--", and what an unknown option does.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_command.h"
#include "support/module_files.h"
#include "support/module_writer.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

// The program run without a terminal.
CommandOutcome RunProgram(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env) {
  // TROVANE_EXE is placed as argv[0], ahead of the given arguments.
  std::vector<std::string> argv{TROVANE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, env);
}

class CommandLineEndToEnd : public ::testing::Test {
 protected:
  // Every run gets the temporary catalogue through TROVANE_DB.
  std::map<std::string, std::string> Env() const { return {{"TROVANE_DB", catalogue}}; }
  // Neither the screen nor the catalogue was touched.
  void ExpectUntouched(const CommandOutcome& run) const {
    // No escape byte on standard output means the program drew nothing on a screen.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(catalogue));
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
};

TEST_F(CommandLineEndToEnd, HelpAndVersionPrintToStandardOutputAndEndAtOnce) {
  // --help wins wherever it stands: beside --version, after a path that does not exist, or before
  // an unknown option.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"--help", "--version"},
                                               {"no-such-dir", "--help"},
                                               {"--help", "--no-such-option"}}) {
    SCOPED_TRACE(args.front() + " " + args.back());
    const CommandOutcome run = RunProgram(args, Env());
    EXPECT_EQ(run.status, 0);
    // rfind at position 0 checks that the output starts with the usage line.
    EXPECT_EQ(run.out.rfind("Usage: trovane [PATH...]\n", 0), 0U) << run.out;
    EXPECT_NE(run.out.find("The catalogue: " + catalogue + " (named by TROVANE_DB)\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
    ExpectUntouched(run);
  }
  const CommandOutcome run = RunProgram({"--version"}, Env());
  EXPECT_EQ(run.status, 0);
  // The version line is the whole of standard output.
  EXPECT_EQ(run.out, "trovane 1.0\n");
  EXPECT_EQ(run.err, "");
  ExpectUntouched(run);
}

TEST_F(CommandLineEndToEnd, HelpSaysWhereTheCatalogueIsWithoutTroveneDb) {
  // With TROVANE_DB empty, the catalogue's place is expected under XDG_DATA_HOME, in
  // trovane/TROVANE.DBZ.
  const CommandOutcome run =
      RunProgram({"--help"}, {{"TROVANE_DB", ""}, {"XDG_DATA_HOME", dir.File("data")}});
  EXPECT_EQ(run.status, 0);
  // The skip comes after the status check, so that check still runs when a catalogue sits beside
  // the program.
  if (std::filesystem::exists(std::filesystem::path(TROVANE_EXE).parent_path() / "TROVANE.DBZ")) {
    GTEST_SKIP() << "a catalogue beside the program comes first";
  }
  EXPECT_NE(run.out.find("The catalogue: " + dir.File("data") + "/trovane/TROVANE.DBZ"),
            std::string::npos)
      << run.out;
  // Help only names the place; it must not create the data directory.
  EXPECT_FALSE(std::filesystem::exists(dir.File("data"))) << "help made the data directory";
}

TEST_F(CommandLineEndToEnd, AnUnknownOptionPrintsTheUsageToStandardErrorAndEndsWithTwo) {
  // -rx joins a known flag with an unknown one, and the =yes forms give a value to options that
  // take none. Each must be refused.
  for (const char* option : {"--no-such-option", "-x", "-rx", "--recursive=yes", "--help=yes"}) {
    SCOPED_TRACE(option);
    // A real directory follows each option, so only the option can cause the refusal.
    const CommandOutcome run = RunProgram({option, dir.path().string()}, Env());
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
  // The length argument keeps the trailing zero byte in the title. All three files share one fixed
  // modification time.
  WriteModule((first / "Song.mod").string(), std::string("one\0", 4), 763049109);
  WriteModule((second / "Song.mod").string(), std::string("two\0", 4), 763049109);
  WriteModule((second / "other.mod").string(), std::string("three\0", 6), 763049109);
  PtySession::Options options;
  options.env = Env();
  options.directory = dir.path().string();
  // The empty and blank arguments name nothing, and "--" makes the last argument a path rather
  // than the help option.
  options.args = {"", first.string(), "  ", "--", "--help"};
  PtySession session(options);
  // The second path's Song.mod is a name the first one added, not upper-cased.
  ASSERT_TRUE(session.WaitForText("Song.mod is already in the database")) << session.Screen();
  session.Send("y");
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("is already"); }));
  session.Send(K::Ctrl('R'));
  // Three files were given in all, and the count box must show 3 once the duplicate prompt is
  // answered.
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
  // TZ=UTC pins the date shown for the file's fixed time, so the expected 03-07-1994 holds on any
  // machine.
  options.env["TZ"] = "UTC";
  // Only alone.mod is named. other.mod in the same directory must stay out, which the count of 1
  // checks.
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

// -r walks each directory's tree: its subdirectories' module files of every format, but not
// hidden ones, and a link back up the tree does not hold the program.
TEST_F(CommandLineEndToEnd, DashRImportsWholeTrees) {
  const auto tree = dir.path() / "collection";
  std::filesystem::create_directories(tree / "sub" / "deeper");
  std::filesystem::create_directories(tree / ".hidden");
  WriteModule((tree / "top.mod").string(), std::string("top\0", 4), 763049109);
  // A real module: a file named .xm that no format knows is no module at all.
  ModulePlan inner;
  inner.title = "inner";
  WriteModuleFile((tree / "sub" / "inner.xm").string(), inner);
  WriteModule((tree / "sub" / "deeper" / "mod.deep").string(), std::string("deep\0", 5), 763049109);
  WriteModule((tree / ".hidden" / "secret.mod").string(), std::string("secret\0", 7), 763049109);
  // The link inside sub points back at the tree's root, so following it would walk the tree again.
  std::filesystem::create_directory_symlink(tree, tree / "sub" / "loop");
  PtySession::Options options;
  options.env = Env();
  options.args = {"-r", tree.string()};
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("inner.xm")) << session.Screen();  // the first by name
  session.Send(K::Ctrl('R'));
  // The three records are top.mod, inner.xm and mod.deep. secret.mod under .hidden is left out,
  // and the loop adds no second copy.
  ASSERT_TRUE(session.WaitForText("3 Records Total")) << session.Screen();
  session.Send(K::kEnter);
  session.Send(K::Alt('Q'));
  ASSERT_TRUE(session.WaitForText("Quit?")) << session.Screen();
  session.Send("y");
  EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace
}  // namespace trovane
