// Play as the user reaches it (Ctrl+P and the Data entry both click mnuDataPlay): the boxes it
// opens instead of running a player, and the command it hands the terminal to.
#include "play/play_command.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "errors.h"
#include "support/archive_writer.h"
#include "support/command_test.h"

namespace trovane {
namespace {

// Sets an environment variable for one test and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class PlayCommand : public CommandTest {
 protected:
  // A module file where the catalogue says the record's file is.
  std::string MakeFile(const std::string& name) {
    const std::string file = dir.File(name);
    std::ofstream(file) << "M.K.";
    return file;
  }
  void Play() { Click(ControlId::mnuDataPlay); }
};

TEST_F(PlayCommand, RunsTrovanePlayerThroughTheShellWithThePathAsItsArgument) {
  const ScopedVariable player("TROVANE_PLAYER", "my-player --loop");
  Start();
  app.record_path = MakeFile("-it's a $(tune).mod");
  Play();
  ASSERT_EQ(toolkit.Programs().size(), 1u);
  EXPECT_EQ(toolkit.Programs()[0], (std::vector<std::string>{"/bin/sh", "-c",
                                                             "my-player --loop \"$@\"",
                                                             "trovane", app.record_path}));
  EXPECT_TRUE(toolkit.boxes().empty());
  EXPECT_TRUE(toolkit.Results().empty()) << "a player that ends well needs no word";
}

TEST_F(PlayCommand, RunsTheFirstPlayerOnPathWithoutAShell) {
  const ScopedVariable player("TROVANE_PLAYER", "");
  TempDir bin;
  for (const char* name : {"mpv", "xmp"}) {
    const std::string program = bin.File(name);
    std::ofstream(program) << "#!/bin/sh\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  // Not executable: not a player.
  std::ofstream(bin.File("openmpt123")) << "#!/bin/sh\n";
  const ScopedVariable path("PATH", bin.path().string());
  Start();
  app.record_path = MakeFile("song.xm");
  Play();
  ASSERT_EQ(toolkit.Programs().size(), 1u);
  EXPECT_EQ(toolkit.Programs()[0], (std::vector<std::string>{bin.File("xmp"), app.record_path}));
}

TEST_F(PlayCommand, ARecordWithoutAFileRunsNothing) {
  const ScopedVariable player("TROVANE_PLAYER", "true");
  Start();
  app.record_path.clear();
  toolkit.AnswerMessage(std::string(kPlayTitle), Answer::kOk, std::string(kNoFileToPlay));
  Play();
  EXPECT_TRUE(toolkit.Programs().empty());
  EXPECT_TRUE(toolkit.AllAnswered());
}

TEST_F(PlayCommand, NoPlayerNamesThePlayersLookedFor) {
  const ScopedVariable player("TROVANE_PLAYER", std::nullopt);
  TempDir empty;
  const ScopedVariable path("PATH", empty.path().string());
  Start();
  app.record_path = MakeFile("song.mod");
  toolkit.AnswerMessage(std::string(kPlayTitle), Answer::kOk);
  Play();
  EXPECT_TRUE(toolkit.Programs().empty());
  ASSERT_TRUE(toolkit.AllAnswered());
  for (const char* name : {"TROVANE_PLAYER", "openmpt123", "xmp", "mpv"})
    EXPECT_NE(toolkit.LastMessage().find(name), std::string::npos) << name;
}

// A file that cannot be played says why and where, before any player is started: a player's
// own complaint would vanish with its screen the moment it ends.
TEST_F(PlayCommand, AFileThatCannotBePlayedIsReportedWithItsPath) {
  const ScopedVariable player("TROVANE_PLAYER", "true");
  Start();
  struct Case {
    std::string path;
    std::string_view error;
  };
  const std::string gone = dir.File("gone.mod");
  const std::string no_directory = dir.File("no such directory/gone.mod");
  const std::string directory = dir.File("a directory.mod");
  std::filesystem::create_directory(directory);
  for (const Case& c : {Case{gone, ErrorText(ErrorCode::kFileNotFound)},
                        Case{no_directory, ErrorText(ErrorCode::kPathNotFound)},
                        Case{directory, ErrorText(ErrorCode::kAccessError)}}) {
    app.record_path = c.path;
    toolkit.AnswerMessage("Error", Answer::kOk, std::string(c.error) + "\n" + c.path);
    Play();
  }
  EXPECT_TRUE(toolkit.Programs().empty());
  EXPECT_TRUE(toolkit.AllAnswered());
}

TEST_F(PlayCommand, APlayerThatFailsIsToldOnTheStatusLine) {
  const ScopedVariable player("TROVANE_PLAYER", "false");
  Start();
  app.record_path = MakeFile("song.mod");
  toolkit.on_program = [](const std::vector<std::string>&) { return 3; };
  Play();
  EXPECT_TRUE(toolkit.boxes().empty());
  ASSERT_EQ(toolkit.Results().size(), 1u);
  EXPECT_EQ(toolkit.Results()[0], "The player ended with status 3");
}

TEST_F(PlayCommand, APlayerThatCannotStartIsAnError) {
  const ScopedVariable player("TROVANE_PLAYER", "true");
  Start();
  app.record_path = MakeFile("song.mod");
  toolkit.on_program = [](const std::vector<std::string>& argv) -> int {
    throw Error(ErrorKind::kFile, ErrorCode::kFileNotFound, argv[0]);
  };
  toolkit.AnswerMessage("Error", Answer::kOk,
                        std::string(ErrorText(ErrorCode::kFileNotFound)) + "\n/bin/sh");
  Play();
  EXPECT_TRUE(toolkit.AllAnswered());
}

// While the player runs, however long, nothing of the catalogue is held: the idle hook ran
// before the terminal was handed over.
TEST_F(PlayCommand, NoTransactionIsOpenWhileThePlayerRuns) {
  const ScopedVariable player("TROVANE_PLAYER", "true");
  int idle_calls = 0;
  toolkit.SetIdleHook([&] { ++idle_calls; });
  Start();
  app.record_path = MakeFile("song.mod");
  int idle_calls_at_start = -1;
  toolkit.on_program = [&](const std::vector<std::string>&) {
    idle_calls_at_start = idle_calls;
    return 0;
  };
  const int before = idle_calls;
  Play();
  EXPECT_GT(idle_calls_at_start, before);
}

// A member of an archive plays from a private copy in the runtime directory that lives as long
// as the player; copies that killed runs left are removed first, a running one's kept.
TEST_F(PlayCommand, AMemberOfAnArchivePlaysFromAPrivateCopyRemovedWhenThePlayerEnds) {
  const std::filesystem::path runtime = dir.path() / "runtime";
  std::filesystem::create_directory(runtime);
  const ScopedVariable xdg("XDG_RUNTIME_DIR", runtime.string());
  const ScopedVariable player("TROVANE_PLAYER", "my-player");
  const std::vector<std::uint8_t> bytes{'t', 'u', 'n', 'e', 0, 1, 2};
  WriteArchive(dir.File("pack.zip"), ArchiveKind::kZip,
               {{"other.mod", {'x'}, 0}, {"sub/song.xm", bytes, 0}});
  // A leftover of a run that has ended, and a copy of this very run, still in use.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const auto leftover = runtime / ("trovane-play-" + std::to_string(child) + "-abcdef.mod");
  const auto running = runtime / ("trovane-play-" + std::to_string(getpid()) + "-abcdef.mod");
  std::ofstream(leftover) << "old";
  std::ofstream(running) << "mine";
  Start();
  app.record_archive = dir.File("pack.zip");
  app.record_member = "sub/song.xm";
  std::string played;
  toolkit.on_program = [&](const std::vector<std::string>& argv) {
    played = argv.back();
    struct stat st {};
    EXPECT_EQ(stat(played.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(played, std::ios::binary);
    const std::vector<char> got((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()), bytes);
    return 0;
  };
  Play();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  ASSERT_EQ(toolkit.Programs().size(), 1u);
  EXPECT_EQ(std::filesystem::path(played).parent_path(), runtime);
  EXPECT_EQ(std::filesystem::path(played).extension(), ".xm");
  EXPECT_FALSE(std::filesystem::exists(played)) << "removed when the player ended";
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(running));

  // A member the archive no longer holds: reported, nothing run, nothing left behind.
  app.record_member = "gone.xm";
  toolkit.AnswerMessage("Error", Answer::kOk,
                        "File not found\n" + dir.File("pack.zip") + ": gone.xm");
  Play();
  EXPECT_TRUE(toolkit.AllAnswered()) << toolkit.LastMessage();
  EXPECT_EQ(toolkit.Programs().size(), 1u);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(runtime)) ++files;
  EXPECT_EQ(files, 1u) << "only the running copy";
}

}  // namespace
}  // namespace trovane
