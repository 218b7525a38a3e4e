// Archives on the real terminal: a tree holding a zip and a 7z is imported with -r, the members
// are catalogued and shown with their archives, and a second run opens neither archive (they
// are no archives by then, under their old sizes and times).
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/session_steps.h"
#include "support/archive_writer.h"
#include "support/module_writer.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

constexpr std::string_view kF3 = "\x1bOR";
constexpr std::string_view kPageDown = "\x1b[6~";

std::vector<std::uint8_t> Xm(const char* title) {
  ModulePlan plan;
  plan.format = ModuleFormat::kXm;
  plan.title = title;
  plan.instruments = 1;
  return WriteModuleBytes(plan);
}

TEST(ArchiveEndToEnd, MembersOfATreesArchivesAreListedAndARescanOpensNoArchive) {
  TempDir dir;
  const std::filesystem::path tree = dir.File("t");
  std::filesystem::create_directories(tree / "sub");
  WriteArchive((tree / "sub" / "a.zip").string(), ArchiveKind::kZip,
               {{"in/zipped.xm", Xm("from the zip"), 763049108}});
  WriteArchive((tree / "b.7z").string(), ArchiveKind::kSevenZip,
               {{"seven.xm", Xm("from the 7z"), 763049108}});

  PtySession::Options options;
  options.env["TROVANE_DB"] = dir.File("TROVANE.DBZ");
  options.directory = tree.string();
  options.args = {"-r", "."};
  {
    PtySession session(options);
    ASSERT_TRUE(session.WaitFor([&] {
      return session.Row(24).find("Imported") != std::string::npos;
    })) << session.Screen();
    EXPECT_NE(session.Row(24).find("2 added"), std::string::npos) << session.Screen();
    EXPECT_NE(session.Row(24).find("archives: 2 read"), std::string::npos) << session.Screen();
    // The start-up import ends on the first record in file-name order.
    EXPECT_NE(session.Row(23).find("/t/b.7z: seven.xm"), std::string::npos) << session.Screen();
    session.Send(kF3);
    ASSERT_TRUE(session.WaitForText("Escape or F3 closes")) << session.Screen();
    EXPECT_TRUE(session.ScreenHas("b.7z: seven.xm")) << session.Screen();
    EXPECT_TRUE(session.ScreenHas("Format:       xm")) << session.Screen();
    session.Send(K::kEscape);
    ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Escape or F3 closes"); }));
    session.Send(kPageDown);
    ASSERT_TRUE(session.WaitFor([&] {
      return session.Row(23).find("/t/sub/a.zip: in/zipped.xm") != std::string::npos;
    })) << session.Screen();
    session.Send(kF3);
    ASSERT_TRUE(session.WaitForText("Escape or F3 closes")) << session.Screen();
    EXPECT_TRUE(session.ScreenHas("from the zip")) << session.Screen();
    session.Send(K::kEscape);
    ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Escape or F3 closes"); }));
    QuitAnsweringYes(session);
  }
  // Bytes that are no archive under the same sizes and times: opening either would be an error.
  for (const std::filesystem::path& archive : {tree / "sub" / "a.zip", tree / "b.7z"}) {
    struct stat entry {};
    ASSERT_EQ(stat(archive.c_str(), &entry), 0);
    WriteBytes(archive.string(),
               std::vector<std::uint8_t>(static_cast<std::size_t>(entry.st_size), 'Z'));
    const timespec times[2] = {entry.st_atim, entry.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
  }
  {
    PtySession session(options);
    ASSERT_TRUE(session.WaitFor([&] {
      return session.Row(24).find("Imported") != std::string::npos;
    })) << session.Screen();
    EXPECT_NE(session.Row(24).find("Imported 2 files: 0 added, 0 updated, 2 skipped, 0 not read"),
              std::string::npos)
        << session.Screen();
    EXPECT_FALSE(session.ScreenHas("Error")) << session.Screen();
    QuitAnsweringYes(session);
  }
}

}  // namespace
}  // namespace trovane
