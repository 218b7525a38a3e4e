#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which program plays a module file, and how it is started: rules alone, the environment and
// the file system reached through what the caller passes, so that tests give their own.
namespace trovane {

// The players looked for on PATH when TROVANE_PLAYER does not name one, in order of preference:
// each takes the file to play as its one argument.
inline constexpr std::array<std::string_view, 3> kPlayers{"openmpt123", "xmp", "mpv"};

// The name the shell knows itself by ($0) when it runs TROVANE_PLAYER: its own error messages
// start with it.
inline constexpr std::string_view kShellName = "trovane";

struct PlayerLookup {
  // An environment variable's value; none when it is not set.
  std::function<std::optional<std::string>(const char* name)> environment;
  // Whether a path names a file that can be executed.
  std::function<bool(const std::string& path)> executable;
};

// The directories of a PATH value in order; an empty entry is the current directory, as the
// shell reads it. Unset, the system's default path.
std::vector<std::string> SearchDirectories(const std::optional<std::string>& path_variable);

// Where `name` is found on PATH; none when it is not.
std::optional<std::string> FindOnPath(std::string_view name, const PlayerLookup& lookup);

// The command that plays `file` (a path as the file system's bytes): TROVANE_PLAYER, when set
// and not empty, is a shell command run by /bin/sh with the file as its one argument ("$@"),
// so that it may hold options, pipes or quotes and the file name is never read as part of the
// command; else the first of kPlayers found on PATH, started directly with the file as its
// argument. None when there is no player.
std::optional<std::vector<std::string>> PlayerCommand(const std::string& file,
                                                      const PlayerLookup& lookup);

// The lookup of this process: its environment, its file system.
PlayerLookup SystemLookup();

}  // namespace trovane
