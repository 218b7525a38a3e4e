/*
 * Walks the table from its first record in the current index's order and writes one line per
 * record, laid out by the print template, under a header and a ruler. On a device destination a
 * form feed and a fresh header and ruler follow whenever a page fills. The number of records
 * written goes to the status line once the output is closed.
 */
#include "reports/file_list.h"

#include <array>
#include <string>

#include "record_form/field_text.h"
#include "record_form/number_text.h"
#include "record_form/record_display.h"
#include "reports/page_rule.h"
#include "reports/print_template.h"
#include "reports/report_output.h"
#include "reports/report_start.h"

namespace trovane {
namespace {

constexpr std::string_view kHeader =
    "File Name     File Size  File Date  File Time  Track Title            Q";
constexpr std::string_view kRuler =
    "------------  ---------- ---------- ---------  --------------------  --";
constexpr std::string_view kLine =
    "\\          \\  #########, \\        \\ \\       \\  \\                  \\  \\\\";

// Only a real rating is printed; 0 and below leave the column blank.
std::string QualityColumn(std::int16_t quality) {
  return quality > 0 ? QualityText(quality) : std::string();
}

}  // namespace

void FileListReport(App& app) {
  const std::optional<OpenedReport> report =
      AskAndOpenReport(app, "Send the File List Where?", "File List");
  if (!report) return;
  ReportOutput* const output = report->output.get();
  const bool device = report->device;

  app.table->MoveFirst();
  output->WriteLine(kHeader);
  output->WriteLine(kRuler);
  // The counter starts at 2 for the header and ruler, so a page takes 53 records: after the 53rd
  // it reads 55, which passes kPageLines.
  int lines = kHeadingLines;
  bool page_broken = false;
  std::string line;  // kept from record to record
  std::int64_t records = 0;
  FormFollowsRecord form(app);
  while (!app.table->AtEnd()) {
    app.table->RetrieveRecord(app.record.Bytes());
    form.Show();
    const TrackRecord& r = app.record;
    const std::string quality = QualityColumn(r.Quality);
    // The six values follow the six fields of kLine in order: a number for the size and texts for
    // the rest.
    const std::array<TemplateValue, 6> values{
        FieldText(r.FileName.View()), std::int32_t{r.FileSize},       FieldText(r.FileDate.View()),
        FieldText(r.FileTime.View()), FieldText(r.TrackTitle.View()), std::string_view(quality)};
    LayOutTemplate(line, kLine, values);
    output->WriteLine(line);
    ++records;
    ++lines;
    // A plain file is never paged: its counter just goes on growing.
    if (lines > kPageLines && device) {
      output->WriteFormFeed();
      output->WriteLine(kHeader);
      output->WriteLine(kRuler);
      lines = kHeadingLines;
      page_broken = true;
    }
    app.table->MoveNext();
    app.toolkit.Refresh();
  }
  // Only a report that broke a page ends with a form feed, so a device report that fits on one
  // page gets none.
  if (page_broken) output->WriteFormFeed();
  output->Close();
  SayReported(app, "File List", records, *report);
}

}  // namespace trovane
