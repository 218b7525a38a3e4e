// A module's facts on the real terminal: the details box (F3) of an XM, an IT with a message
// and an S3M with several subsongs, and the list window's filter finding a word that only a
// sample name holds.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/session_steps.h"
#include "support/module_writer.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kF3 = "\x1bOR";
constexpr std::string_view kPageDown = "\x1b[6~";

TEST(ModuleFactsEndToEnd, TheDetailsBoxShowsEachModulesFactsAndTheFilterFindsASampleName) {
  TempDir dir;
  const std::filesystem::path modules = dir.File("modules");
  std::filesystem::create_directory(modules);
  ModulePlan xm;
  xm.format = ModuleFormat::kXm;
  xm.title = "snowy level";
  xm.instruments = 2;
  xm.sample_names = {"greetings to all"};
  WriteModuleFile((modules / "snow.xm").string(), xm);
  ModulePlan s3m;
  s3m.format = ModuleFormat::kS3m;
  s3m.title = "three songs";
  s3m.orders = 6;
  s3m.subsongs = 3;
  WriteModuleFile((modules / "songs.s3m").string(), s3m);
  ModulePlan it;
  it.format = ModuleFormat::kIt;
  it.title = "a tale";
  it.message = "made in the snow\r\x1b[2J bell";
  WriteModuleFile((modules / "tale.it").string(), it);

  PtySession::Options options;
  options.env["TROVANE_DB"] = dir.File("TROVANE.DBZ");
  options.args = {modules.string()};
  PtySession session(options);
  ASSERT_TRUE(session.WaitFor([&] { return session.Row(24).find("Imported") != std::string::npos; }))
      << session.Screen();

  // In file-name order: snow.xm, songs.s3m, tale.it.
  const struct {
    const char* name;
    const char* fact;
    const char* text;
  } shown[] = {
      {"snow.xm", "Format:       xm", "greetings to all"},
      {"songs.s3m", "Subsongs:     3", "Format:       s3m"},
      {"tale.it", "Format:       it", "made in the snow"},
  };
  for (const auto& record : shown) {
    session.Send(kF3);
    ASSERT_TRUE(session.WaitForText("Escape or F3 closes")) << session.Screen();
    EXPECT_TRUE(session.ScreenHas(std::string("File name:    ") + record.name)) << session.Screen();
    EXPECT_TRUE(session.ScreenHas(record.fact)) << session.Screen();
    EXPECT_TRUE(session.ScreenHas(record.text)) << session.Screen();
    session.Send(K::kEscape);
    ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Escape or F3 closes"); }))
        << session.Screen();
    session.Send(kPageDown);
  }
  // The message's escape byte is drawn as its picture: the terminal was never told to clear.
  EXPECT_TRUE(session.ScreenHas("Track Title:")) << session.Screen();

  session.Send(kF2);
  session.Send("greetings");
  ASSERT_TRUE(session.WaitForText("sample: greetings")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("snow.xm")) << session.Screen();
  EXPECT_FALSE(session.ScreenHas("songs.s3m")) << session.Screen();
  session.Send(K::kEscape);
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("sample: greetings"); }))
      << session.Screen();
  QuitAnsweringYes(session);
}

}  // namespace
}  // namespace trovane
