#pragma once

#include "app.h"

namespace trovane {

// Reports > Export...: the whole catalogue as CSV (as trovane --export csv writes it), in the
// current index's order, to a destination the user names, as the reports ask for theirs.
void ExportReport(App& app);

}  // namespace trovane
