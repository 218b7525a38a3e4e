#include "reports/collection_report.h"

#include <array>
#include <charconv>
#include <iterator>
#include <string>

#include "record_form/field_text.h"
#include "record_form/record_display.h"
#include "reports/page_rule.h"
#include "reports/print_template.h"
#include "reports/report_output.h"
#include "reports/report_start.h"

namespace trovane {
namespace {

constexpr std::string_view kHeader = "File Name     File Size  File Date  File Time  Track Title";
constexpr std::string_view kRuler =
    "------------  ---------- ---------- ---------  --------------------";
constexpr std::string_view kLine =
    "\\          \\  #########, \\        \\ \\       \\  \\                  \\";

// A field of blanks only counts as empty; a filled one is written whole, blanks and all.
bool Filled(std::string_view field) {
  return field.find_first_not_of(' ') != field.npos;
}

void AppendItem(std::string& line, std::string_view label, std::string_view field) {
  field = FieldText(field);
  if (!Filled(field)) return;
  line += label;
  line += field;
}

// The quality's digits behind a sign position: a blank for a positive number, '-' for a
// negative one.
void AppendQualityItem(std::string& line, std::int16_t quality) {
  if (quality == 0) return;
  char digits[8];
  const int magnitude = quality < 0 ? -quality : quality;
  const char* const end = std::to_chars(std::begin(digits), std::end(digits), magnitude).ptr;
  line += "Quality: ";
  line += quality < 0 ? '-' : ' ';
  line.append(digits, static_cast<std::size_t>(end - digits));
  line += "  ";
}

// Into `lines`, emptied first: they are kept from record to record, so a report of a million
// records makes no text of its own for each.
void DetailLines(const TrackRecord& r, std::array<std::string, 3>& lines) {
  for (std::string& line : lines)
    line.clear();
  AppendItem(lines[0], "Patterns:  ", r.Patterns.View());
  AppendItem(lines[0], "Play Time:  ", r.PlayTime.View());
  AppendQualityItem(lines[1], r.Quality);
  AppendItem(lines[1], "Source:  ", r.Source.View());
  AppendItem(lines[2], "Notes:  ", r.Notes.View());
}

}  // namespace

void CollectionReport(App& app) {
  const std::optional<OpenedReport> report =
      AskAndOpenReport(app, "Send the collection report where?", "Print Collection");
  if (!report) return;
  ReportOutput* const output = report->output.get();
  const bool device = report->device;

  app.table->MoveFirst();
  output->WriteLine(kHeader);
  output->WriteLine(kRuler);
  int lines = kHeadingLines;
  std::string line;
  std::array<std::string, 3> details;
  std::int64_t records = 0;
  FormFollowsRecord form(app);
  while (!app.table->AtEnd()) {
    // The page is checked before each record only, so no record is split across pages.
    if (lines > kPageLines) {
      if (device) output->WriteFormFeed();
      output->WriteLine(kHeader);
      output->WriteLine(kRuler);
      lines = kHeadingLines;
    }
    app.table->RetrieveRecord(app.record.Bytes());
    form.Show();
    const TrackRecord& r = app.record;
    const std::array<TemplateValue, 5> values{
        FieldText(r.FileName.View()), std::int32_t{r.FileSize}, FieldText(r.FileDate.View()),
        FieldText(r.FileTime.View()), FieldText(r.TrackTitle.View())};
    LayOutTemplate(line, kLine, values);
    output->WriteLine(line);
    ++records;
    ++lines;
    DetailLines(r, details);
    for (const std::string& detail : details) {
      if (detail.empty()) continue;
      output->WriteLine(detail);
      ++lines;
    }
    app.table->MoveNext();
    app.toolkit.Refresh();
  }
  output->WriteFormFeed();
  output->Close();
  SayReported(app, "Print Collection", records, *report);
}

}  // namespace trovane
