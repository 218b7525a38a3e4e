/*
 * Both functions look the index up with IndexInfo and switch the table only when its current index
 * name differs. They differ in whether the caption is set when no switch happens.
 */
#include "record_form/current_index.h"

namespace trovane {

bool UseIndexCaptionOnChange(App& app, CatalogueIndex index) {
  const CatalogueIndexInfo& info = IndexInfo(index);
  // The engine's names are compared exactly.
  if (app.table->CurrentIndexName() == info.name) return false;
  app.table->SetIndex(info.name);
  app.toolkit.SetCaption(ControlId::lblIndex, info.caption);
  return true;
}

void UseIndexCaptionAlways(App& app, CatalogueIndex index) {
  const CatalogueIndexInfo& info = IndexInfo(index);
  if (app.table->CurrentIndexName() != info.name) app.table->SetIndex(info.name);
  app.toolkit.SetCaption(ControlId::lblIndex, info.caption);
}

}  // namespace trovane
