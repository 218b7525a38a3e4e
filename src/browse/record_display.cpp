/*
 * Copies the record buffer into the form's data controls, one control per field. The nine text
 * fields are passed as their stored views, and the two numbers are turned into text by SizeText
 * and QualityText.
 */
#include "browse/record_display.h"

#include "browse/number_text.h"

namespace trovane {

void RecordToForm(App& app) {
  Toolkit& form = app.toolkit;
  const TrackRecord& record = app.record;
  form.SetText(ControlId::txtFileName, record.FileName.View());
  // FileSize and Quality are numbers, not fixed-width text, so each needs a text form before a
  // control can show it.
  form.SetText(ControlId::txtFileSize, SizeText(record.FileSize));
  form.SetText(ControlId::txtFileDate, record.FileDate.View());
  form.SetText(ControlId::txtFileTime, record.FileTime.View());
  form.SetText(ControlId::txtTrackTitle, record.TrackTitle.View());
  form.SetText(ControlId::txtPatterns, record.Patterns.View());
  form.SetText(ControlId::txtInstruments, record.Instruments.View());
  form.SetText(ControlId::txtPlayTime, record.PlayTime.View());
  form.SetText(ControlId::txtSource, record.Source.View());
  form.SetText(ControlId::txtNotes, record.Notes.View());
  form.SetText(ControlId::cmbQuality, QualityText(record.Quality));
}

}  // namespace trovane
