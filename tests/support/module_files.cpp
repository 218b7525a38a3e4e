/*
 * Writes test module files with a chosen header and modification date, and sets the time zone that
 * later date conversions use.
 */
#include "support/module_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace trovane {

void WriteModule(const std::string& path, std::string_view header, std::time_t modified) {
  {
    // Closed at the end of this block, before the dating below, so no later write to the file
    // resets its modification time.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  // Zero keeps the times the write left; otherwise access and modification times both become
  // `modified`.
  if (modified != 0) {
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
      throw std::runtime_error("cannot date " + path);
    }
  }
}

void UseTimeZone(const char* zone) {
  // tzset makes the new TZ take effect for later local-time conversions in this process.
  setenv("TZ", zone, 1);
  tzset();
}

}  // namespace trovane
