// A catalogue this user may not write opens read-only: the status line says so at once, and an
// import is refused before it asks anything, lists anything or reads any file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "form/form.h"
#include "support/command_test.h"
#include "support/immutable_directory.h"
#include "support/module_set.h"

namespace trovane {
namespace {

class ReadOnlyStart : public CommandTest {
 protected:
  void SetUp() override {
    Fill({MakeRecord("KEPT.MOD", "kept", 1)});
    WriteModuleSet(modules, "M", 2);
  }
  // What the box of a refused import says: the error, then the catalogue's path.
  std::string Refused() const { return "Permission denied\n" + path; }

  std::string catalogue_directory = dir.path().string();
  std::string modules = (dir.path() / "mods").string();
};

TEST_F(ReadOnlyStart, TheStatusLineSaysSoAndEveryImportIsRefusedBeforeAnyQuestion) {
  const ImmutableDirectory immutable(catalogue_directory);
  if (!immutable.set()) GTEST_SKIP() << "this file system cannot mark a directory immutable";
  // The start-up import: refused before its listing.
  app.start_paths = {modules};
  toolkit.AnswerMessage("Error", Answer::kOk, Refused());
  Start();
  EXPECT_TRUE(toolkit.Progress().empty()) << toolkit.Progress().front();
  ASSERT_FALSE(toolkit.Results().empty());
  EXPECT_EQ(toolkit.Results().back(), "Read-only: Permission denied: " + path);
  EXPECT_EQ(ShownName(), "KEPT.MOD");

  // The menu's imports: refused before the box that asks for a directory.
  for (const ControlId menu : {ControlId::mnuDataReadDirectory, ControlId::mnuDataReadDirectoryTree}) {
    const std::size_t boxes = toolkit.boxes().size();
    toolkit.AnswerMessage("Error", Answer::kOk, Refused());
    Click(menu);
    ASSERT_EQ(toolkit.boxes().size(), boxes + 1);
    EXPECT_EQ(toolkit.boxes().back().kind, ScriptedToolkit::BoxKind::kMessage);
  }
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_TRUE(toolkit.Progress().empty());
  EXPECT_EQ(Rows(), "KEPT.MOD/kept");
}

TEST_F(ReadOnlyStart, AWritableCatalogueSaysNothingOfIt) {
  Start();
  for (const std::string& result : toolkit.Results())
    EXPECT_EQ(result.find("Read-only"), std::string::npos) << result;
}

}  // namespace
}  // namespace trovane
