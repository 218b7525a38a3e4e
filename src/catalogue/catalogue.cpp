#include "catalogue/catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "catalogue/file_access.h"
#include "catalogue/file_publish.h"
#include "errors.h"

namespace trovane {
namespace {

enum ColumnType : std::uint8_t { kText = 12, kInt32 = 4, kInt16 = 3 };

struct Column {
  std::string_view name;
  ColumnType type;
  std::uint16_t width;  // text columns only
};

constexpr std::array<Column, 11> kColumns{{
    {"FileName", kText, 15},
    {"FileSize", kInt32, 0},
    {"FileDate", kText, 10},
    {"FileTime", kText, 10},
    {"TrackTitle", kText, 20},
    {"Patterns", kText, 3},
    {"Instruments", kText, 5},
    {"PlayTime", kText, 10},
    {"Source", kText, 30},
    {"Notes", kText, 60},
    {"Quality", kInt16, 0},
}};

void Append16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

constinit const std::array<IndexSpec, 6> kCatalogueIndexes = [] {
  std::array<IndexSpec, 6> specs{};
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const CatalogueIndexInfo& info = kCatalogueIndexTable[i];
    specs[i] = {info.name, info.unique, info.key};
  }
  return specs;
}();

std::vector<std::uint8_t> CatalogueLayout() {
  std::vector<std::uint8_t> layout;
  Append16(layout, kColumns.size());
  for (const Column& column : kColumns) {
    layout.push_back(column.type);
    if (column.type == kText) Append16(layout, column.width);
    layout.insert(layout.end(), column.name.begin(), column.name.end());
    layout.push_back(0);
  }
  return layout;
}

std::unique_ptr<Table> OpenCatalogue(const std::string& path) {
  const auto layout = CatalogueLayout();
  RemoveAbandonedTempFiles(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) ThrowOsError(ErrorKind::kCatalogue, errno, path);
    // A symbolic link that leads nowhere yet names where the catalogue is to be: it is made
    // there, as writing through the link would make it.
    std::error_code error;
    const auto target = std::filesystem::read_symlink(path, error);
    if (!error) {
      const auto made = std::filesystem::path(path).parent_path() / target;
      return Table::CreateTable(made.string(), kCatalogueTable, layout, kCatalogueIndexes);
    }
    return Table::CreateTable(path, kCatalogueTable, layout, kCatalogueIndexes);
  }
  // Only an ordinary file can be a catalogue; opening anything else (a FIFO, a device) could
  // wait for ever.
  RequireRegularFile(path);
  // An empty file holds nothing to lose (a crash before the first commit leaves one) and is
  // made anew, when this user may.
  if (st.st_size == 0) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      ThrowOsError(ErrorKind::kCatalogue, errno, path);
    }
    return Table::CreateTable(path, kCatalogueTable, layout, kCatalogueIndexes);
  }
  return Table::OpenTable(path, kCatalogueTable, layout);
}

}  // namespace trovane
