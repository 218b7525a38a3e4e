/*
 * Switches the table's current index and the caption naming it together, only when they differ.
 */
#include "browse/current_index.h"

namespace trovane {

bool UseIndex(App& app, std::string_view index, std::string_view caption) {
  if (app.table->CurrentIndexName() == index) return false;
  app.table->SetIndex(index);
  app.toolkit.SetCaption(ControlId::lblIndex, caption);
  return true;
}

}  // namespace trovane
