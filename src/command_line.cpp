/*
 * Turns the program's arguments into a CommandLine and builds the texts for help, the version and
 * usage errors. ReadCommandLine reads the arguments once, from left to right: a plain argument
 * becomes a path, -r sets trees, --export and --index keep their values, and help, version, a
 * missing option value or an unknown option return at once. Only after the loop does CheckExport
 * judge --export and --index together, so their place among the other arguments does not matter.
 */
#include "command_line.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace trovane {
namespace {

constexpr const char* kUsage =
    "Usage: trovane [PATH...]\n"
    "       trovane -r [PATH...]\n"
    "       trovane --export csv|json [--index NAME]\n";

// The index names --index takes: the engine's names, any letter case.
constexpr std::string_view kIndexNames[] = {"FileName", "FileSize", "FileDate",
                                            "TrackTitle", "Source", "Quality"};

// Folds only the ASCII letters A to Z, so "filesize" matches "FileSize"; any other byte must be
// equal as it stands.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Starts from a fresh CommandLine, so the paths and options read so far are dropped.
CommandLine UsageProblem(std::string problem) {
  CommandLine command;
  command.action = CommandLine::Action::kUsageError;
  command.problem = std::move(problem);
  return command;
}

// Checks what --export and --index were given, once every argument is read.
CommandLine CheckExport(CommandLine command, bool export_asked, bool index_asked) {
  if (!export_asked) {
    if (index_asked) return UsageProblem("--index goes with --export");
    return command;
  }
  // Compared exactly, so "CSV" is refused; "--export=" gives an empty format, which is refused
  // here too.
  if (command.export_format != "csv" && command.export_format != "json") {
    return UsageProblem("--export takes csv or json");
  }
  if (!command.paths.empty() || command.trees) {
    return UsageProblem("--export takes no PATH and no -r");
  }
  // The name given is replaced by the engine's spelling: "--index tracktitle" exports in the order
  // of "TrackTitle".
  if (!index_asked) {
    command.export_index = "FileName";
  } else {
    const auto* const name = std::find_if(
        std::begin(kIndexNames), std::end(kIndexNames),
        [&](std::string_view known) { return SameLetters(known, command.export_index); });
    if (name == std::end(kIndexNames)) {
      return UsageProblem(
          "--index takes FileName, FileSize, FileDate, TrackTitle, Source or Quality");
    }
    command.export_index = std::string(*name);
  }
  command.action = CommandLine::Action::kExport;
  return command;
}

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
  // Only reached for a value outside the four enumerators; it gives an empty text.
  return {};
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
  CommandLine command;
  bool options = true;
  bool export_asked = false;
  bool index_asked = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An option's value follows it, or stands after '=' in the same argument.
    const auto value_of = [&](std::string_view option, std::string& value) {
      if (argument == option) {
        if (i + 1 >= arguments.size()) return false;
        value = arguments[++i];
        return true;
      }
      value = argument.substr(option.size() + 1);
      return true;
    };
    const auto is_option = [&](std::string_view option) {
      return argument == option ||
             (argument.size() > option.size() && argument.compare(0, option.size(), option) == 0 &&
              argument[option.size()] == '=');
    };
    // "-" alone is no option: a directory may well be called that.
    if (!options || argument.size() < 2 || argument.front() != '-') {
      command.paths.push_back(argument);
    } else if (argument == "--") {
      options = false;
    } else if (argument == "-r" || argument == "--recursive") {
      command.trees = true;
    } else if (is_option("--export")) {
      export_asked = true;
      if (!value_of("--export", command.export_format)) {
        return UsageProblem("--export takes csv or json");
      }
    } else if (is_option("--index")) {
      index_asked = true;
      if (!value_of("--index", command.export_index)) {
        return UsageProblem("--index needs an index's name");
      }
    } else if (argument == "-h" || argument == "--help") {
      // Returns at once, so nothing after it is read, not even an unknown option; a bad argument
      // before it has already returned.
      return {CommandLine::Action::kHelp, {}, false, {}, {}, {}, {}};
    } else if (argument == "-V" || argument == "--version") {
      return {CommandLine::Action::kVersion, {}, false, {}, {}, {}, {}};
    } else {
      // The fields follow CommandLine's order, so the argument lands in bad_option, with problem
      // left empty.
      return {CommandLine::Action::kUsageError, {}, false, argument, {}, {}, {}};
    }
  }
  return CheckExport(std::move(command), export_asked, index_asked);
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
         "                   not hidden ones or symbolic links to directories\n"
         "  --export FORMAT  write every record to standard output and exit; FORMAT is\n"
         "                   csv (a header row, then a row per record) or json (an\n"
         "                   object per line); in a path, a byte that is not UTF-8\n"
         "                   or is part of a control character is written \\xHH\n"
         "                   and a backslash \\\\; a field's control codes are\n"
         "                   written as their pictures\n"
         "  --index NAME     with --export, the order: FileName (the default), FileSize,\n"
         "                   FileDate, TrackTitle, Source or Quality\n"
         "  -h, --help       show this help and exit\n"
         "  -V, --version    show the version and exit\n"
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

std::string UsageErrorText(const CommandLine& command) {
  // An empty problem means an unknown option, whose text names the argument.
  if (command.problem.empty()) return UsageErrorText(command.bad_option);
  return "trovane: " + command.problem + "\n" + kUsage +
         "Try 'trovane --help' for more information.\n";
}

std::string UsageErrorText(const std::string& bad_option) {
  return "trovane: unknown option '" + bad_option + "'\n" + kUsage +
         "Try 'trovane --help' for more information.\n";
}

}  // namespace trovane
