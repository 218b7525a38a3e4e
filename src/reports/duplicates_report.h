#pragma once

#include "app.h"

namespace trovane {

// Reports > Duplicates...: every group of two or more records whose files have the same
// content, largest groups first; for each group the first 16 hexadecimal digits of the
// content hash, then each record's path (its name when it has none), size and title. Paged
// with form feeds on a printer or a serial device, as the other reports are.
void DuplicatesReport(App& app);

}  // namespace trovane
