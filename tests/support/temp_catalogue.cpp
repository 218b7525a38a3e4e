/*
 * Makes a fresh directory for each test with mkdtemp, retrying while its path would name a device,
 * and removes the whole tree when destroyed. Records are built and inserted into a catalogue
 * opened at a path.
 */
#include "support/temp_catalogue.h"

#include <stdlib.h>

#include <cctype>
#include <stdexcept>

#include "catalogue/catalogue.h"

namespace trovane {

namespace {

// A report sent to a file whose path names a printer or a serial port is paged as for that
// device, so a random directory name must not happen to spell one.
bool NamesADevice(std::string path) {
  // Upper-cases a copy, so "/tmp/trovane-test-aLpT1x" matches "LPT1".
  for (char& c : path)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"PRN", "LPT1", "COM1", "COM2"}) {
    if (path.find(device) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TempDir::TempDir() {
  do {
    // A rejected directory is still empty, so remove deletes it before the next try.
    if (!path_.empty()) std::filesystem::remove(path_);
    std::string pattern = (std::filesystem::temp_directory_path() / "trovane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  } while (NamesADevice(path_.string()));
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Adding owner permissions lets remove_all enter directories a test made unreadable; errors go
  // to ignored instead of throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

TrackRecord MakeRecord(std::string_view file_name, std::string_view track_title,
                       std::int32_t file_size, std::int16_t quality) {
  TrackRecord record;
  record.FileName.Set(file_name);
  record.FileSize = file_size;
  record.FileDate.Set("");
  record.FileTime.Set("");
  record.TrackTitle.Set(track_title);
  record.Patterns.Set("");
  record.Instruments.Set("");
  record.PlayTime.Set("");
  record.Source.Set("");
  record.Notes.Set("");
  record.Quality = quality;
  return record;
}

void FillCatalogue(const std::string& path, std::span<const TrackRecord> records) {
  const auto table = OpenCatalogue(path);
  // Inserts go between BeginGroup and EndGroup, each record as its raw bytes.
  table->BeginGroup();
  for (const TrackRecord& record : records)
    table->InsertRecord(record.Bytes());
  table->EndGroup();
}

}  // namespace trovane
