#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The texts an import shows on the status line: how far the listing and the import have got,
// and, once it ends, what it did. Numbers are grouped by ',' like every number on the screen.
namespace trovane {

// What one import did with the files it listed. Every file handled counts once.
struct ImportCounts {
  std::int64_t added = 0;     // a new record
  std::int64_t updated = 0;   // a catalogued file that had changed, brought up to date
  std::int64_t moved = 0;     // a catalogued file found at another path, its record following it
  std::int64_t skipped = 0;   // unchanged since it was catalogued, or a name the user declined
  std::int64_t not_read = 0;  // could not be read or stored; its error was reported or skipped
  std::int64_t not_modules = 0;  // no module format knows it, nor is it named as a MOD: left out
  std::int64_t damaged = 0;      // a module format's header the library cannot load: catalogued
  // Archives, and what was left inside them. Their members count above as files do.
  std::int64_t archives_read = 0;       // opened and read to their end
  std::int64_t archives_unchanged = 0;  // unchanged since their members were read: not opened
  std::int64_t archives_damaged = 0;    // could not be opened, or read to their end
  std::int64_t archives_cut = 0;        // expanded past the bound: read no further
  std::int64_t nested = 0;              // archives inside archives, never opened
  std::int64_t encrypted = 0;           // members needing a passphrase, skipped
  std::int64_t damaged_members = 0;     // members whose data could not be read, skipped
  std::int64_t handled() const {
    return added + updated + moved + skipped + not_read + not_modules + damaged;
  }
};

// "Listing… 1,234 files".
std::string ListingText(std::size_t files);

// "Importing 1,234 of 20,000: name", or "Importing 1,234 of 20,000 (12,345 files/s): name" once
// a rate is known (`rate` > 0).
// `name` is in the locale's encoding, as the file system gave it.
std::string ImportingText(std::int64_t at, std::int64_t of, std::string_view name, double rate);

// "Imported 20,000 files: 19,989 added, 5 updated, 1 moved, 3 skipped, 2 not read", then, when
// the import met archives, what it did with them, what went wrong first ("; archives: 1
// encrypted member skipped, 1 nested not opened, 2 read, 1 unchanged"); an import the user
// stopped says so and how far it got: "Import stopped after 1,234 of 20,000 files: …". Every
// count is named, also a zero, so the line always reads the same way.
std::string ResultText(const ImportCounts& counts, std::int64_t listed, bool stopped);

}  // namespace trovane
