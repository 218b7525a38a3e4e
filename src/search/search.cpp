/*
 * Prompts for a key, makes the matching index current and seeks the first key not before it; that
 * record is retrieved, or the text is reported when the seek ends past the last key, and the form
 * is redrawn either way.
 */
#include "search/search.h"

#include <string>
#include <string_view>

#include "record_form/current_index.h"
#include "record_form/record_display.h"

namespace trovane {
namespace {

struct SearchKind {
  std::string_view prompt;
  CatalogueIndex index;
};

void Search(App& app, const SearchKind& kind) {
  const std::string text = app.toolkit.InputBox(kind.prompt, "Search", "");
  // Nothing typed leaves the current index as it was.
  if (text.empty()) return;
  UseIndexCaptionOnChange(app, kind.index);
  app.table->SeekKey(text);
  if (!app.table->AtEnd()) {
    RetrieveRecordAndPath(app);
  } else {
    app.toolkit.MessageBox(text + " could not be found", BoxStyle::kOk, "Error");
  }
  RecordToForm(app);
}

}  // namespace

void SearchFileName(App& app) {
  Search(app, {"Search for what file name?", CatalogueIndex::kFileName});
}

void SearchTrackTitle(App& app) {
  Search(app, {"Search for what track title?", CatalogueIndex::kTrackTitle});
}

}  // namespace trovane
