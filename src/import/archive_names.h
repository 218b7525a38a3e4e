#pragma once

#include <string>
#include <string_view>

namespace trovane {

// Whether a file's name is an archive's that the import looks inside: .zip, .lha, .lzh, .7z,
// .tar, .tar.gz, .tgz, .tar.bz2, .tar.xz or .rar, in any letter case. A name is all the
// listing looks at, as it is for module files.
bool IsArchiveName(std::string_view name);

// How the catalogue keys a member named `path` by its archive: the path as it stands, or, for
// one that is absolute or climbs out with "..", its last part that is a name ("unnamed" when
// none is). Nothing is ever written
// under a member's name; this only keeps such a name from passing for a place in the tree.
std::string MemberKey(std::string_view path);

}  // namespace trovane
