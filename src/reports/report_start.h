#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "app.h"
#include "reports/report_output.h"

namespace trovane {

// A report's destination, opened.
struct OpenedReport {
  std::unique_ptr<ReportOutput> output;
  bool device;  // a printer or a port: pages end with a form feed
};

// Asks where the report goes (`prompt` in a box titled `title`) and opens it; nothing when the
// user gave no destination. While the destination keeps the report waiting, the terminal is
// still answered.
std::optional<OpenedReport> AskAndOpenReport(App& app, std::string_view prompt,
                                             std::string_view title);

}  // namespace trovane
