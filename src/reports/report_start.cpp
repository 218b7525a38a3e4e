#include "reports/report_start.h"

#include <string>

#include "reports/destination_reading.h"

namespace trovane {

std::optional<OpenedReport> AskAndOpenReport(App& app, std::string_view prompt,
                                             std::string_view title) {
  const std::string answer = AskDestination(app.toolkit, prompt, title);
  if (answer.empty()) return std::nullopt;
  auto output = ReportOutput::Open(answer, app.catalogue_path,
                                   {app.device_timeout, [&app] { app.toolkit.Refresh(); }});
  return OpenedReport{std::move(output), IsDeviceDestination(answer)};
}

}  // namespace trovane
