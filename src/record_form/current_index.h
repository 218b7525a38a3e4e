#pragma once

#include "app.h"
#include "catalogue/catalogue_indexes.h"

namespace trovane {

// The two ways a command makes an index current; they differ only in when lblIndex is written.
//
// The caption on change: makes `index` current when it is not already, and then (only then)
// shows its caption. True when the index changed. The search and the import use it: the caption
// already shows an index that stays current.
bool UseIndexCaptionOnChange(App& app, CatalogueIndex index);

// The caption always: makes `index` current when it is not already, and shows its caption
// either way. The Index menu uses it, so choosing an entry always shows what is current.
void UseIndexCaptionAlways(App& app, CatalogueIndex index);

}  // namespace trovane
