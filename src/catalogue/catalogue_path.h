#pragma once

#include <string>

namespace trovane {

// Where the catalogue lives, and what put it there.
struct CatalogueLocation {
  enum class Source {
    kEnvironment,       // TROVANE_DB names it
    kBesideProgram,     // TROVANE.DBZ beside the executable: a portable install, or no home
    kDataHome,          // $XDG_DATA_HOME/trovane, or ~/.local/share/trovane
    kCurrentDirectory,  // nothing else could be found out
  };
  std::string path;
  Source source;
};

// What the rule reads from the process: environment values (null when unset) and the
// directory of the program's executable (empty when it cannot be read).
struct LocationInputs {
  const char* trovane_db = nullptr;
  const char* xdg_data_home = nullptr;
  const char* home = nullptr;
  std::string program_directory;
};

// The catalogue is the file TROVANE_DB names, when set and not empty; else TROVANE.DBZ beside
// the executable when that file already exists (a portable install); else
// $XDG_DATA_HOME/trovane/TROVANE.DBZ, XDG_DATA_HOME defaulting to ~/.local/share; with neither
// XDG_DATA_HOME nor HOME set, TROVANE.DBZ beside the executable. A relative XDG_DATA_HOME or
// HOME counts as unset, as for every program that keeps its data there. So an installed
// program works for every user, and a build tree holds no one's data. Looks at the file
// system only to see whether a file is there.
CatalogueLocation LocateCatalogue(const LocationInputs& inputs);

// The same for this process: its environment and /proc/self/exe.
CatalogueLocation LocateCatalogue();

// Makes the directories that are to hold a catalogue in the data home when they are missing,
// each readable by its owner only (mode 0700), as user data directories are made; leaves any
// other location alone. Error(ErrorKind::kCatalogue, ..., directory) when one cannot be made.
void MakeCatalogueDirectory(const CatalogueLocation& location);

}  // namespace trovane
