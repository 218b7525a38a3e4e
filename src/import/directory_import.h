#pragma once

#include <string>
#include <string_view>

#include "app.h"

namespace trovane {

// Adds a record for every module file of `directory` (a path in the locale's encoding), asking
// before it adds a name already catalogued. Each record takes the file's name, title, date,
// time and size, and the six other fields from what the form shows. A file that cannot be
// catalogued is reported and skipped; a failure of the catalogue or of the form's own fields
// stops the import with what was added kept.
void ImportDirectory(App& app, std::string directory);

// The Read Directory command: asks for a directory and imports it.
void ReadDirectory(App& app);

// The import of the directory named on the command line, once the form is drawn. Its errors
// are reported as the menu's import reports them.
void StartUpImport(App& app, const std::string& directory);

}  // namespace trovane
