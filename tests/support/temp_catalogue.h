#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/table.h"
#include "catalogue/track_record.h"

namespace trovane {

// A directory of its own for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A record with the given fields; the others blank (text) or 0.
TrackRecord MakeRecord(std::string_view file_name, std::string_view track_title = {},
                       std::int32_t file_size = 0, std::int16_t quality = 0);

// Opens (creating when needed) the catalogue at `path` and inserts `records`.
void FillCatalogue(const std::string& path, std::span<const TrackRecord> records);

}  // namespace trovane
