/*
 * Opens a report's destination from the user's answer and, once the report is done, puts a
 * one-line count of its records on the status line.
 */
#include "reports/report_start.h"

#include <string>

#include "cp437.h"
#include "record_form/number_text.h"
#include "reports/destination_reading.h"

namespace trovane {

std::optional<OpenedReport> AskAndOpenReport(App& app, std::string_view prompt,
                                             std::string_view title) {
  const std::string answer = AskDestination(app.toolkit, prompt, title);
  if (answer.empty()) return std::nullopt;
  auto output = ReportOutput::Open(answer, app.catalogue_path,
                                   {app.device_timeout, [&app] { app.toolkit.Refresh(); }});
  const std::string_view device = ReadDestination(answer).name;
  // A file has no device name, so its path as typed is shown instead.
  return OpenedReport{std::move(output), IsDeviceDestination(answer),
                      device.empty() ? Cp437ToLocale(answer) : std::string(device)};
}

void SayReported(App& app, std::string_view title, std::int64_t records,
                 const OpenedReport& report) {
  std::string text(title);
  text += ": ";
  text += GroupedDigits(static_cast<std::int32_t>(records));
  text += records == 1 ? " record to " : " records to ";
  text += report.where;
  app.toolkit.ShowResult(text);
}

}  // namespace trovane
