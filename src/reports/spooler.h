#pragma once

#include <sys/types.h>

#include <string>

#include "reports/timed_io.h"

namespace trovane {

// The print spooler as a child process, fed the report through a pipe to its standard input,
// so that a spooler or filter that opens /dev/stdin reads it as it would from a shell.
class Spooler {
 public:
  // Starts the first of lp and lpr found on PATH, with the options that pass the report's bytes
  // through unchanged, without a shell and with its own output kept off the screen. "Device
  // unavailable" when there is neither; errors name `path`, the destination as typed.
  explicit Spooler(std::string path);
  // A spooler that was not finished is killed with everything it started, so that no half
  // report is printed, and reaped.
  ~Spooler();
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;

  // The write end of the pipe, non-blocking.
  int input() const { return input_; }
  const std::string& path() const { return path_; }

  // Ends the input, so the spooler sees the end of the report, and waits for it to take the
  // job: "Device fault" when it refuses, "Device timeout" (and it is killed) when it has not
  // finished within timed_wait.timeout.
  void Finish(const TimedWait& timed_wait);

 private:
  void Kill();

  std::string path_;
  int input_ = -1;
  pid_t pid_ = -1;
};

}  // namespace trovane
