#pragma once

#include <string>

// Making a new file appear whole or not at all: it is built under a temporary name beside its
// final place, flushed, and renamed into place.
namespace trovane {

// Creates an empty file with a new name beside `path` (same directory, so the rename cannot
// cross file systems) and returns that name.
std::string CreateSiblingTempFile(const std::string& path);

// Moves the finished file `temp` to `path` and flushes the directory. An existing 0-byte file
// at `path` is replaced (it holds nothing); anything else already there is kept and false is
// returned, with `temp` left for the caller to remove.
bool PublishFile(const std::string& temp, const std::string& path);

// Removes `path` and the side files SQLite may have left beside it, ignoring failures.
void RemoveDatabaseFiles(const std::string& path);

}  // namespace trovane
