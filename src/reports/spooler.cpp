#include "reports/spooler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "errors.h"

extern char** environ;

namespace trovane {
namespace {

bool FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    const std::filesystem::path candidate =
        std::filesystem::path(dir.empty() ? std::string_view(".") : dir) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// Closes both ends of a pipe unless released.
struct PipeEnds {
  int read = -1;
  int write = -1;
  ~PipeEnds() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
};

}  // namespace

Spooler::Spooler(std::string path) : path_(std::move(path)) {
  std::array<const char*, 5> lp{"lp", "-s", "-o", "raw", nullptr};
  std::array<const char*, 5> lpr{"lpr", "-l", nullptr, nullptr, nullptr};
  const char* const* argv = FindOnPath("lp") ? lp.data() : FindOnPath("lpr") ? lpr.data() : nullptr;
  if (argv == nullptr) Throw(ErrorKind::kFile, ErrorCode::kDeviceUnavailable, path_);

  // Both ends close on exec: the spooler gets the read end as its standard input only, and
  // never holds the write end, or it would wait for the end of the report for ever.
  PipeEnds pipe;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) ThrowOsError(ErrorKind::kFile, errno, path_);
  pipe.read = ends[0];
  pipe.write = ends[1];
  if (fcntl(pipe.write, F_SETFL, O_NONBLOCK) != 0) ThrowOsError(ErrorKind::kFile, errno, path_);

  // The spooler's own messages ("request id is ...") would land on the form.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe.read, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The spooler starts with no signal blocked or ignored, whatever the terminal has set up, and
  // in a process group of its own, so that it can be stopped with everything it starts.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Throw(ErrorKind::kFile, ErrorCode::kDeviceUnavailable, path_);
  pid_ = pid;
  input_ = pipe.write;
  pipe.write = -1;
}

Spooler::~Spooler() {
  if (pid_ > 0) Kill();
  if (input_ >= 0) close(input_);
}

void Spooler::Kill() {
  kill(-pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

void Spooler::Finish(const TimedWait& timed_wait) {
  close(input_);
  input_ = -1;
  switch (WaitForChild(pid_, timed_wait)) {
    case ChildEnd::kSucceeded:
      pid_ = -1;
      return;
    case ChildEnd::kFailed:
      pid_ = -1;
      Throw(ErrorKind::kFile, ErrorCode::kDeviceFault, path_);
    case ChildEnd::kStillRunning:
      Kill();
      Throw(ErrorKind::kFile, ErrorCode::kDeviceTimeout, path_);
  }
}

}  // namespace trovane
