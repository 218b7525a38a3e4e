#include "command_line.h"

namespace trovane {
namespace {

constexpr const char* kUsage =
    "Usage: trovane [PATH...]\n"
    "       trovane -r [PATH...]\n";

std::string SourceText(CatalogueLocation::Source source) {
  switch (source) {
    case CatalogueLocation::Source::kEnvironment:
      return "named by TROVANE_DB";
    case CatalogueLocation::Source::kBesideProgram:
      return "beside the trovane executable";
    case CatalogueLocation::Source::kDataHome:
      return "in the data home";
    case CatalogueLocation::Source::kCurrentDirectory:
      return "in the current directory";
  }
  return {};
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
  CommandLine command;
  bool options = true;
  for (const std::string& argument : arguments) {
    // "-" alone is no option: a directory may well be called that.
    if (!options || argument.size() < 2 || argument.front() != '-') {
      command.paths.push_back(argument);
    } else if (argument == "--") {
      options = false;
    } else if (argument == "-r" || argument == "--recursive") {
      command.trees = true;
    } else if (argument == "--help") {
      return {CommandLine::Action::kHelp, {}, false, {}};
    } else if (argument == "--version") {
      return {CommandLine::Action::kVersion, {}, false, {}};
    } else {
      return {CommandLine::Action::kUsageError, {}, false, argument};
    }
  }
  return command;
}

std::string HelpText(const CatalogueLocation& catalogue) {
  return std::string(kUsage) +
         "A terminal catalogue of music module files.\n"
         "\n"
         "Each PATH is a directory whose module files are imported, or one module file to\n"
         "import, once the form is drawn, in the order given. A module file is one whose\n"
         "extension, in any letter case, names a format the module library reads (mod, xm,\n"
         "s3m, it, mptm, ...), or whose name starts with \"mod.\"; hidden files are left out.\n"
         "\n"
         "Options:\n"
         "  -r, --recursive  import whole trees: each directory's subdirectories too, but\n"
         "                   hidden ones and symbolic links to directories\n"
         "  --help           show this help and exit\n"
         "  --version        show the version and exit\n"
         "  --               end the options: every argument after it is a PATH\n"
         "\n"
         "The catalogue: " +
         catalogue.path + " (" + SourceText(catalogue.source) +
         ")\n"
         "It is the file that TROVANE_DB names, when set and not empty; else TROVANE.DBZ\n"
         "beside the trovane executable, when that file exists; else\n"
         "$XDG_DATA_HOME/trovane/TROVANE.DBZ, XDG_DATA_HOME defaulting to ~/.local/share;\n"
         "with neither XDG_DATA_HOME nor HOME set, beside the executable.\n";
}

std::string VersionText() {
  return "trovane 1.0\n";
}

std::string UsageErrorText(const std::string& bad_option) {
  return "trovane: unknown option '" + bad_option + "'\n" + kUsage +
         "Try 'trovane --help' for more information.\n";
}

}  // namespace trovane
