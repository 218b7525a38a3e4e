#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "form/toolkit.h"
#include "reports/report_encoding.h"
#include "reports/timed_io.h"

namespace trovane {

// Asks where a report goes, "PRN" offered; the empty text means no report is wanted.
std::string AskDestination(Toolkit& toolkit, std::string_view prompt, std::string_view title);

// A report's output, channel 2: every line ends in CR LF. Errors are Error(ErrorKind::kFile,
// ...) with the operating system's text and the destination as typed. Opening never blocks, and
// no write or wait blocks for longer than timed_wait.timeout without progress; while one waits,
// timed_wait.tick keeps the terminal answered, and if it throws (the program is ending), the
// destructor closes the destination and stops a spooler that was started.
class ReportOutput {
 public:
  // Opens the destination the user typed (code page 437): PRN or LPT1 print on the default
  // printer through the print spooler, COM1 and COM2 write to the serial ports, and anything
  // else is a file, created or emptied, under the name as typed; a FIFO or a device that nobody
  // reads is "Device unavailable". The catalogue file itself (and its journal files) are
  // refused before anything is opened.
  static std::unique_ptr<ReportOutput> Open(std::string_view answer,
                                            const std::string& catalogue_path,
                                            TimedWait timed_wait);

  virtual ~ReportOutput() = default;
  // One line of report text, in the destination's encoding (ReportEncoding), then CR LF.
  void WriteLine(std::string_view text);
  void WriteFormFeed();
  // Bytes that are already in the destination's form (an export's UTF-8), written as they are.
  void WriteBytes(std::string_view bytes);
  // Writes what is left and closes: everything has reached the file, the device or the
  // spooler (which has accepted the job) when this returns.
  virtual void Close() = 0;

 protected:
  ReportOutput(ReportEncoding encoding, std::string path, TimedWait timed_wait)
      : encoding_(std::move(encoding)),
        path_(std::move(path)),
        timed_wait_(std::move(timed_wait)) {}
  static constexpr std::size_t kBufferSize = 64 * 1024;
  virtual void Flush() = 0;

  ReportEncoding encoding_;
  std::string path_;  // the destination as typed, in the locale's encoding
  TimedWait timed_wait_;
  std::string buffer_;
};

}  // namespace trovane
