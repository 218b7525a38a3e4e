#pragma once

// Directories of generated module files whose names, titles and sizes are known, and a check of
// what a catalogue holds against them. Header-only, so that the crash benchmark, which links no
// test library, runs the very same checks as the tests.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/table.h"
#include "catalogue/track_record.h"

namespace trovane {

struct ModuleFile {
  std::string name;
  std::string title;
  std::int32_t size = 0;
};

// Writes `count` module files named <prefix><five digits>.MOD into `directory` (made when
// missing) and returns them in the order an import lists them. Sizes differ from file to file,
// so a row that took another file's size shows.
inline std::vector<ModuleFile> WriteModuleSet(const std::filesystem::path& directory,
                                              std::string_view prefix, int count,
                                              std::string_view title_prefix = "title ") {
  std::filesystem::create_directories(directory);
  std::vector<ModuleFile> files;
  files.reserve(static_cast<std::size_t>(count));
  std::string header;
  for (int i = 0; i < count; ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", i);
    ModuleFile file{std::string(prefix) + digits + ".MOD", std::string(title_prefix) + digits, 0};
    header = file.title;
    header += '\0';
    header.append(static_cast<std::size_t>(i * 7919 % 397), 'x');
    file.size = static_cast<std::int32_t>(header.size());
    const std::string path = (directory / file.name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    const ssize_t written = ::write(fd, header.data(), header.size());
    ::close(fd);
    if (written != static_cast<ssize_t>(header.size())) {
      throw std::runtime_error("cannot write " + path);
    }
    files.push_back(std::move(file));
  }
  return files;
}

inline std::string TrimmedField(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// Every row of `table`, in file-name order, as its name, title and size.
inline std::vector<ModuleFile> ReadCatalogueRows(Table& table) {
  std::vector<ModuleFile> rows;
  table.SetIndex("FileName");
  for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
    TrackRecord record;
    table.RetrieveRecord(record.Bytes());
    rows.push_back({TrimmedField(record.FileName.View()), TrimmedField(record.TrackTitle.View()),
                    record.FileSize});
  }
  return rows;
}

struct ImportCheck {
  std::string problem;  // empty when the catalogue holds what it should
  int imported = 0;     // rows of the imported set found
};

// Checks rows read back after an import of `imported` that may have been cut short: every row
// of `kept` (written by earlier commands) is there, every other row is one of `imported` with
// its own title and size, none twice, and the imported rows are the first of the listing with
// no gap, since the import adds files in listing order and commits whole groups.
inline ImportCheck CheckImportedRows(const std::vector<ModuleFile>& rows,
                                     const std::vector<ModuleFile>& kept,
                                     const std::vector<ModuleFile>& imported) {
  ImportCheck check;
  const auto describe = [](const ModuleFile& f) {
    return f.name + " \"" + f.title + "\" " + std::to_string(f.size);
  };
  std::map<std::string, std::pair<const ModuleFile*, int>> expected;  // name+title → (file, seen)
  std::map<std::string, std::size_t> position;                        // in `imported`
  for (const ModuleFile& f : kept)
    expected[f.name + '\0' + f.title] = {&f, 0};
  for (std::size_t i = 0; i < imported.size(); ++i) {
    expected[imported[i].name + '\0' + imported[i].title] = {&imported[i], 0};
    position[imported[i].name + '\0' + imported[i].title] = i;
  }
  std::vector<bool> present(imported.size(), false);
  for (const ModuleFile& row : rows) {
    const auto it = expected.find(row.name + '\0' + row.title);
    if (it == expected.end()) {
      check.problem += "a row no command wrote: " + describe(row) + "; ";
      continue;
    }
    if (it->second.first->size != row.size) {
      check.problem += "a row with a wrong size: " + describe(row) + "; ";
    }
    if (++it->second.second == 2) check.problem += "a row twice: " + describe(row) + "; ";
    const auto pos = position.find(it->first);
    if (pos != position.end()) {
      present[pos->second] = true;
      ++check.imported;
    }
  }
  for (const ModuleFile& f : kept) {
    if (expected[f.name + '\0' + f.title].second == 0) {
      check.problem += "an earlier row is lost: " + describe(f) + "; ";
    }
  }
  for (std::size_t i = 0; i < present.size(); ++i) {
    if (!present[i] && i < static_cast<std::size_t>(check.imported)) {
      check.problem += "a gap in the imported rows at " + imported[i].name + "; ";
      break;
    }
  }
  return check;
}

}  // namespace trovane
