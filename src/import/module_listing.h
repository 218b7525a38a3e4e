#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trovane {

// True for the name of a module file: its extension is ".mod", in any letter case.
bool IsModuleFileName(std::string_view name);

// The names of the module files in `directory` (a path in the locale's encoding, ending in
// '/'): regular files, or symbolic links leading to one, whose name ends in ".mod" in any
// letter case and does not start with '.' (a hidden file). Sorted by the names' bytes, so an
// import asks its questions in the same order on every machine. A directory that cannot be
// listed throws Error(ErrorKind::kFile, ...) with the directory's path: "Path not found" when it
// does not exist.
std::vector<std::string> ListModuleFiles(const std::string& directory);

}  // namespace trovane
