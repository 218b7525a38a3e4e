#pragma once

#include <string>
#include <vector>

#include "app.h"
#include "import/module_listing.h"

namespace trovane {

// How an import ended: with every listed file handled, or stopped by the user (at a question,
// or with Escape).
enum class ImportEnd { kDone, kStopped };

// Imports what each of `paths` names (paths in the locale's encoding), in order, in one run:
// the module files of a directory (with ListingDepth::kTree, of its whole tree), or one module
// file (a name that is not a module file's is "Bad file name"). Each path is listed just before
// its files are imported. For each file listed, in the listing's order: a record with the
// file's absolute path means it is catalogued already, skipped unread when its size, date and
// time are unchanged, else brought up to date (Source, Notes and Quality kept); else a record
// whose name matches (whole names where that record has a path) brings the duplicate question;
// else a record is added. A record takes the file's name, date, time, size, path and content
// hash; a module's own title, counts and play time, or, for a file the module library cannot
// read, the title from its first bytes and those three fields as the form showed them when the
// run began; Source, Notes and Quality from the form. The status line shows how far the
// listing and the import have got, then what the run did; Escape asks whether to stop. The
// question's and the error box's answers for the rest of the run hold until it ends. A path
// that cannot be listed, a subdirectory of a tree that cannot be read, and a file that cannot
// be catalogued are each reported (the path on the box's second line) and left out; a failure
// of the form's own fields stops the run, and so does a failure of the catalogue, whose error
// then says how many files of the run are surely stored and from which one on they may or may
// not be (a failed flush can leave them in the catalogue after all). What was
// stored stays. A run that lists at least one file ends with the form showing the record the
// table stands on (emptied when none), however it ends; one that lists none leaves the form as
// it was.
ImportEnd ImportPaths(App& app, const std::vector<std::string>& paths, ListingDepth depth);

// Imports the module files of `directory`, its own files only.
ImportEnd ImportDirectory(App& app, std::string directory);

// The Read Directory command: asks for a directory and imports its files.
void ReadDirectory(App& app);

// The Read Directory Tree command: asks for a directory and imports the files of its tree.
void ReadDirectoryTree(App& app);

// The imports of the paths named on the command line, in order, in one run, once the form is
// drawn; a blank path names nothing. An error that stops the run is reported as the menu's
// import reports it. A stop at a question, or a failure of the catalogue, leaves the paths
// after it alone.
void StartUpImport(App& app, const std::vector<std::string>& paths, ListingDepth depth);

}  // namespace trovane
