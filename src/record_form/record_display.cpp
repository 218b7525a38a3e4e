#include "record_form/record_display.h"

#include <optional>
#include <string>
#include <utility>

#include "catalogue/archive_member.h"
#include "errors.h"
#include "form/form.h"
#include "record_form/field_text.h"
#include "record_form/file_presence.h"
#include "record_form/number_text.h"
#include "record_form/record_entry.h"

namespace trovane {
namespace {

constexpr int TypingLimit(ControlId id) {
  for (const ControlSpec& control : kControls) {
    if (control.id == id) return control.max_length;
  }
  return -1;
}

template <typename Field>
constexpr bool Fits(ControlId id) {
  return TypingLimit(id) == static_cast<int>(Field::kWidth);
}

// The form takes as much as the record keeps, so what it shows is what is stored.
static_assert(Fits<decltype(TrackRecord::FileName)>(ControlId::txtFileName));
static_assert(Fits<decltype(TrackRecord::FileDate)>(ControlId::txtFileDate));
static_assert(Fits<decltype(TrackRecord::FileTime)>(ControlId::txtFileTime));
static_assert(Fits<decltype(TrackRecord::TrackTitle)>(ControlId::txtTrackTitle));
static_assert(Fits<decltype(TrackRecord::Patterns)>(ControlId::txtPatterns));
static_assert(Fits<decltype(TrackRecord::Instruments)>(ControlId::txtInstruments));
static_assert(Fits<decltype(TrackRecord::PlayTime)>(ControlId::txtPlayTime));
static_assert(Fits<decltype(TrackRecord::Source)>(ControlId::txtSource));
static_assert(Fits<decltype(TrackRecord::Notes)>(ControlId::txtNotes));

}  // namespace

FormFollowsRecord::~FormFollowsRecord() {
  if (last_read_ == 0) return;
  try {
    // A finished walk stands past the end, a failed one perhaps on the next record.
    if (app_.table->CurrentRowId() != last_read_) app_.table->MoveToRowId(last_read_);
  } catch (const Error&) {
    // The record on show is then whatever the table stands on.
  }
  try {
    ShowTableRecord(app_);
  } catch (...) {
    // Only memory can run out here, and the command's own error is on its way.
  }
}

void FormFollowsRecord::Show() {
  last_read_ = app_.table->CurrentRowId();
  if (!app_.toolkit.FrameDue()) return;
  TakeRecordPlace(app_, app_.table->RetrieveSideFields());
  RecordToForm(app_);
}

void RecordToForm(App& app, PathLookUp look_up) {
  Toolkit& form = app.toolkit;
  const TrackRecord& record = app.record;
  form.SetText(ControlId::txtFileName, FieldText(record.FileName.View()));
  form.SetText(ControlId::txtFileSize, SizeText(record.FileSize));
  form.SetText(ControlId::txtFileDate, FieldText(record.FileDate.View()));
  form.SetText(ControlId::txtFileTime, FieldText(record.FileTime.View()));
  form.SetText(ControlId::txtTrackTitle, FieldText(record.TrackTitle.View()));
  form.SetText(ControlId::txtPatterns, FieldText(record.Patterns.View()));
  form.SetText(ControlId::txtInstruments, FieldText(record.Instruments.View()));
  form.SetText(ControlId::txtPlayTime, FieldText(record.PlayTime.View()));
  form.SetText(ControlId::txtSource, FieldText(record.Source.View()));
  form.SetText(ControlId::txtNotes, FieldText(record.Notes.View()));
  form.SetText(ControlId::cmbQuality, QualityText(record.Quality));
  if (look_up == PathLookUp::kLookUp && !app.record_path.empty() &&
      FileIsMissing(app.record_path)) {
    form.SetMissingPathRow(app.record_path);
  } else {
    form.SetPathRow(RecordPlaceText(app));
  }
}

void TakeRecordPlace(App& app, const SideFields& side) {
  app.record_path = side.path.value_or(std::string());
  const std::optional<ArchiveMember> member = ArchiveMemberOf(side);
  app.record_archive = member ? member->archive : std::string();
  app.record_member = member ? member->member : std::string();
}

void ForgetRecordPlace(App& app) {
  app.record_path.clear();
  app.record_archive.clear();
  app.record_member.clear();
}

std::string RecordPlaceText(const App& app) {
  if (app.record_path.empty() && !app.record_archive.empty()) {
    return ArchiveMemberText(app.record_archive, app.record_member);
  }
  return app.record_path;
}

void RetrieveRecordAndPath(App& app) {
  TrackRecord record;
  app.table->RetrieveRecord(record.Bytes());
  const SideFields side = app.table->RetrieveSideFields();
  app.record = record;
  TakeRecordPlace(app, side);
}

void ShowTableRecord(App& app) {
  Table& table = *app.table;
  if (!table.AtEnd() && !table.AtStart()) {
    try {
      RetrieveRecordAndPath(app);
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
