#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"

namespace trovane {

// Which names are module files' names: an extension, in any letter case, of a format the
// module library reads ("song.XM", "tune.mptm", "old.mod"), or a name that starts with "mod."
// in any case, the Amiga habit ("MOD.intro"). Whether a name is hidden is not its business.
class ModuleNameRule {
 public:
  // Asks the module library for its extensions, once for every rule made.
  ModuleNameRule();
  // Takes `extensions` (without their dot) instead; "mod" is always one of them.
  explicit ModuleNameRule(std::vector<std::string> extensions);

  bool Matches(std::string_view name) const;

 private:
  std::vector<std::string> extensions_;  // lower case, sorted
};

// Whether `name` is a MOD file's by its name alone: a ".mod" extension or a "mod." start, in
// any letter case. Such a file keeps the rules of plain files even when no format knows it, as
// the oldest MOD files have no mark of their format at all.
bool IsModFileName(std::string_view name);

// How deep a directory is listed: its own files, or those of every subdirectory too.
enum class ListingDepth { kDirectory, kTree };

// Told, now and then while a listing runs (after about every hundred files, and at least every
// tenth of a second while directories are walked), how many files the listing holds so far;
// answers false to stop the listing there.
using ListingProgress = std::function<bool(std::size_t files_listed)>;

// What one or more listings found, in the order the import takes it.
struct ModuleListing {
  // The path of every module file: the directory as it was given, '/', and the path below it,
  // bytes as the file system gave them (the locale's encoding; not necessarily valid UTF-8).
  std::vector<std::string> paths;
  // The path of every archive (archive_names.h) met on the way, made as `paths` are, in the
  // order of the walk. The import looks inside them after the loose files.
  std::vector<std::string> archives;
  // One error for each subdirectory of a tree that could not be read (its path, no '/' at the end),
  // in the order of the walk. The files listed around it are listed all the same.
  std::vector<Error> unreadable;
  bool stopped = false;  // the progress callback asked to stop; `paths` holds what came before
};

// Appends the module files of `directory` (a path in the locale's encoding; a '/' is put
// between it and the names when it does not end in one) to `listing`, so that several
// directories make one listing. A module file is a regular file, or a symbolic link that leads
// to one, whose name `rule` matches and does not start with '.' (a hidden file). Each
// directory's files come in the order of their names' bytes, so an import asks its questions
// in the same order on every machine. With ListingDepth::kTree, each directory's
// subdirectories follow its files, each listed whole before the next, in the order of their
// names' bytes; hidden subdirectories and symbolic links to directories are left out, and no
// directory is listed twice, so no loop can hold the walk. A subdirectory that cannot be read
// is noted in `listing.unreadable` and the walk goes on; `directory` itself that cannot be
// read throws Error(ErrorKind::kFile, ...) with its path, no '/' at the end: "Path not found" when
// it does not exist. Returns false when `progress` stopped the listing.
bool ListModuleFiles(const std::string& directory, ListingDepth depth, const ModuleNameRule& rule,
                     ModuleListing& listing, const ListingProgress& progress = {});

// Whether `directory` holds a subdirectory that a tree's listing would walk (not hidden, not
// a symbolic link); false when it cannot be read. For telling a user whose plain listing found
// nothing where the module files may be.
bool HoldsSubdirectories(const std::string& directory);

// The name at the end of a path: what follows its last '/'.
std::string_view FileNameOf(std::string_view path);

// `path` made absolute against `current_directory` (itself absolute) and lexically
// normalised: "." and empty parts dropped, ".." taking away the part before it (never above
// "/"), no '/' at the end but for "/" itself. Symbolic links are not looked at, so the result
// names the file by the path the user came to it by ("a/./b/../c" in /home/me is
// "/home/me/a/c"). Bytes other than '/' and the parts "." and ".." are kept as they stand.
std::string NormalisedAbsolutePath(std::string_view path, std::string_view current_directory);

// The same against the process's current directory, asked only for a relative path; a current
// directory that cannot be told (removed meanwhile) throws Error(ErrorKind::kFile, ...).
std::string NormalisedAbsolutePath(std::string_view path);

}  // namespace trovane
