#include "catalogue/catalogue.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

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

constexpr std::array<std::string_view, 5> kFileNameKey{"FileName", "TrackTitle", "FileDate",
                                                       "FileTime", "FileSize"};
constexpr std::array<std::string_view, 2> kFileSizeKey{"FileSize", "FileName"};
constexpr std::array<std::string_view, 2> kFileDateKey{"FileDate", "FileName"};
constexpr std::array<std::string_view, 2> kTrackTitleKey{"TrackTitle", "FileName"};
constexpr std::array<std::string_view, 2> kSourceKey{"Source", "FileName"};
constexpr std::array<std::string_view, 2> kQualityKey{"Quality", "FileName"};

void Append16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

const std::array<IndexSpec, 6> kCatalogueIndexes{{
    {"FileName", true, kFileNameKey},
    {"FileSize", false, kFileSizeKey},
    {"FileDate", false, kFileDateKey},
    {"TrackTitle", false, kTrackTitleKey},
    {"Source", false, kSourceKey},
    {"Quality", false, kQualityKey},
}};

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
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Only an ordinary file with something in it is a catalogue to open; an empty one holds
  // nothing to lose (a crash before the first commit leaves one) and is made anew.
  if (!error && std::filesystem::is_regular_file(status) &&
      std::filesystem::file_size(path, error) > 0 && !error) {
    return Table::OpenTable(path, kCatalogueTable, layout);
  }
  return Table::CreateTable(path, kCatalogueTable, layout, kCatalogueIndexes);
}

}  // namespace trovane
