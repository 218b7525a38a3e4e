#include "search/list_window.h"

#include <string>

#include "cp437.h"
#include "errors.h"
#include "record_form/number_reading.h"
#include "record_form/record_display.h"
#include "search/catalogue_list.h"

namespace trovane {
namespace {

std::string Grouped(std::int64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

std::string Records(std::int64_t n) {
  return Grouped(n) + (n == 1 ? " record" : " records");
}

// What a change of the marked records left alone, for the end of its result line.
std::string LeftAlone(const BatchOutcome& outcome) {
  if (outcome.changed_meanwhile == 0) return "";
  return "; " + Records(outcome.changed_meanwhile) +
         " changed by another program meanwhile, left alone";
}

// The catalogue's list with what the list window does to the marked records: each change is
// asked about first, done in one transaction and reported on the status line.
class CollectionList : public CatalogueList {
 public:
  CollectionList(App& app, Table& view, std::function<bool()> keep_walking)
      : CatalogueList(view, kMostCandidates, std::move(keep_walking)), app_(app) {}

  void Act(ListAction action) override {
    try {
      // A catalogue that may not be changed says so before anything is asked.
      if (const std::optional<Error>& why = table().WhyReadOnly()) throw *why;
      if (action == ListAction::kDelete) {
        Delete();
      } else {
        Set(action);
      }
    } catch (const Error& error) {
      app_.toolkit.MessageBox(ErrorMessage(error), BoxStyle::kOk, "Error");
    }
  }

  // Whether the catalogue was changed while the list was open.
  bool changed() const { return changed_; }

 private:
  void Set(ListAction action) {
    const std::string field = action == ListAction::kSetSource  ? "Source"
                              : action == ListAction::kSetNotes ? "Notes"
                                                                : "Quality";
    const std::int64_t count = MarkedCount();
    const std::string typed = app_.toolkit.InputBox(
        field + " of " + Records(count) + ":", "Set " + field, "");
    if (typed.empty()) return;
    // What will be stored: the form's rules for the field (its width, its number).
    TrackRecord probe{};
    std::string shown;
    std::int16_t quality = 0;
    if (action == ListAction::kSetQuality) {
      quality = ReadQuality(typed);
      shown = std::to_string(quality);
    } else {
      const std::string stored = LocaleToCp437(typed);
      if (action == ListAction::kSetSource) {
        probe.Source.Set(stored);
        shown = Cp437ToLocale(stored.substr(0, probe.Source.kWidth));
      } else {
        probe.Notes.Set(stored);
        shown = Cp437ToLocale(stored.substr(0, probe.Notes.kWidth));
      }
    }
    const std::string what = "Set " + field + " of " + Records(count) + " to '" + shown + "'";
    if (app_.toolkit.MessageBox(what + "?", BoxStyle::kYesNo, "Set " + field) != Answer::kYes) {
      return;
    }
    const BatchOutcome outcome = ChangeMarked([&](TrackRecord& record) {
      if (action == ListAction::kSetSource) record.Source = probe.Source;
      if (action == ListAction::kSetNotes) record.Notes = probe.Notes;
      if (action == ListAction::kSetQuality) record.Quality = quality;
    });
    changed_ = changed_ || outcome.done > 0;
    app_.toolkit.ShowResult("Set " + field + " of " + Records(outcome.done) + " to '" + shown +
                            "'" + LeftAlone(outcome));
  }

  void Delete() {
    const std::int64_t count = MarkedCount();
    if (app_.toolkit.MessageBox("Delete the " + Records(count) + " marked from the catalogue?",
                                BoxStyle::kYesNo, "Delete") != Answer::kYes) {
      return;
    }
    const BatchOutcome outcome = DeleteMarked();
    changed_ = changed_ || outcome.done > 0;
    app_.toolkit.ShowResult("Deleted " + Records(outcome.done) + LeftAlone(outcome));
  }

  App& app_;
  bool changed_ = false;
};

// The form's record after the list changed the catalogue: shown again as it now is, or, when
// it was deleted, the record after it (before it at the end).
void ShowAfterChanges(App& app) {
  Table& table = *app.table;
  // A read the form's table still holds open sees the catalogue as it was before the changes.
  table.Idle();
  const std::int64_t current = table.CurrentRowId();
  if (current == 0 || !table.MoveToRowId(current)) {
    table.MoveNext();

    if (table.AtEnd()) table.MoveLast();
  }
  if (table.CurrentRowId() != 0) {
    app.record_path = table.RetrieveSideFields().path.value_or(std::string());
  } else {
    app.record_path.clear();
  }
  ShowTableRecord(app);
}

}  // namespace

void ShowListWindow(App& app) {
  Table& table = *app.table;
  std::int64_t chosen = 0;
  bool changed = false;
  {
    // A view of its own, standing where the form's table stands, so that the form's table
    // keeps its place, walk and group untouched until a line is chosen.
    const std::unique_ptr<Table> view = table.OpenView();
    view->SetIndex(table.CurrentIndexName());
    if (const std::int64_t current = table.CurrentRowId(); current != 0) {
      view->MoveToRowId(current);
    } else if (table.AtEnd() && !table.AtStart()) {
      view->MoveLast();
    }
    // A filter that few records hold may walk the whole catalogue; meanwhile the terminal is
    // answered, and typing on overtakes the walk.
    Toolkit& toolkit = app.toolkit;
    CollectionList list(app, *view, [&toolkit] {
      toolkit.Refresh();
      return !toolkit.InputWaiting();
    });
    const bool was_chosen = app.toolkit.ShowList(list);
    changed = list.changed();
    if (was_chosen) chosen = list.chosen();
  }
  // Gone meanwhile (another program deleted it): nothing changes.
  if (chosen != 0 && table.MoveToRowId(chosen)) {
    const SideFields side = table.RetrieveSideFields();
    app.record_path = side.path.value_or(std::string());
    ShowTableRecord(app);
    return;
  }
  if (changed) ShowAfterChanges(app);
}

}  // namespace trovane
