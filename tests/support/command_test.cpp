/*
 * Drives the application's form in tests. Start runs the form and sends each control event to
 * Dispatch with the app. Type fills the form's text controls from a record. Rows reopens the
 * catalogue at `path` and lists its rows in the order of the app's current index, so a test can
 * check what was saved.
 */
#include "support/command_test.h"

#include "commands.h"
#include "record_form/number_text.h"
#include "catalogue/catalogue.h"

namespace trovane {
namespace {

// Removes only trailing spaces, which pad fixed-width fields; "AB  " becomes "AB" and a field of
// all spaces becomes "".
std::string Trimmed(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace

void CommandTest::Start() {
  toolkit.RunForm([this](ControlId control, Event event) { Dispatch(app, control, event); });
}

void CommandTest::Type(const TrackRecord& record) {
  toolkit.SetText(ControlId::txtFileName, Trimmed(record.FileName.View()));
  toolkit.SetText(ControlId::txtFileSize, SizeText(record.FileSize));
  toolkit.SetText(ControlId::txtFileDate, Trimmed(record.FileDate.View()));
  toolkit.SetText(ControlId::txtFileTime, Trimmed(record.FileTime.View()));
  toolkit.SetText(ControlId::txtTrackTitle, Trimmed(record.TrackTitle.View()));
  toolkit.SetText(ControlId::txtPatterns, Trimmed(record.Patterns.View()));
  toolkit.SetText(ControlId::txtInstruments, Trimmed(record.Instruments.View()));
  toolkit.SetText(ControlId::txtPlayTime, Trimmed(record.PlayTime.View()));
  toolkit.SetText(ControlId::txtSource, Trimmed(record.Source.View()));
  toolkit.SetText(ControlId::txtNotes, Trimmed(record.Notes.View()));
  toolkit.SetText(ControlId::cmbQuality, QualityText(record.Quality));
}

std::string CommandTest::ShownName() const {
  return Trimmed(Text(ControlId::txtFileName));
}

std::string CommandTest::Rows() const {
  const auto table = OpenCatalogue(path);
  // Falls back to the FileName index when the app has no open table or its table reports an empty
  // index name.
  const std::string index = app.table ? app.table->CurrentIndexName() : "FileName";
  table->SetIndex(index.empty() ? "FileName" : index);
  std::string rows;
  // Rows are joined with single spaces, each as name or name/title, with "(blank)" for an empty
  // name; for example "a.mod/Intro (blank)".
  for (table->MoveFirst(); !table->AtEnd(); table->MoveNext()) {
    TrackRecord record;
    table->RetrieveRecord(record.Bytes());
    if (!rows.empty()) rows += ' ';
    const std::string name = Trimmed(record.FileName.View());
    rows += name.empty() ? "(blank)" : name;
    const std::string title = Trimmed(record.TrackTitle.View());
    if (!title.empty()) rows += "/" + title;
  }
  return rows;
}

}  // namespace trovane
