#pragma once

#include "app.h"

namespace trovane {

// The list window (F2): every record in the current index's order, opened at the current
// record, narrowed as the user types a filter, sorted by any column that has an order. A line
// chosen becomes the current record and shows on the form with its path; closed with nothing
// chosen, the form stays on its record (shown anew when marked records were changed, or the
// next one when it was deleted). Marked records get one Source, Notes or Quality, or are
// deleted, after a question, in one transaction each, reported on the status line.
void ShowListWindow(App& app);

}  // namespace trovane
