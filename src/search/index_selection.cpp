#include "search/index_selection.h"

#include <string_view>

namespace trovane {
namespace {

void SelectIndex(App& app, std::string_view index, std::string_view caption) {
  if (app.table->CurrentIndexName() != index) app.table->SetIndex(index);
  app.toolkit.SetCaption(ControlId::lblIndex, caption);
}

}  // namespace

void SelectFileNameIndex(App& app) {
  SelectIndex(app, "FileName", "File Name");
}
void SelectFileSizeIndex(App& app) {
  SelectIndex(app, "FileSize", "File Size");
}
void SelectQualityIndex(App& app) {
  SelectIndex(app, "Quality", "Quality");
}
void SelectSourceIndex(App& app) {
  SelectIndex(app, "Source", "Source");
}
void SelectTrackTitleIndex(App& app) {
  SelectIndex(app, "TrackTitle", "Track Title");
}

}  // namespace trovane
