#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "window/toolkit.h"

namespace trovane {

// Asks where a report goes, "PRN" offered; the empty text means no report is wanted.
std::string AskDestination(Toolkit& toolkit, std::string_view prompt, std::string_view title);

// A report's output, channel 2: every line ends in CR LF and every byte is written unchanged.
// Errors are Error(ErrorKind::kFile, ...) with the operating system's text.
class ReportOutput {
 public:
  // Opens the destination the user typed (code page 437): PRN or LPT1 print on the default
  // printer through the print spooler, COM1 and COM2 write to the serial ports, and anything
  // else is a file, created or emptied, under the name as typed. The catalogue file itself (and
  // its journal files) are refused before anything is opened.
  static std::unique_ptr<ReportOutput> Open(std::string_view answer,
                                            const std::string& catalogue_path);

  virtual ~ReportOutput() = default;
  void WriteLine(std::string_view text);
  void WriteFormFeed() { WriteLine("\f"); }
  // Writes what is left and closes: everything has reached the file, the device or the
  // spooler (which has accepted the job) when this returns.
  virtual void Close() = 0;

 protected:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  virtual void Flush() = 0;
  std::string buffer_;
};

}  // namespace trovane
