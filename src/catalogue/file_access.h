#pragma once

#include <string>

// What this process may do with a catalogue file, found out without opening it: opening a FIFO
// or a device can block for ever, and closing any descriptor of a file ends the locks SQLite
// holds on it in this process.
namespace trovane {

// Anything but a regular file (a directory, a FIFO, a socket, a device) gives "Path/File access
// error"; a path that cannot be followed gives the error that fits ("File not found",
// "Permission denied", "Path/File access error" for a loop of symbolic links...). Every error
// carries `path`.
void RequireRegularFile(const std::string& path);

// Whether this process may change the file at `path` and make its log beside it (where SQLite
// makes it: beside the file a symbolic link leads to). Root may write any file, except on a
// read-only mount or one marked immutable.
bool MayWrite(const std::string& path);
// Why this process may not: the error number (EROFS on a read-only mount, EACCES, EPERM); 0
// when it may.
int WriteRefusal(const std::string& path);

// Removes an empty log and its index beside the file at `path` that this user may not write
// and that nobody has open: what a reader of an earlier version, which created them, left
// behind. SQLite would open them read-only and refuse every change. A log that holds anything,
// or that someone has open, is left alone. Never throws.
void RemoveStrangersEmptyLog(const std::string& path);

}  // namespace trovane
