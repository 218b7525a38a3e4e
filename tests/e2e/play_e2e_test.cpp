// Play on the real terminal: the program hands the terminal to a player for the record's file
// and takes it back when the player ends. The player is a stand-in script that records what it
// was given and what it found (its arguments, the terminal's modes, its signals).
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/session_steps.h"
#include "support/module_files.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

// A directory name that a shell would read as several words, a quotation, two commands and an
// option, were it ever pasted into a command. The program runs in the test's directory, so
// that is where the commands would leave their mark.
constexpr const char* kHostileDirectory = "-it's \"a\" $(touch pwned) `touch pwned` dir";

class PlayEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(bin);
    std::ofstream(player) << "#!/bin/sh\n"
                          << "cd '" << dir.path().string() << "'\n"
                          << "printf '%s\\0' \"$#\" \"$@\" >args\n"
                          << "stty -a >modes\n"
                          << "while read -r key value; do case \"$key\" in SigBlk:|SigIgn:) "
                             "printf '%s %s\\n' \"$key\" \"$value\";; esac; done "
                             "</proc/$$/status >signals\n"
                          << "trap 'echo INT >caught; exit 130' INT\n"
                          << "trap 'echo TERM >caught; exit 143' TERM\n"
                          << "echo 'stand-in is playing'\n"
                          << "read -r line\n"
                          << "echo \"$line\" >answer\n";
    std::filesystem::permissions(player, std::filesystem::perms::owner_all);
  }

  PtySession::Options Options(std::vector<std::string> args) const {
    PtySession::Options options;
    options.env["TROVANE_DB"] = catalogue;
    // Quoted as a user quotes a path with a blank in it.
    options.env["TROVANE_PLAYER"] = "'" + player + "'";
    options.args = std::move(args);
    options.directory = dir.path().string();
    return options;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir.File(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }

  // Starts the program on a catalogue of one module, imported from a directory with a hostile
  // name, and waits for its record on the form.
  std::string StartWithModule(std::optional<PtySession>& session) {
    const std::filesystem::path modules = dir.path() / kHostileDirectory;
    std::filesystem::create_directory(modules);
    const std::string module = (modules / "tune.mod").string();
    WriteModule(module, std::string("A tune to play\0", 15));
    session.emplace(Options({modules.string()}));
    EXPECT_TRUE(session->WaitForText("A tune to play")) << session->Screen();
    return module;
  }
  // Ctrl+P, and the stand-in has the terminal.
  static void Play(PtySession& session) {
    session.Send(K::Ctrl('P'));
    ASSERT_TRUE(session.WaitForText("stand-in is playing")) << session.Screen();
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
  std::filesystem::path bin = dir.path() / "the bin";
  std::string player = (bin / "stand-in player").string();
};

TEST_F(PlayEndToEnd, PlayIsTheLastDataEntryAndCtrlPIsHinted) {
  PtySession session(Options({}));
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  EXPECT_NE(session.Row(24).find("Ctrl+P Play"), std::string::npos) << session.Row(24);
  session.Send(K::Alt('D'));
  ASSERT_TRUE(session.WaitForText("Read Directory Tree")) << session.Screen();
  // The entry under Read Directory Tree, its shortcut beside it.
  int tree_row = -1;
  for (int row = 0; row < 25 && tree_row < 0; ++row) {
    if (session.Row(row).find("Read Directory Tree") != std::string::npos) tree_row = row;
  }
  ASSERT_GE(tree_row, 0);
  const std::string entry = session.Row(tree_row + 1);
  EXPECT_NE(entry.find("Play"), std::string::npos) << session.Screen();
  EXPECT_NE(entry.find("Ctrl+P"), std::string::npos) << session.Screen();
  session.Send(K::kEscape);
  session.Send(K::kEscape);
  QuitAnsweringYes(session);
}

TEST_F(PlayEndToEnd, ARecordWithoutAFileSaysSoAndRunsNothing) {
  PtySession session(Options({}));
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  session.Send(K::Ctrl('P'));
  ASSERT_TRUE(session.WaitForText("This record has no file to play")) << session.Screen();
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("no file to play"); }))
      << session.Screen();
  EXPECT_FALSE(Exists("args"));
  QuitAnsweringYes(session);
}

TEST_F(PlayEndToEnd, ThePlayerGetsTheTerminalAndTheExactPathAndTheFormComesBack) {
  std::optional<PtySession> session;
  const std::string module = StartWithModule(session);
  Play(*session);
  // The normal screen, in the modes a shell gives a program.
  EXPECT_FALSE(session->AlternateScreen());
  EXPECT_TRUE(session->WaitFor([&] { return Exists("signals"); }));
  // The window changes its size while the player has it.
  session->Resize(30, 100);
  // The player reads its line; what is typed after it was the player's too.
  session->Send("stop\rxyz");
  ASSERT_TRUE(session->WaitFor([&] {
    return session->AlternateScreen() && session->ScreenHas("A tune to play");
  })) << session->Screen();
  EXPECT_EQ(Read("answer"), "stop\n");
  EXPECT_EQ(Read("args"), std::string("1") + '\0' + module + '\0');
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
  const std::string modes = Read("modes");
  std::istringstream words(modes);
  std::set<std::string> set;
  for (std::string word; words >> word;)
    set.insert(word);
  for (const char* mode : {"icanon", "isig", "echo", "icrnl", "opost"})
    EXPECT_EQ(set.count(mode), 1u) << mode << " in " << modes;
  const std::string signals = Read("signals");
  EXPECT_NE(signals.find("SigBlk: 0000000000000000"), std::string::npos) << signals;
  // Signals 32 and 33 are the C library's own (see the foreground program's tests).
  EXPECT_TRUE(signals.find("SigIgn: 0000000000000000") != std::string::npos ||
              signals.find("SigIgn: 0000000180000000") != std::string::npos)
      << signals;
  // Drawn whole at the new size, centred; no key typed for the player reached the form.
  EXPECT_TRUE(session->WaitFor([&] { return session->Row(3).find("Trovane") != std::string::npos; }))
      << session->Screen();
  EXPECT_FALSE(session->ScreenHas("xyz")) << session->Screen();
  EXPECT_NE(session->Row(2 + 24).find("Ctrl+P Play"), std::string::npos) << session->Screen();
  QuitAnsweringYes(*session);
}

TEST_F(PlayEndToEnd, CtrlCStopsThePlayerAndNotTheProgram) {
  std::optional<PtySession> session;
  StartWithModule(session);
  Play(*session);
  session->Send(K::Ctrl('C'));
  ASSERT_TRUE(session->WaitForText("The player ended with status 130")) << session->Screen();
  EXPECT_EQ(Read("caught"), "INT\n");
  EXPECT_TRUE(session->ScreenHas("A tune to play"));
  // The program goes on as before.
  session->Send(K::Ctrl('P'));
  ASSERT_TRUE(session->WaitForText("stand-in is playing")) << session->Screen();
  session->Send("\r");
  ASSERT_TRUE(session->WaitFor([&] {
    return session->AlternateScreen() && session->ScreenHas("A tune to play");
  })) << session->Screen();
  QuitAnsweringYes(*session);
}

TEST_F(PlayEndToEnd, SigtermWhilePlayingEndsThePlayerThenTheProgram) {
  std::optional<PtySession> session;
  StartWithModule(session);
  Play(*session);
  session->Signal(SIGTERM);
  EXPECT_EQ(session->WaitForExit(), 128 + SIGTERM);
  EXPECT_EQ(Read("caught"), "TERM\n");
  EXPECT_FALSE(LeftInAlternateScreen(session->Output()));
}

}  // namespace
}  // namespace trovane
