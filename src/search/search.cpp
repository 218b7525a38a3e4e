#include "search/search.h"

#include <string>
#include <string_view>

#include "browse/current_index.h"
#include "browse/record_display.h"

namespace trovane {
namespace {

struct SearchKind {
  std::string_view prompt;
  std::string_view index;
  std::string_view caption;
};

void Search(App& app, const SearchKind& kind) {
  const std::string text = app.toolkit.InputBox(kind.prompt, "Search", "");
  if (text.empty()) return;
  UseIndex(app, kind.index, kind.caption);
  app.table->SeekKey(text);
  if (!app.table->AtEnd()) {
    app.table->RetrieveRecord(app.record.Bytes());
  } else {
    app.toolkit.MessageBox(text + " could not be found", kStyleOk, "Error");
  }
  RecordToForm(app);
}

}  // namespace

void SearchFileName(App& app) {
  Search(app, {"Search for what file name?", "FileName", "File Name"});
}

void SearchTrackTitle(App& app) {
  Search(app, {"Search for what track title?", "TrackTitle", "Track Title"});
}

}  // namespace trovane
