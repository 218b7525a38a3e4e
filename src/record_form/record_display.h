#pragma once

#include <cstdint>

#include "app.h"

namespace trovane {

// Whether RecordToForm looks at the record's file: kLookUp marks a file that is gone on the
// path row (one stat); kJustRead is for a command that has just read the file (an import), so
// that it is not looked at again for every file.
enum class PathLookUp { kLookUp, kJustRead };

// Shows the record buffer in the form's eleven data controls, text fields whole with their
// trailing blanks; a text field of zero bytes alone shows as empty text. Row 23 shows
// app.record_path, marked as missing when its file is gone. Changes nothing else.
void RecordToForm(App& app, PathLookUp look_up = PathLookUp::kLookUp);
// For a command that shows each record it walks past (a report): Show puts the record buffer,
// just read from the table's current record, on the form only when the next refresh draws the
// screen (Toolkit::FrameDue), since no one sees the others. However the command ends, the table
// then stands on the record last read and the form and the path row show it, as if each had
// been shown; so Update, Delete and Play act on the record on show. A walk that read nothing
// leaves the form alone.
class FormFollowsRecord {
 public:
  explicit FormFollowsRecord(App& app) : app_(app) {}
  ~FormFollowsRecord();
  FormFollowsRecord(const FormFollowsRecord&) = delete;
  FormFollowsRecord& operator=(const FormFollowsRecord&) = delete;

  void Show();

 private:
  App& app_;
  std::int64_t last_read_ = 0;  // the row id of the record last read; 0 before the first
};

// Where the record on show is, from its side fields: its path, or the archive and member it
// was read from; all empty for a typed record.
void TakeRecordPlace(App& app, const SideFields& side);
// The record on show has no file behind it (typed, cleared, deleted).
void ForgetRecordPlace(App& app);
// What row 23 and the details box show for the record on show: its path, or
// "/music/pack.zip: dir/song.mod" for a member of an archive; empty for a typed record.
std::string RecordPlaceText(const App& app);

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
