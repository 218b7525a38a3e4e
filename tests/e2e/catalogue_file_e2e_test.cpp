// The catalogue file at start-up, as the user meets it: something that is no file, and a
// catalogue this user may read but not write.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "e2e/session_steps.h"
#include "support/catalogue_probes.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;
using namespace std::chrono_literals;

// Sorting makes the result independent of the listing's order, so it can be compared with a fixed
// vector.
std::vector<std::string> FilesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The screen's text with its rows joined, so that a line the report wraps reads whole.
std::string Flat(const PtySession& session) {
  std::string flat = session.Screen();
  std::erase(flat, '\n');
  return flat;
}

TEST(CatalogueAtStartUp, WhatIsNoFileIsReportedAtOnceWithItsPath) {
  const struct {
    const char* what;
    std::function<void(const TempDir&, const std::string&)> make;
  } cases[] = {
      {"a directory",
       [](const TempDir&, const std::string& path) { std::filesystem::create_directory(path); }},
      {"a FIFO nobody writes to",
       [](const TempDir&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a loop of symbolic links",
       [](const TempDir& dir, const std::string& path) {
         // The two links point at each other. create_symlink does not need its target to exist, so
         // the first link starts out dangling and the second closes the loop.
         std::filesystem::create_symlink(dir.File("OTHER"), path);
         std::filesystem::create_symlink(path, dir.File("OTHER"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("TROVANE.DBZ");
    // Each case gets a fresh TempDir, so one kind of non-file cannot affect the next.
    c.make(dir, path);
    PtySession::Options options;
    options.env["TROVANE_DB"] = path;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("Press any key to return to system")) << session.Screen();
    // The report must name the path and say that it came from TROVANE_DB.
    EXPECT_NE(Flat(session).find("Path/File access error: " + path +
                                 " (from TROVANE_DB) in module TROVANE"),
              std::string::npos)
        << session.Screen();
    session.Send("x");
    // Any key ends the program after the report, with exit status 255.
    EXPECT_EQ(session.WaitForExit(), 255);
  }
}

// The owner is an ordinary user; the reader is nobody, who may read the owner's files and
// make files in the shared directory, but not write the catalogue.
class ReadOnlyUser : public ::testing::Test {
 protected:
  static constexpr uid_t kOwner = 4242;
  static constexpr uid_t kReader = 65534;

  void SetUp() override {
    // Acting as two other users needs root, so without it the fixture skips rather than fails.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as two other users";
    // 0755 lets other users enter the temporary directory, and 0777 on shared lets the reader
    // create files beside the catalogue.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms(0777));
    const std::vector<TrackRecord> records = {MakeRecord("A.MOD", "first", 100),
                                              MakeRecord("B.MOD", "second", 200)};
    FillCatalogue(catalogue, records);
    // The catalogue is filled as root and then handed to the owner.
    ASSERT_EQ(::chown(catalogue.c_str(), kOwner, kOwner), 0);
  }

  PtySession::Options As(uid_t user) const {
    PtySession::Options options;
    options.env["TROVANE_DB"] = catalogue;
    options.user = user;
    return options;
  }

  static void Refused(PtySession& session) {
    ASSERT_TRUE(session.WaitForText("Permission denied")) << session.Screen();
    session.Send(K::kEnter);
    // Waiting for the box to close keeps the next key from going to the box.
    ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Permission denied"); }));
  }

  TempDir dir;
  std::filesystem::path shared = dir.path() / "shared";
  std::string catalogue = (shared / "TROVANE.DBZ").string();
};

TEST_F(ReadOnlyUser, BrowsesIsRefusedEveryChangeAndLeavesTheOwnerFreeToWrite) {
  {
    PtySession session(As(kReader));
    ASSERT_TRUE(session.WaitForText("A.MOD")) << session.Screen();
    // Said at once, before a change is refused.
    EXPECT_NE(session.Row(24).find("Read-only: Permission denied: " + catalogue), std::string::npos)
        << session.Screen();
    session.Send(K::Alt('N'));
    ASSERT_TRUE(session.WaitForText("B.MOD")) << session.Screen();
    session.Send(K::Ctrl('R'));
    ASSERT_TRUE(session.WaitForText("2 Records Total")) << session.Screen();
    session.Send(K::kEnter);
    ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Records Total"); }));

    // Three changes follow: the first is checked here with the catalogue's path in its box, and
    // the other two go through Refused.
    session.Send(K::Ctrl('U'));
    ASSERT_TRUE(session.WaitForText("Permission denied")) << session.Screen();
    EXPECT_TRUE(session.ScreenHas(catalogue)) << "the box names the catalogue\n"
                                              << session.Screen();
    session.Send(K::kEnter);
    ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Permission denied"); }));
    session.Send(K::Ctrl('A'));
    Refused(session);
    session.Send(K::Ctrl('D'));
    ASSERT_TRUE(session.WaitForText("Delete This Record?")) << session.Screen();
    session.Send("y");
    Refused(session);
    // The refused delete leaves the form on the record it showed.
    EXPECT_TRUE(session.ScreenHas("B.MOD")) << "the form keeps what it showed";
    QuitAnsweringYes(session);
  }
  // Only the catalogue remains in the shared directory, even though the reader was allowed to
  // create files there.
  EXPECT_EQ(FilesIn(shared), std::vector<std::string>{"TROVANE.DBZ"});

  {
    PtySession session(As(kOwner));
    ASSERT_TRUE(session.WaitForText("A.MOD")) << session.Screen();
    session.Send(K::Ctrl('D'));
    ASSERT_TRUE(session.WaitForText("Delete This Record?")) << session.Screen();
    session.Send("y");
    // The count is asked for straight after the confirming key, and it must already read 1.
    session.Send(K::Ctrl('R'));
    ASSERT_TRUE(session.WaitForText("1 Records Total")) << session.Screen();
    EXPECT_FALSE(session.ScreenHas("Permission denied"));
    session.Send(K::kEnter);
    ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Records Total"); }));
    QuitAnsweringYes(session);
  }
  // The integrity check runs after both sessions have ended, on the file both users opened.
  EXPECT_EQ(CheckIntegrity(*OpenCatalogue(catalogue)), "ok");
}

}  // namespace
}  // namespace trovane
