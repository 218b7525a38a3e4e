#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/table.h"
#include "catalogue/track_record.h"
#include "form/toolkit.h"

namespace trovane {

// The state every command works on: it outlives every command and is shared by all of them.
// The form's controls live in the toolkit; the form, the record buffer and the table's current
// record may show three different things (after Add, after Clear, after a failed search).
struct App {
  App(Toolkit& toolkit_in, std::vector<std::string> start_paths_in, std::string catalogue_path_in)
      : toolkit(toolkit_in),
        start_paths(std::move(start_paths_in)),
        catalogue_path(std::move(catalogue_path_in)) {}

  Toolkit& toolkit;
  std::vector<std::string> start_paths;  // what the command line names for import, in order
  bool start_trees = false;              // -r: its directories are imported with their trees
  std::string catalogue_path;            // where start-up opens or creates the catalogue
  std::unique_ptr<Table> table;          // channel 1: the catalogue table, open from start-up on
  TrackRecord record{};  // the record buffer: every table read and write passes here
  // The full path of the record on show, as the file system's bytes, for the row below the
  // form; empty for a typed record.
  std::string record_path;
  // For a record of a module inside an archive (which has no path of its own): the archive's
  // path and the member's path inside it; both empty otherwise. record_display.h says how
  // the row below the form names them.
  std::string record_archive;
  std::string record_member;
  // How long a report destination may take nothing, or a print spooler take to finish, before
  // the report gives up with "Device timeout".
  std::chrono::milliseconds device_timeout{30'000};
};

}  // namespace trovane
