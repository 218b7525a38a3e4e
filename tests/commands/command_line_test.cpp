/*
 * Tests how ReadCommandLine turns the argument list into a CommandLine. The result holds an action
 * (run, help, version, export or usage error), whether -r was given, the paths, and the export
 * format and index. The tests also check the help and usage texts that HelpText and UsageErrorText
 * build. Most tests walk a table of cases in a loop and check every field that the case fixes.
 */
#include "command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trovane {
namespace {

using Action = CommandLine::Action;

// Each case gives the arguments, the expected trees flag and the expected paths. "--" ends the
// options, so a "-r" or "--recursive" after it is a path. "-", "" and " " are kept as paths too.
TEST(CommandLine, DashRAnywhereBeforeTheEndOfTheOptionsWalksEveryDirectoryNamed) {
  struct Case {
    std::vector<std::string> arguments;
    bool trees;
    std::vector<std::string> paths;
  } cases[] = {
      {{}, false, {}},
      {{"a", "b"}, false, {"a", "b"}},
      {{"-r"}, true, {}},
      {{"-r", "a", "b.xm"}, true, {"a", "b.xm"}},
      {{"a", "--recursive", "b"}, true, {"a", "b"}},
      {{"--", "-r", "a"}, false, {"-r", "a"}},
      {{"-r", "--", "--recursive"}, true, {"--recursive"}},
      {{"-", "", " "}, false, {"-", "", " "}},
  };
  // Every case, including no arguments at all, must come back as kRun.
  for (const Case& c : cases) {
    const CommandLine command = ReadCommandLine(c.arguments);
    EXPECT_EQ(command.action, Action::kRun);
    EXPECT_EQ(command.trees, c.trees);
    EXPECT_EQ(command.paths, c.paths);
  }
}

// Each look-alike comes after a valid -r, so the error comes from that option alone, and
// bad_option must name it exactly as typed.
TEST(CommandLine, OptionsThatOnlyLookLikeDashRAreUnknown) {
  for (const char* option : {"-rx", "-R", "--recursive=yes", "--recurse", "-rr"}) {
    const CommandLine command = ReadCommandLine({"-r", option, "a"});
    EXPECT_EQ(command.action, Action::kUsageError) << option;
    EXPECT_EQ(command.bad_option, option);
  }
  // A valid -r before --help does not stop the help request.
  EXPECT_EQ(ReadCommandLine({"-r", "--help"}).action, Action::kHelp);
}

TEST(CommandLine, ShortHelpAndVersionAreTheLongOnes) {
  EXPECT_EQ(ReadCommandLine({"-h"}).action, Action::kHelp);
  EXPECT_EQ(ReadCommandLine({"a", "-V"}).action, Action::kVersion);
  // The streamed text shows only if the check fails.
  EXPECT_EQ(ReadCommandLine({"-v"}).action, Action::kUsageError) << "-v is not -V";
  // After "--", "-h" is kept as a path instead of being read as the help option.
  EXPECT_EQ(ReadCommandLine({"--", "-h"}).paths, std::vector<std::string>{"-h"});
  EXPECT_NE(HelpText({}).find("-h, --help"), std::string::npos);
  EXPECT_NE(HelpText({}).find("-V, --version"), std::string::npos);
}

TEST(CommandLine, TheUsageNamesDashR) {
  const std::string text = UsageErrorText("-x");
  // The second usage form lines up under the first, indented by the width of "Usage: ".
  EXPECT_NE(text.find("Usage: trovane [PATH...]\n       trovane -r [PATH...]\n"), std::string::npos)
      << text;
  EXPECT_NE(HelpText({}).find("-r, --recursive"), std::string::npos);
}

// The format must be written in lower case, but the index may be in any case and comes back in its
// own spelling. With no --index the index is FileName. Both "--export csv" and "--export=json"
// work, and --index may come before or after --export.
TEST(CommandLine, ExportTakesAFormatAndAnIndexInAnyLetterCase) {
  struct Case {
    std::vector<std::string> arguments;
    std::string format, index;
  } cases[] = {
      {{"--export", "csv"}, "csv", "FileName"},
      {{"--export=json"}, "json", "FileName"},
      {{"--index", "tracktitle", "--export", "csv"}, "csv", "TrackTitle"},
      {{"--export", "json", "--index=QUALITY"}, "json", "Quality"},
  };
  for (const Case& c : cases) {
    const CommandLine command = ReadCommandLine(c.arguments);
    EXPECT_EQ(command.action, Action::kExport) << c.arguments.front();
    EXPECT_EQ(command.export_format, c.format);
    EXPECT_EQ(command.export_index, c.index);
  }
}

// For each mistake, the problem text must also begin the usage error text, followed at once by the
// usage.
TEST(CommandLine, ExportMistakesAreUsageErrorsThatSayWhat) {
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  } cases[] = {
      {{"--export"}, "--export takes csv or json"},
      {{"--export", "CSV"}, "--export takes csv or json"},
      {{"--export="}, "--export takes csv or json"},
      {{"--index", "FileName"}, "--index goes with --export"},
      {{"--export", "csv", "--index"}, "--index needs an index's name"},
      {{"--export", "csv", "--index", "Size"},
       "--index takes FileName, FileSize, FileDate, TrackTitle, Source or Quality"},
      {{"--export", "csv", "dir"}, "--export takes no PATH and no -r"},
      {{"-r", "--export", "csv"}, "--export takes no PATH and no -r"},
  };
  for (const Case& c : cases) {
    const CommandLine command = ReadCommandLine(c.arguments);
    EXPECT_EQ(command.action, Action::kUsageError) << c.arguments.back();
    EXPECT_EQ(command.problem, c.problem);
    // rfind starting at position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(UsageErrorText(command).rfind("trovane: " + c.problem + "\nUsage: trovane", 0), 0U);
  }
  // "--export" as a path after "--" is a path.
  EXPECT_EQ(ReadCommandLine({"--", "--export"}).action, Action::kRun);
  // --help wins over an otherwise valid export.
  EXPECT_EQ(ReadCommandLine({"--export", "csv", "--help"}).action, Action::kHelp);
}

}  // namespace
}  // namespace trovane
