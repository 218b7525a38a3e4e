#include "reports/report_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cp437.h"
#include "errors.h"
#include "reports/destination_reading.h"

extern char** environ;

namespace trovane {
namespace {

// A serial device that takes no byte for this long is reported as timed out.
constexpr int kDeviceTimeoutMs = 30'000;

[[noreturn]] void Fail(std::string_view text, const std::string& path) {
  throw Error(ErrorKind::kFile, std::string(text), path);
}

// Writes all of `data` to `fd`, waiting at most `timeout_ms` for the device to take more
// (-1: as long as it takes).
void WriteAll(int fd, std::string_view data, int timeout_ms, bool to_socket,
              const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = to_socket ? send(fd, data.data(), data.size(), MSG_NOSIGNAL)
                                : write(fd, data.data(), data.size());
    if (n >= 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      pollfd ready{fd, POLLOUT, 0};
      const int polled = poll(&ready, 1, timeout_ms);
      if (polled == 0) Fail(error_text::kDeviceTimeout, path);
      continue;
    }
    if (errno == EPIPE) Fail(error_text::kDeviceFault, path);  // the spooler refused the job
    ThrowOsError(ErrorKind::kFile, errno, path);
  }
}

bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b {};
  return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file or a device written through its file descriptor.
class FileOutput : public ReportOutput {
 public:
  FileOutput(int fd, int timeout_ms, std::string path)
      : fd_(fd), timeout_ms_(timeout_ms), path_(std::move(path)) {}
  ~FileOutput() override {
    if (fd_ >= 0) close(fd_);
  }
  void Close() override {
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) ThrowOsError(ErrorKind::kFile, errno, path_);
  }

 protected:
  void Flush() override {
    WriteAll(fd_, buffer_, timeout_ms_, false, path_);
    buffer_.clear();
  }

 private:
  int fd_;
  int timeout_ms_;
  std::string path_;
};

// The print spooler, fed through its standard input. A socket rather than a pipe, so a
// spooler that gives up early is an error to report, not a signal that ends the program.
class SpoolerOutput : public ReportOutput {
 public:
  SpoolerOutput(int socket, pid_t pid, std::string path)
      : socket_(socket), pid_(pid), path_(std::move(path)) {}
  ~SpoolerOutput() override {
    if (socket_ >= 0) close(socket_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  void Close() override {
    Flush();
    close(socket_);
    socket_ = -1;
    int status = 0;
    const pid_t pid = pid_;
    pid_ = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(error_text::kDeviceFault, path_);
  }

 protected:
  void Flush() override {
    WriteAll(socket_, buffer_, -1, true, path_);
    buffer_.clear();
  }

 private:
  int socket_;
  pid_t pid_;
  std::string path_;
};

// The first of the spoolers found on PATH: lp, else lpr, with the options that pass the
// report's bytes through unchanged.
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

std::unique_ptr<ReportOutput> OpenSpooler(const std::string& path) {
  std::array<const char*, 5> lp{"lp", "-s", "-o", "raw", nullptr};
  std::array<const char*, 5> lpr{"lpr", "-l", nullptr, nullptr, nullptr};
  const char* const* argv = FindOnPath("lp") ? lp.data() : FindOnPath("lpr") ? lpr.data() : nullptr;
  if (argv == nullptr) Fail(error_text::kDeviceUnavailable, path);

  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    ThrowOsError(ErrorKind::kFile, errno, path);
  }
  // The spooler's own messages ("request id is ...") would land on the form.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The spooler starts with no signal blocked or ignored, whatever the terminal has set up.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(sockets[1]);
  if (spawned != 0) {
    close(sockets[0]);
    Fail(error_text::kDeviceUnavailable, path);
  }
  return std::make_unique<SpoolerOutput>(sockets[0], pid, path);
}

std::unique_ptr<ReportOutput> OpenSerial(const char* device, const std::string& path) {
  const int fd = open(device, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENXIO || errno == ENODEV || errno == EIO) {
      Fail(error_text::kDeviceUnavailable, path);
    }
    ThrowOsError(ErrorKind::kFile, errno, path);
  }
  return std::make_unique<FileOutput>(fd, kDeviceTimeoutMs, path);
}

std::unique_ptr<ReportOutput> OpenFile(const std::string& path, const std::string& catalogue_path) {
  // Emptying the catalogue, or one of its journals, to print into it would lose the catalogue.
  struct stat target {};
  if (stat(path.c_str(), &target) == 0) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      if (SameFile(target, catalogue_path + suffix)) Fail(error_text::kAccessError, path);
    }
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) ThrowOsError(ErrorKind::kFile, errno, path);
  return std::make_unique<FileOutput>(fd, -1, path);
}

}  // namespace

std::string AskDestination(Toolkit& toolkit, std::string_view prompt, std::string_view title) {
  return toolkit.InputBox(prompt, title, "PRN");
}

std::unique_ptr<ReportOutput> ReportOutput::Open(std::string_view answer,
                                                 const std::string& catalogue_path) {
  // Every error names the destination as it was typed, in the locale's encoding as a file
  // name would be opened, so the user sees which answer failed.
  const std::string path = Cp437ToLocale(answer);
  const Destination destination = ReadDestination(answer);
  switch (destination.kind) {
    case Destination::Kind::kPrinter:
      return OpenSpooler(path);
    case Destination::Kind::kSerial:
      return OpenSerial(std::string(destination.device).c_str(), path);
    case Destination::Kind::kFile:
      break;
  }
  return OpenFile(path, catalogue_path);
}

void ReportOutput::WriteLine(std::string_view text) {
  buffer_ += text;
  buffer_ += "\r\n";
  if (buffer_.size() >= kBufferSize) Flush();
}

}  // namespace trovane
