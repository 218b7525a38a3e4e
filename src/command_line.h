#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue_path.h"

namespace trovane {

// What the command line asks for: trovane [PATH...]. Every argument is one path to import at
// start-up (a directory, or one module file), in the order given, used as its bytes stand; an
// option is an argument that starts with '-' and is longer than that, until "--" ends them.
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::vector<std::string> paths;  // kRun: blank ones included; they name nothing
  std::string bad_option;          // kUsageError: the argument not understood
};

// Reads the arguments after the program's name. --help or --version, whichever comes first,
// wins over everything after it; an unknown option before them is a usage error.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments);

// The text for --help, with where the catalogue is for this user.
std::string HelpText(const CatalogueLocation& catalogue);
// The text for --version.
std::string VersionText();
// The text for an unknown option, for standard error.
std::string UsageErrorText(const std::string& bad_option);

}  // namespace trovane
