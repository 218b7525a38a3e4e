#pragma once

#include "catalogue/catalogue_path.h"
#include "command_line.h"

namespace trovane {

// trovane --export: writes the catalogue at `catalogue` to standard output and gives the exit
// status: 0 when every record is written, or when the reader went away (a pipe into `head`
// ends the export quietly, as it ends any filter); 1 after writing what is wrong to standard
// error. A catalogue that is not there is not made: there is nothing to export.
int ExportToStandardOutput(const CommandLine& command, const CatalogueLocation& catalogue);

}  // namespace trovane
