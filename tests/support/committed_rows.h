#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "catalogue/sqlite_handle.h"
#include "errors.h"

namespace trovane {

// The committed rows of table MOD as another program sees them, through a read-only connection:
// what the program has acknowledged so far.
class CommittedRows {
 public:
  explicit CommittedRows(std::string path) : path_(std::move(path)) {}

  // -1 while the catalogue cannot be read (not created yet, or being recovered).
  int Count() {
    std::error_code error;
    if (!db_.get()) {
      if (std::filesystem::file_size(path_, error) == 0 || error) return -1;
      try {
        db_ = Connection(path_, SQLITE_OPEN_READONLY);
      } catch (const Error&) {
        return -1;
      }
    }
    try {
      return static_cast<int>(db_.QueryInt("SELECT count(*) FROM MOD", -1));
    } catch (const Error&) {
      db_ = Connection();
      return -1;
    }
  }
  // Lets go of the file, so that the program is its last user and closes it completely.
  void Close() { db_ = Connection(); }

 private:
  std::string path_;
  Connection db_;
};

}  // namespace trovane
