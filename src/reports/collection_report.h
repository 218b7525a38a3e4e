#pragma once

#include "app.h"

namespace trovane {

// The collection report: a line per record with up to three detail lines under it, in the
// current index's order, a record never split across pages.
void CollectionReport(App& app);

}  // namespace trovane
