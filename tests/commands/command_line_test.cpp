#include "command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trovane {
namespace {

using Action = CommandLine::Action;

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
  for (const Case& c : cases) {
    const CommandLine command = ReadCommandLine(c.arguments);
    EXPECT_EQ(command.action, Action::kRun);
    EXPECT_EQ(command.trees, c.trees);
    EXPECT_EQ(command.paths, c.paths);
  }
}

TEST(CommandLine, OptionsThatOnlyLookLikeDashRAreUnknown) {
  for (const char* option : {"-rx", "-R", "--recursive=yes", "--recurse", "-rr"}) {
    const CommandLine command = ReadCommandLine({"-r", option, "a"});
    EXPECT_EQ(command.action, Action::kUsageError) << option;
    EXPECT_EQ(command.bad_option, option);
  }
  EXPECT_EQ(ReadCommandLine({"-r", "--help"}).action, Action::kHelp);
}

TEST(CommandLine, TheUsageNamesDashR) {
  const std::string text = UsageErrorText("-x");
  EXPECT_NE(text.find("Usage: trovane [PATH...]\n       trovane -r [PATH...]\n"), std::string::npos)
      << text;
  EXPECT_NE(HelpText({}).find("-r, --recursive"), std::string::npos);
}

}  // namespace
}  // namespace trovane
