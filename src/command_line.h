#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue_path.h"

namespace trovane {

// What the command line asks for: trovane [-r] [PATH...], or trovane --export csv|json
// [--index NAME], which writes the catalogue to standard output instead of showing the form. Every argument that is no option is
// one path to import at start-up (a directory, or one module file), in the order given, used as
// its bytes stand; an option is an argument that starts with '-' and is longer than that, until
// "--" ends them. -r (--recursive), wherever it stands, imports every directory named with its
// whole tree.
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kExport, kUsageError };
  Action action = Action::kRun;
  std::vector<std::string> paths;  // kRun: blank ones included; they name nothing
  bool trees = false;              // kRun: -r, the directories' subdirectories too
  std::string bad_option;          // kUsageError: the argument not understood
  std::string problem;             // kUsageError: what is wrong, when not an unknown option
  std::string export_format;       // kExport: "csv" or "json"
  std::string export_index;        // kExport: the index whose order the records come in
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
// The text for any usage error, for standard error.
std::string UsageErrorText(const CommandLine& command);

}  // namespace trovane
