#pragma once

#include "app.h"

namespace trovane {

// Shows the record buffer in the form's eleven data controls, text fields whole with their
// trailing blanks; a text field of zero bytes alone shows as empty text. Changes nothing else.
void RecordToForm(App& app);
// For a command that shows each record it walks past (a report): Show puts the record buffer on
// the form only when the next refresh draws the screen (Toolkit::FrameDue), since no one sees
// the others, and however the command ends, the form then holds the record last read, as if
// each had been shown; so Update never meets the facts of another record on the form.
class FormFollowsRecord {
 public:
  explicit FormFollowsRecord(App& app) : app_(app) {}
  ~FormFollowsRecord();
  FormFollowsRecord(const FormFollowsRecord&) = delete;
  FormFollowsRecord& operator=(const FormFollowsRecord&) = delete;

  void Show();

 private:
  App& app_;
  bool behind_ = false;  // the record buffer is not on the form
};

// Reads the table's current record into the record buffer and its path into app.record_path
// (empty for a record typed by hand), for the form and the row below it. Throws as
// RetrieveRecord does, changing nothing then.
void RetrieveRecordAndPath(App& app);

// Shows the record the table stands on, read into the record buffer; with none (at an end, an
// empty table, a record that a failed write took back) every data control is emptied. For a
// command that leaves the form holding a mixture, so that Update cannot write one record's
// facts into another.
void ShowTableRecord(App& app);

}  // namespace trovane
