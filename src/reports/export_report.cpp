#include "reports/export_report.h"

#include "record_form/record_display.h"
#include "reports/catalogue_export.h"
#include "reports/report_start.h"

namespace trovane {

void ExportReport(App& app) {
  const std::optional<OpenedReport> report =
      AskAndOpenReport(app, "Export the Catalogue to Which File?", "Export");
  if (!report) return;
  ReportOutput& output = *report->output;
  // The walk leaves the table at its end, as the reports do; the form then shows no record, so
  // that an Update cannot write the record on show into another one.
  std::int64_t records = 0;
  try {
    ExportCatalogue(
        *app.table, ExportFormat::kCsv, app.table->CurrentIndexName(),
        [&](std::string_view bytes) { output.WriteBytes(bytes); },
        [&] {
          ++records;
          app.toolkit.Refresh();
        });
  } catch (...) {
    ShowTableRecord(app);
    throw;
  }
  ShowTableRecord(app);
  output.Close();
  SayReported(app, "Export", records, *report);
}

}  // namespace trovane
