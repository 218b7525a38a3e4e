#pragma once

#include <map>
#include <string>
#include <vector>

namespace trovane {

// What a command wrote and how it ended, run without a terminal.
struct CommandOutcome {
  int status = -1;  // the exit status; -1 when it did not end within the deadline
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] the program's path) with standard input from /dev/null, in `directory`
// (the test's own when empty), with `env` added to the environment, XDG_DATA_HOME first pointed
// where nothing can be made. Killed when it has not ended after 60 seconds.
CommandOutcome RunCommand(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env,
                          const std::string& directory = {});

}  // namespace trovane
