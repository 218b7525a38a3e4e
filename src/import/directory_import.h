#pragma once

#include <string>
#include <vector>

#include "app.h"

namespace trovane {

// How an import ended: with every listed file handled, or stopped by the user at a question.
enum class ImportEnd { kDone, kStopped };

// Adds a record for every module file of `directory` (a path in the locale's encoding), asking
// before it adds a name already catalogued. Each record takes the file's name, title, date,
// time and size, and the six other fields from what the form shows. A file that cannot be
// catalogued is reported (its path on the box's second line) and skipped; a failure of the
// form's own fields stops the import, and so does a failure of the catalogue, whose error then
// says how many files of the import are stored and which is the first that is not. What was
// stored stays. An import that lists at least one file ends with the form showing the record
// the table stands on (emptied when none), however it ends; one that lists none, or cannot list
// its directory, leaves the form as it was.
ImportEnd ImportDirectory(App& app, std::string directory);

// Imports what `path` names: a directory's module files, or one module file (taken through the
// same steps as a directory's file; a name that is not a module file's is "Bad file name").
ImportEnd ImportPath(App& app, const std::string& path);

// The Read Directory command: asks for a directory and imports it.
void ReadDirectory(App& app);

// The imports of the paths named on the command line, in order, once the form is drawn; a
// blank path names nothing. Their errors are reported as the menu's import reports them. A stop
// at a question, or a failure of the catalogue, leaves the paths after it alone.
void StartUpImport(App& app, const std::vector<std::string>& paths);

}  // namespace trovane
