/*
 * Moves a record between the form's controls and the record buffer. ReadForm builds a whole
 * TrackRecord first, so FormToRecord assigns app.record only after every field, numbers included,
 * has been read. ClearForm empties the controls and drops the record's place together.
 */
#include "record_form/record_entry.h"

#include "record_form/number_reading.h"
#include "record_form/record_display.h"

namespace trovane {

TrackRecord ReadForm(const Toolkit& form) {
  TrackRecord record;
  record.FileName.Set(form.GetText(ControlId::txtFileName));
  // ReadSize and ReadQuality may throw; the local record is then discarded and nothing is stored.
  record.FileSize = ReadSize(form.GetText(ControlId::txtFileSize));
  record.FileDate.Set(form.GetText(ControlId::txtFileDate));
  record.FileTime.Set(form.GetText(ControlId::txtFileTime));
  record.TrackTitle.Set(form.GetText(ControlId::txtTrackTitle));
  record.Patterns.Set(form.GetText(ControlId::txtPatterns));
  record.Instruments.Set(form.GetText(ControlId::txtInstruments));
  record.PlayTime.Set(form.GetText(ControlId::txtPlayTime));
  record.Source.Set(form.GetText(ControlId::txtSource));
  record.Notes.Set(form.GetText(ControlId::txtNotes));
  record.Quality = ReadQuality(form.GetText(ControlId::cmbQuality));
  return record;
}

void FormToRecord(App& app) {
  app.record = ReadForm(app.toolkit);
}

void ClearForm(App& app) {
  // txtInstruments is left out of this list, so its text stays.
  for (const ControlId control :
       {ControlId::txtFileName, ControlId::txtFileSize, ControlId::txtFileDate,
        ControlId::txtFileTime, ControlId::txtTrackTitle, ControlId::txtPatterns,
        ControlId::txtPlayTime, ControlId::txtSource, ControlId::txtNotes, ControlId::cmbQuality}) {
    app.toolkit.SetText(control, "");
  }
  ForgetRecordPlace(app);
  app.toolkit.SetPathRow({});
}

}  // namespace trovane
