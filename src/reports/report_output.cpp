#include "reports/report_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "catalogue/catalogue.h"
#include "cp437.h"
#include "errors.h"
#include "reports/destination_reading.h"
#include "reports/spooler.h"

namespace trovane {
namespace {

bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b {};
  return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file or a device written through its file descriptor, which is non-blocking so that a
// FIFO or a device that stops taking data cannot freeze the program.
class FileOutput : public ReportOutput {
 public:
  FileOutput(int fd, ReportEncoding encoding, std::string path, TimedWait timed_wait)
      : ReportOutput(std::move(encoding), std::move(path), std::move(timed_wait)),
        fd_(fd),
        terminal_(isatty(fd) == 1) {}
  ~FileOutput() override {
    if (fd_ < 0) return;
    // Abandoned: what a terminal device still holds is dropped, or closing would wait for it.
    if (terminal_) tcflush(fd_, TCOFLUSH);
    close(fd_);
  }
  void Close() override {
    Flush();
    if (terminal_) TimedDrain(fd_, timed_wait_, path_);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) ThrowOsError(ErrorKind::kFile, errno, path_);
  }

 protected:
  void Flush() override {
    TimedWrite(fd_, buffer_, timed_wait_, path_);
    buffer_.clear();
  }

 private:
  int fd_;
  bool terminal_;
};

// The print spooler, fed through a pipe.
class SpoolerOutput : public ReportOutput {
 public:
  SpoolerOutput(const std::string& path, TimedWait timed_wait)
      : ReportOutput(ReportEncoding::ForDevice(), path, std::move(timed_wait)), spooler_(path) {}
  void Close() override {
    Flush();
    spooler_.Finish(timed_wait_);
  }

 protected:
  void Flush() override {
    TimedWrite(spooler_.input(), buffer_, timed_wait_, path_);
    buffer_.clear();
  }

 private:
  Spooler spooler_;
};

std::unique_ptr<ReportOutput> OpenSerial(const char* device, const std::string& path,
                                         TimedWait timed_wait) {
  const int fd = open(device, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENXIO || errno == ENODEV || errno == EIO) {
      Throw(ErrorKind::kFile, ErrorCode::kDeviceUnavailable, path);
    }
    ThrowOsError(ErrorKind::kFile, errno, path);
  }
  return std::make_unique<FileOutput>(fd, ReportEncoding::ForDevice(), path, std::move(timed_wait));
}

std::unique_ptr<ReportOutput> OpenFile(const std::string& path, const std::string& catalogue_path,
                                       TimedWait timed_wait) {
  // Emptying the catalogue, or one of its journals, to print into it would lose the catalogue.
  struct stat target {};
  if (stat(path.c_str(), &target) == 0) {
    for (const std::string& file : CatalogueFiles(catalogue_path)) {
      if (SameFile(target, file)) Throw(ErrorKind::kFile, ErrorCode::kAccessError, path);
    }
  }
  // O_NONBLOCK: a FIFO with no reader fails with ENXIO ("Device unavailable") instead of
  // waiting for one.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) ThrowOsError(ErrorKind::kFile, errno, path);
  return std::make_unique<FileOutput>(fd, ReportEncoding::ForFile(), path, std::move(timed_wait));
}

}  // namespace

std::string AskDestination(Toolkit& toolkit, std::string_view prompt, std::string_view title) {
  return toolkit.InputBox(prompt, title, "PRN");
}

std::unique_ptr<ReportOutput> ReportOutput::Open(std::string_view answer,
                                                 const std::string& catalogue_path,
                                                 TimedWait timed_wait) {
  // Every error names the destination as it was typed, in the locale's encoding as a file
  // name would be opened, so the user sees which answer failed.
  const std::string path = Cp437ToLocale(answer);
  const Destination destination = ReadDestination(answer);
  switch (destination.kind) {
    case Destination::Kind::kPrinter:
      return std::make_unique<SpoolerOutput>(path, std::move(timed_wait));
    case Destination::Kind::kSerial:
      return OpenSerial(std::string(destination.device).c_str(), path, std::move(timed_wait));
    case Destination::Kind::kFile:
      break;
  }
  return OpenFile(path, catalogue_path, std::move(timed_wait));
}

void ReportOutput::WriteLine(std::string_view text) {
  encoding_.Append(buffer_, text);
  buffer_ += "\r\n";
  if (buffer_.size() >= kBufferSize) Flush();
}

void ReportOutput::WriteBytes(std::string_view bytes) {
  buffer_ += bytes;
  if (buffer_.size() >= kBufferSize) Flush();
}

void ReportOutput::WriteFormFeed() {
  buffer_ += "\f\r\n";
  if (buffer_.size() >= kBufferSize) Flush();
}

}  // namespace trovane
