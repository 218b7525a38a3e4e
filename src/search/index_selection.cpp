/*
 * Runs the Index menu commands: each looks up its menu control in kIndexMenu and hands the
 * matching catalogue index to UseIndexCaptionAlways. A compile-time check makes every entry's menu
 * caption equal its index's caption.
 */
#include "search/index_selection.h"

#include <algorithm>

#include "record_form/current_index.h"

namespace trovane {
namespace {

// A menu entry reads as the caption of the index it makes current.
static_assert(std::all_of(kIndexMenu.begin(), kIndexMenu.end(), [](const IndexMenuEntry& e) {
  const auto menu = std::find_if(kMenus.begin(), kMenus.end(),
                                 [&](const MenuSpec& m) { return m.id == e.entry; });
  // An entry with no menu spec, or a differing caption, fails the static_assert and stops the
  // build.
  return menu != kMenus.end() && menu->caption == IndexInfo(e.index).caption;
}));

void SelectIndexOfEntry(App& app, ControlId entry) {
  // Every caller below passes a control listed in kIndexMenu, so this lookup finds its entry.
  const auto found = std::find_if(kIndexMenu.begin(), kIndexMenu.end(),
                                  [&](const IndexMenuEntry& e) { return e.entry == entry; });
  UseIndexCaptionAlways(app, found->index);
}

}  // namespace

void SelectFileNameIndex(App& app) {
  SelectIndexOfEntry(app, ControlId::mnuIndexFileName);
}
void SelectFileSizeIndex(App& app) {
  SelectIndexOfEntry(app, ControlId::mnuIndexFileSize);
}
void SelectQualityIndex(App& app) {
  SelectIndexOfEntry(app, ControlId::mnuIndexQuality);
}
void SelectSourceIndex(App& app) {
  SelectIndexOfEntry(app, ControlId::mnuIndexSource);
}
void SelectTrackTitleIndex(App& app) {
  SelectIndexOfEntry(app, ControlId::mnuIndexTrackTitle);
}

}  // namespace trovane
