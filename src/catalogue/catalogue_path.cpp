/*
 * Picks the catalogue's path by a fixed order of rules over environment values and the
 * executable's directory, and makes the data-home directories for it. The rule sits in
 * LocateCatalogue(inputs) so it can be run on chosen inputs; the overload without arguments only
 * gathers this process's values and passes them on. A caller locates first, then calls
 * MakeCatalogueDirectory with the result, then opens the file.
 */
#include "catalogue/catalogue_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "catalogue/catalogue.h"
#include "errors.h"

namespace trovane {
namespace {

// A value the rule can use: set, not empty and absolute.
bool Usable(const char* value) {
  // An empty value fails here too, since its first character is the terminator rather than '/'.
  return value != nullptr && value[0] == '/';
}

std::string Beside(const std::string& directory) {
  if (directory.empty()) return std::string(kCatalogueFileName);
  return (std::filesystem::path(directory) / kCatalogueFileName).string();
}

}  // namespace

CatalogueLocation LocateCatalogue(const LocationInputs& inputs) {
  using Source = CatalogueLocation::Source;
  if (inputs.trovane_db != nullptr && inputs.trovane_db[0] != '\0') {
    return {inputs.trovane_db, Source::kEnvironment};
  }
  if (!inputs.program_directory.empty()) {
    const std::string beside = Beside(inputs.program_directory);
    std::error_code error;
    // symlink_status rather than status, so a dangling symbolic link named TROVANE.DBZ still
    // counts as there; on error the call gives a status that does not exist and the rule moves on.
    if (std::filesystem::exists(std::filesystem::symlink_status(beside, error))) {
      return {beside, Source::kBesideProgram};
    }
  }
  std::filesystem::path data_home;
  if (Usable(inputs.xdg_data_home)) {
    data_home = inputs.xdg_data_home;
  } else if (Usable(inputs.home)) {
    data_home = std::filesystem::path(inputs.home) / ".local" / "share";
  }
  if (!data_home.empty()) {
    return {(data_home / "trovane" / kCatalogueFileName).string(), Source::kDataHome};
  }
  if (inputs.program_directory.empty()) {
    return {std::string(kCatalogueFileName), Source::kCurrentDirectory};
  }
  // Reached only when neither XDG_DATA_HOME nor HOME is usable but the executable's directory is
  // known; the file need not exist yet.
  return {Beside(inputs.program_directory), Source::kBesideProgram};
}

CatalogueLocation LocateCatalogue() {
  LocationInputs inputs;
  inputs.trovane_db = std::getenv("TROVANE_DB");
  inputs.xdg_data_home = std::getenv("XDG_DATA_HOME");
  inputs.home = std::getenv("HOME");
  std::error_code error;
  // On failure program_directory stays empty, which skips both rules that place the catalogue
  // beside the program.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) inputs.program_directory = exe.parent_path().string();
  return LocateCatalogue(inputs);
}

void MakeCatalogueDirectory(const CatalogueLocation& location) {
  if (location.source != CatalogueLocation::Source::kDataHome) return;
  // Each missing directory on the way is made, the data home itself included: a new account
  // may have no ~/.local yet.
  std::filesystem::path made;
  // A data-home path is always absolute (Usable demands it), so the walk starts with "/", then
  // /home, /home/u and so on, one component at a time.
  for (const auto& part : std::filesystem::path(location.path).parent_path()) {
    made /= part;
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      ThrowOsError(ErrorKind::kCatalogue, errno, made.string());
    }
  }
}

}  // namespace trovane
