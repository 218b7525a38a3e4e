#pragma once

#include "app.h"

namespace trovane {

// Shows the record buffer in the form's eleven data controls, text fields whole with their
// trailing blanks; a text field of zero bytes alone shows as empty text. Changes nothing else.
void RecordToForm(App& app);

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
