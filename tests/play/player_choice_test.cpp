/*
 * Checks how PlayerCommand turns a file path and a PlayerLookup into the argument vector to run,
 * and how SearchDirectories splits a PATH value. Lookup builds the lookup from a fixed map of
 * variables and a set of executable paths, so each ChoiceCase settles the outcome without the real
 * environment. The parameterised suite compares the chosen vector, or nullopt when nothing is
 * found. The last test runs the shell form for real through posix_spawn with a script that records
 * its arguments, proving that hostile file names reach the player as one argument and run nothing.
 */
#include "play/player_choice.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_catalogue.h"

// Declared here because posix_spawn below hands the child this process's environment, and the
// included headers need not declare environ.
extern char** environ;

namespace trovane {
namespace {

using Argv = std::vector<std::string>;

// An environment and a file system of the test's own.
PlayerLookup Lookup(std::map<std::string, std::string> variables,
                    std::set<std::string> executables) {
  PlayerLookup lookup;
  // The map is copied into the closure so the lookup outlives the arguments; an absent name gives
  // nullopt, which lets the cases tell an unset PATH from an empty TROVANE_PLAYER.
  lookup.environment = [variables](const char* name) -> std::optional<std::string> {
    const auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  };
  // Only exact strings in the set count, so a case passes only if the joined path is spelled
  // exactly: the entry "/a/" plus xmp must come out as /a/xmp.
  lookup.executable = [executables](const std::string& path) {
    return executables.count(path) > 0;
  };
  return lookup;
}

struct ChoiceCase {
  const char* what;
  std::map<std::string, std::string> variables;
  std::set<std::string> executables;
  std::string file;
  std::optional<Argv> command;
};

class PlayerChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PlayerChoice, PicksTheCommand) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(PlayerCommand(c.file, Lookup(c.variables, c.executables)), c.command) << c.what;
}

// Holds a blank, a quote and a $( ), so the shell case shows the file rides after "trovane" as $1
// and never enters the command text.
const std::string kFile = "/music/a b/it's $(x).mod";

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerChoice,
    ::testing::Values(
        ChoiceCase{"TROVANE_PLAYER is a shell command; the file is its argument, not its text",
                   {{"TROVANE_PLAYER", "mpv --no-video"}, {"PATH", "/bin"}},
                   {"/bin/xmp"},
                   kFile,
                   Argv{"/bin/sh", "-c", "mpv --no-video \"$@\"", "trovane", kFile}},
        ChoiceCase{"an empty TROVANE_PLAYER names none",
                   {{"TROVANE_PLAYER", ""}, {"PATH", "/usr/bin"}},
                   {"/usr/bin/mpv"},
                   kFile,
                   Argv{"/usr/bin/mpv", kFile}},
        ChoiceCase{"the players' order comes before PATH's",
                   {{"PATH", "/a:/b:/c"}},
                   {"/a/mpv", "/b/xmp", "/c/openmpt123"},
                   kFile,
                   Argv{"/c/openmpt123", kFile}},
        ChoiceCase{"a player found in the first directory that holds it",
                   {{"PATH", "/a/:/b"}},
                   {"/a/xmp", "/b/xmp"},
                   kFile,
                   Argv{"/a/xmp", kFile}},
        ChoiceCase{"an empty PATH entry is the current directory",
                   {{"PATH", "/a::/b"}},
                   {"./xmp", "/b/xmp"},
                   kFile,
                   Argv{"./xmp", kFile}},
        ChoiceCase{"PATH unset: the system's default",
                   {},
                   {"/usr/bin/xmp"},
                   kFile,
                   Argv{"/usr/bin/xmp", kFile}},
        ChoiceCase{"a relative file cannot pass for an option",
                   {{"PATH", "/bin"}},
                   {"/bin/mpv"},
                   "-v.mod",
                   Argv{"/bin/mpv", "./-v.mod"}},
        ChoiceCase{"no player anywhere",
                   {{"PATH", "/a:/b"}},
                   {"/a/vlc", "/b/openmpt"},
                   kFile,
                   std::nullopt}));

TEST(SearchDirectories, SplitsAsTheShellDoes) {
  EXPECT_EQ(SearchDirectories(std::string("/a:/b")), (Argv{"/a", "/b"}));
  // Each empty entry, leading or trailing, becomes "."; an empty value is a single empty entry.
  EXPECT_EQ(SearchDirectories(std::string(":/a:")), (Argv{".", "/a", "."}));
  EXPECT_EQ(SearchDirectories(std::string("")), (Argv{"."}));
  EXPECT_FALSE(SearchDirectories(std::nullopt).empty());
}

// What the command hands the program it runs, for file names a shell would read as code or
// as several words: the shell runs TROVANE_PLAYER and nothing from the name.
TEST(PlayerShellCommand, PassesTheFileAsOneArgumentWhateverItsName) {
  TempDir dir;
  const std::string record = dir.File("args");
  const std::string pwned = dir.File("pwned");
  // A stand-in player that records how many arguments it got and each one, NUL-ended, so
  // that a newline in a name shows.
  const std::string player = dir.File("stand-in player");
  {
    std::ofstream script(player);
    script << "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >'" << record << "'\n";
  }
  std::filesystem::permissions(player, std::filesystem::perms::owner_all);
  const std::vector<std::string> names = {
      "/m/two  blanks.mod",
      "/m/it's \"quoted\".mod",
      "/m/$(touch " + pwned + ").mod",
      "/m/`touch " + pwned + "`.mod",
      "/m/; touch " + pwned + " #.mod",
      "/m/new\nline.mod",
      "/m/*.mod",
      "-leading dash.mod",
  };
  for (const std::string& name : names) {
    // Quoted in the command as a user quotes a path with a blank in it.
    const auto command = PlayerCommand(name, Lookup({{"TROVANE_PLAYER", "'" + player + "'"}}, {}));
    ASSERT_TRUE(command);
    std::vector<char*> argv;
    for (const std::string& argument : *command)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so this relies on the command's first element being the
    // absolute /bin/sh.
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    std::ifstream in(record, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    // Only the relative "-leading dash.mod" is expected back with ./ in front, so the player
    // cannot take it for an option.
    const std::string expected_name = name[0] == '/' ? name : "./" + name;
    // The record must be exactly a count of 1 and the unchanged name, each NUL-ended; a split,
    // glob or substitution by the shell would change the count or the text.
    EXPECT_EQ(got.str(), std::string("1") + '\0' + expected_name + '\0') << name;
    // Had the shell run the $( ), backquote or ; part of a name, its touch would have made this
    // file.
    EXPECT_FALSE(std::filesystem::exists(pwned)) << name;
  }
}

}  // namespace
}  // namespace trovane
