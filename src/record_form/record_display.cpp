#include "record_form/record_display.h"

#include <algorithm>

#include "record_form/number_text.h"
#include "record_form/record_entry.h"
#include "errors.h"

namespace trovane {
namespace {

// A field that holds only zero bytes was never written (the record buffer at start, a catalogue
// with no record yet): it shows as empty text. Shown as its bytes, those invisible zeros would
// travel on into whatever is typed beside them, into every record an import makes from the
// form, and into the reports.
std::string_view Shown(std::string_view field) {
  const bool never_written =
      std::all_of(field.begin(), field.end(), [](char byte) { return byte == '\0'; });
  return never_written ? std::string_view() : field;
}

}  // namespace

void RecordToForm(App& app) {
  Toolkit& form = app.toolkit;
  const TrackRecord& record = app.record;
  form.SetText(ControlId::txtFileName, Shown(record.FileName.View()));
  form.SetText(ControlId::txtFileSize, SizeText(record.FileSize));
  form.SetText(ControlId::txtFileDate, Shown(record.FileDate.View()));
  form.SetText(ControlId::txtFileTime, Shown(record.FileTime.View()));
  form.SetText(ControlId::txtTrackTitle, Shown(record.TrackTitle.View()));
  form.SetText(ControlId::txtPatterns, Shown(record.Patterns.View()));
  form.SetText(ControlId::txtInstruments, Shown(record.Instruments.View()));
  form.SetText(ControlId::txtPlayTime, Shown(record.PlayTime.View()));
  form.SetText(ControlId::txtSource, Shown(record.Source.View()));
  form.SetText(ControlId::txtNotes, Shown(record.Notes.View()));
  form.SetText(ControlId::cmbQuality, QualityText(record.Quality));
}

void ShowTableRecord(App& app) {
  Table& table = *app.table;
  if (!table.AtEnd() && !table.AtStart()) {
    TrackRecord record;
    try {
      table.RetrieveRecord(record.Bytes());
      app.record = record;
      RecordToForm(app);
      return;
    } catch (const Error&) {
      // No record to show after all; the error that brought the command here, if any, is the
      // one to report.
    }
  }
  ClearForm(app);
  app.toolkit.SetText(ControlId::txtInstruments, "");
}

}  // namespace trovane
