#include "search/list_window.h"

#include "record_form/record_display.h"
#include "search/catalogue_list.h"

namespace trovane {

void ShowListWindow(App& app) {
  Table& table = *app.table;
  std::int64_t chosen = 0;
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
    CatalogueList list(*view, CatalogueList::kMostCandidates, [&toolkit] {
      toolkit.Refresh();
      return !toolkit.InputWaiting();
    });
    if (!app.toolkit.ShowList(list)) return;
    chosen = list.chosen();
  }
  // Gone meanwhile (another program deleted it): nothing changes.
  if (chosen == 0 || !table.MoveToRowId(chosen)) return;
  const SideFields side = table.RetrieveSideFields();
  app.record_path = side.path.value_or(std::string());
  ShowTableRecord(app);
}

}  // namespace trovane
