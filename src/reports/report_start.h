#pragma once

#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app.h"
#include "reports/report_output.h"

namespace trovane {

// A report's destination, opened.
struct OpenedReport {
  std::unique_ptr<ReportOutput> output;
  bool device;  // a printer or a port: pages end with a form feed
  // Where it goes, for the user (the locale's encoding): a printer's or port's name, or the
  // file's path as typed.
  std::string where;
};

// Asks where the report goes (`prompt` in a box titled `title`) and opens it; nothing when the
// user gave no destination. While the destination keeps the report waiting, the terminal is
// still answered.
std::optional<OpenedReport> AskAndOpenReport(App& app, std::string_view prompt,
                                             std::string_view title);

// "File List: 1,234 records to list.txt" on the status line, once the report is closed.
void SayReported(App& app, std::string_view title, std::int64_t records,
                 const OpenedReport& report);

}  // namespace trovane
