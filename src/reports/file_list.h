#pragma once

#include "app.h"

namespace trovane {

// The file list: one line per record in the current index's order, paged with form feeds on a
// printer or a serial device.
void FileListReport(App& app);

}  // namespace trovane
