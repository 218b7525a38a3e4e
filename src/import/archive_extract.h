#pragma once

#include <string>

namespace trovane {

// Writes the member of the archive at `archive` whose key (MemberKey) is `member` to `fd`,
// through the archive reader and within its bounds. Errors are of kind kFile and name the
// member as "archive: member": "File not found" when the archive has no such member any more,
// "Device I/O error" with libarchive's words when it cannot be read.
void ExtractArchiveMember(const std::string& archive, const std::string& member, int fd);

}  // namespace trovane
