#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace trovane {

// Writes a module file at `path` whose header starts with `header` (a title and its NUL, or any
// bytes), last modified at `modified` (seconds since the epoch).
void WriteModule(const std::string& path, std::string_view header, std::time_t modified = 0);

// Sets the time zone for the rest of the test program, so dates read back the same anywhere.
void UseTimeZone(const char* zone);

}  // namespace trovane
