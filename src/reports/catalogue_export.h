#pragma once

#include <functional>
#include <string_view>

#include "catalogue/table.h"
#include "reports/export_format.h"

namespace trovane {

// Writes every record of `table` in the order of the index named `index` (none: the order the
// rows were added), as `format` lays them out, handing the
// text to `write` in pieces of about 64 KiB; `tick` runs after each record, so a long export
// keeps the terminal answered. The table is left at its end, in `index`'s order.
void ExportCatalogue(Table& table, ExportFormat format, std::string_view index,
                     const std::function<void(std::string_view)>& write,
                     const std::function<void()>& tick);

}  // namespace trovane
