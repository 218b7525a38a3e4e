#include "play/play_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "errors.h"
#include "play/player_choice.h"

namespace trovane {
namespace {

// The file must be there and readable, now: a player that cannot open it would say so on a
// screen the form replaces as soon as it ends.
void CheckPlayable(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) ThrowOsError(ErrorKind::kFile, errno, path);
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) Throw(ErrorKind::kFile, ErrorCode::kAccessError, path);
}

}  // namespace

void Play(App& app) {
  if (app.record_path.empty()) {
    app.toolkit.MessageBox(kNoFileToPlay, BoxStyle::kOk, kPlayTitle);
    return;
  }
  CheckPlayable(app.record_path);
  const auto command = PlayerCommand(app.record_path, SystemLookup());
  if (!command) {
    app.toolkit.MessageBox(kNoPlayer, BoxStyle::kOk, kPlayTitle);
    return;
  }
  const int status = app.toolkit.RunProgram(*command);
  if (status != 0) app.toolkit.ShowResult("The player ended with status " + std::to_string(status));
}

}  // namespace trovane
