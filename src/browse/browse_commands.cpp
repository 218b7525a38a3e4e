#include "browse/browse_commands.h"

#include <string>

#include "blank_text.h"
#include "cp437.h"
#include "record_form/field_text.h"
#include "record_form/number_text.h"
#include "record_form/record_display.h"
#include "record_form/record_entry.h"

namespace trovane {
namespace {

// "Added SONG.MOD" on the status line: what a command did to which record, until the next key.
void SayDone(App& app, std::string_view done, const TrackRecord& record) {
  const std::string name(TrimTrailingBlanks(FieldText(record.FileName.View())));
  app.toolkit.ShowResult(std::string(done) + " " + Cp437ToLocale(name));
}

// Shows the record the table stands on; with none (an end, an empty table) the record buffer
// is shown as it is, so the form falls back to the last record shown.
void ShowPosition(App& app, bool off_the_table) {
  if (!off_the_table) RetrieveRecordAndPath(app);
  RecordToForm(app);
}

}  // namespace

void Top(App& app) {
  app.table->MoveFirst();
  ShowPosition(app, app.table->AtEnd());
}

void Bottom(App& app) {
  app.table->MoveLast();
  ShowPosition(app, app.table->AtEnd());
}

void Next(App& app) {
  if (app.table->AtEnd()) return;
  app.table->MoveNext();
  ShowPosition(app, app.table->AtEnd());
}

void Previous(App& app) {
  if (app.table->AtStart()) return;
  app.table->MovePrevious();
  ShowPosition(app, app.table->AtStart());
}

// Add and Update take the form into the record buffer only once the table has accepted it, so
// a refused write leaves the program as it was and the form as typed, ready to be mended.
void Add(App& app) {
  const TrackRecord record = ReadForm(app.toolkit);
  app.table->InsertRecord(record.Bytes());
  app.record = record;
  // A typed record has no file behind it.
  ForgetRecordPlace(app);
  app.toolkit.SetPathRow({});
  SayDone(app, "Added", record);
}

void Update(App& app) {
  const TrackRecord record = ReadForm(app.toolkit);
  app.table->UpdateRecord(record.Bytes());
  app.record = record;
  SayDone(app, "Updated", record);
}

void Delete(App& app) {
  if (app.toolkit.MessageBox("Delete This Record?", BoxStyle::kYesNo, "Delete") == Answer::kYes) {
    // Named from the record buffer, which holds the current record as last read or written:
    // the form may show something else by now.
    const TrackRecord deleted = app.record;
    app.table->DeleteRecord();
    // No record is current: the form keeps the deleted record's fields, but no path is shown
    // for a file the catalogue no longer holds.
    ForgetRecordPlace(app);
    app.toolkit.SetPathRow({});
    SayDone(app, "Deleted", deleted);
  }
}

void Records(App& app) {
  const std::string message = SizeText(app.table->RecordCount()) + " Records Total";
  app.toolkit.MessageBox(message, BoxStyle::kOk, "Database Size");
}

void Clear(App& app) {
  ClearForm(app);
}

void Quit(App& app) {
  if (app.toolkit.MessageBox("         Quit?", BoxStyle::kYesNo, "QUIT") == Answer::kYes) {
    app.toolkit.EndProgram();
  }
}

}  // namespace trovane
