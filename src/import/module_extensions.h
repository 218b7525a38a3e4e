#pragma once

#include <string>
#include <vector>

namespace trovane {

// The file name extensions of the formats the module library reads ("mod", "xm", "s3m", "it",
// "mptm", …), without the dot, as the library gives them. Asked of the library at each call:
// a listing asks once and keeps the answer.
std::vector<std::string> ModuleLibraryExtensions();

}  // namespace trovane
