#pragma once

#include <string>

namespace trovane {

// Whether the file at `path` (the file system's bytes) is gone: nothing is at that path, or a
// directory on the way is missing. A file that cannot be looked at (no permission, a failing
// device) is not taken for gone, since nothing says it is. One stat; a symbolic link counts by
// what it leads to, so a dangling link is gone.
bool FileIsMissing(const std::string& path);

}  // namespace trovane
