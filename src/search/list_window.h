#pragma once

#include "app.h"

namespace trovane {

// The list window (F2): every record in the current index's order, opened at the current
// record, narrowed as the user types a filter. A line chosen becomes the current record and
// shows on the form with its path; closed with nothing chosen, nothing changes.
void ShowListWindow(App& app);

}  // namespace trovane
