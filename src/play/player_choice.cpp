#include "play/player_choice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace trovane {
namespace {

// What a shell searches when PATH is not set at all.
constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

constexpr const char* kPlayerVariable = "TROVANE_PLAYER";

}  // namespace

std::vector<std::string> SearchDirectories(const std::optional<std::string>& path_variable) {
  const std::string_view value = path_variable ? std::string_view(*path_variable) : kDefaultPath;
  std::vector<std::string> directories;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = value.find(':', start);
    const std::string_view entry =
        value.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    directories.emplace_back(entry.empty() ? std::string_view(".") : entry);
    if (colon == std::string_view::npos) return directories;
    start = colon + 1;
  }
}

std::optional<std::string> FindOnPath(std::string_view name, const PlayerLookup& lookup) {
  for (const std::string& directory : SearchDirectories(lookup.environment("PATH"))) {
    std::string candidate = directory;
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (lookup.executable(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> PlayerCommand(const std::string& file,
                                                      const PlayerLookup& lookup) {
  // A catalogued path is absolute; any other is made so relative to here, so that no player
  // reads a name starting with "-" as an option.
  const std::string argument = file.empty() || file[0] == '/' ? file : "./" + file;
  const std::optional<std::string> command = lookup.environment(kPlayerVariable);
  if (command && !command->empty()) {
    // The shell puts the file in "$@" itself: quoted there, a blank, a quote, a "$(…)" or a
    // leading "-" in its name stays part of the one argument.
    return std::vector<std::string>{"/bin/sh", "-c", *command + " \"$@\"",
                                    std::string(kShellName), argument};
  }
  for (const std::string_view player : kPlayers) {
    if (auto found = FindOnPath(player, lookup)) return std::vector<std::string>{*found, argument};
  }
  return std::nullopt;
}

PlayerLookup SystemLookup() {
  PlayerLookup lookup;
  lookup.environment = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  lookup.executable = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  return lookup;
}

}  // namespace trovane
