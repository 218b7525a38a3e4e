/*
 * Starts the player for the record on show. It checks the file first, then, for an archive member,
 * makes a private copy and finds a player. Only then does it write the member into the copy and
 * run the player.
 */
#include "play/play_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "errors.h"
#include "play/member_file.h"
#include "play/player_choice.h"

namespace trovane {
namespace {

// The file must be there and readable, now: a player that cannot open it would say so on a
// screen the form replaces as soon as it ends.
void CheckPlayable(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO; the descriptor serves only to learn the
  // file's type.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) ThrowOsError(ErrorKind::kFile, errno, path);
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) Throw(ErrorKind::kFile, ErrorCode::kAccessError, path);
}

}  // namespace

void Play(App& app) {
  Play(app, {});
}

void Play(App& app, const MemberExtractor& extract) {
  // The one-argument Play passes an empty extractor, so a member record there gets the no-file
  // box.
  const bool member = app.record_path.empty() && !app.record_archive.empty() && extract;
  if (app.record_path.empty() && !member) {
    app.toolkit.MessageBox(kNoFileToPlay, BoxStyle::kOk, kPlayTitle);
    return;
  }
  CheckPlayable(member ? app.record_archive : app.record_path);
  std::optional<MemberFile> copy;
  if (member) {
    const std::string directory = MemberFileDirectory();
    RemoveLeftoverMemberFiles(directory);
    copy.emplace(directory, app.record_member);
  }
  const std::string& played = member ? copy->path() : app.record_path;
  const auto command = PlayerCommand(played, SystemLookup());
  // Returning here destroys the optional copy, which unlinks the still empty file.
  if (!command) {
    app.toolkit.MessageBox(kNoPlayer, BoxStyle::kOk, kPlayTitle);
    return;
  }
  if (member) {
    extract(app.record_archive, app.record_member, copy->fd());
    copy->Close();
  }
  const int status = app.toolkit.RunProgram(*command);
  if (status != 0) app.toolkit.ShowResult("The player ended with status " + std::to_string(status));
}

}  // namespace trovane
