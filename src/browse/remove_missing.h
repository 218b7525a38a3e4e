#pragma once

#include "app.h"

namespace trovane {

// Data > Remove Missing Records...: looks at the file of every record that has a path (a
// record typed by hand has none and is never touched), says how many are gone and, once the
// user agrees, deletes those records in one transaction. Progress shows on the status line
// while it looks; Escape stops it with nothing removed. A read-only catalogue is refused before
// anything is looked at.
void RemoveMissingRecords(App& app);

}  // namespace trovane
