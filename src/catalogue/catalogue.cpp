#include "catalogue/catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "catalogue/column_layout.h"
#include "catalogue/file_access.h"
#include "catalogue/file_publish.h"
#include "errors.h"

namespace trovane {

constinit const std::array<IndexSpec, kCatalogueIndexTable.size()> kCatalogueIndexes = [] {
  std::array<IndexSpec, kCatalogueIndexTable.size()> indexes{};
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const CatalogueIndexInfo& info = kCatalogueIndexTable[i];
    indexes[i] = {info.name, info.unique, info.key};
  }
  return indexes;
}();

std::vector<std::uint8_t> CatalogueLayout() {
  using enum ColumnType;
  // Text widths in bytes; a number's width is its type's.
  const std::array<Column, 11> columns{{
      {"FileName", kText, 15, 0},
      {"FileSize", kInt32, 4, 0},
      {"FileDate", kText, 10, 0},
      {"FileTime", kText, 10, 0},
      {"TrackTitle", kText, 20, 0},
      {"Patterns", kText, 3, 0},
      {"Instruments", kText, 5, 0},
      {"PlayTime", kText, 10, 0},
      {"Source", kText, 30, 0},
      {"Notes", kText, 60, 0},
      {"Quality", kInt16, 2, 0},
  }};
  return LayoutBytes(columns);
}

std::array<std::string, 4> CatalogueFiles(const std::string& path) {
  return {path, path + "-wal", path + "-shm", path + "-journal"};
}

namespace {

// Copies of a file at two paths are two records with one File Name key; records typed by hand
// still may not share one, as they never could.
std::unique_ptr<Table> WithTypedRecordsUnique(std::unique_ptr<Table> table) {
  table->RefuseKeyTwinsWithoutPath(IndexInfo(CatalogueIndex::kFileName).name);
  return table;
}

std::unique_ptr<Table> OpenOrCreate(const std::string& path, const BuildProgress& progress) {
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
      return Table::CreateTable(made.string(), kCatalogueTable, layout, kCatalogueIndexes,
                                kCatalogueSideColumns);
    }
    return Table::CreateTable(path, kCatalogueTable, layout, kCatalogueIndexes,
                                kCatalogueSideColumns);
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
    return Table::CreateTable(path, kCatalogueTable, layout, kCatalogueIndexes,
                                kCatalogueSideColumns);
  }
  return Table::OpenTable(path, kCatalogueTable, layout, kCatalogueSideColumns, progress,
                          kCatalogueIndexes);
}

}  // namespace

std::unique_ptr<Table> OpenCatalogue(const std::string& path, const BuildProgress& progress) {
  return WithTypedRecordsUnique(OpenOrCreate(path, progress));
}

}  // namespace trovane
