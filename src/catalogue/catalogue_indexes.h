#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace trovane {

// The catalogue's indexes, in the order they are created: the six the form's Index menu
// chooses among, then the orders only the list window sorts by (a catalogue made before them
// gains them when first opened for writing).
enum class CatalogueIndex : std::uint8_t {
  kFileName,
  kFileSize,
  kFileDate,
  kTrackTitle,
  kSource,
  kQuality,
  kPlayTime,
};

// One index: the engine's name for it, the caption lblIndex shows while it is current, whether
// its key is unique, and its key columns. The Index menu's entries are form/'s, which this
// folder may not know; the commands that run them map entry to index (search/index_selection).
struct CatalogueIndexInfo {
  CatalogueIndex index;
  std::string_view name;
  std::string_view caption;
  bool unique;
  std::span<const std::string_view> key;
};

namespace index_keys {
// Every key but File Name's ends in the file name, so equal keys still walk in one order. No
// key is unique: identical copies of a file at two paths are two records. The engine ends each
// key with the row id, which breaks the ties that remain and changes no other order.
inline constexpr std::array<std::string_view, 5> kFileName{"FileName", "TrackTitle", "FileDate",
                                                           "FileTime", "FileSize"};
inline constexpr std::array<std::string_view, 2> kFileSize{"FileSize", "FileName"};
inline constexpr std::array<std::string_view, 2> kFileDate{"FileDate", "FileName"};
inline constexpr std::array<std::string_view, 2> kTrackTitle{"TrackTitle", "FileName"};
inline constexpr std::array<std::string_view, 2> kSource{"Source", "FileName"};
inline constexpr std::array<std::string_view, 2> kQuality{"Quality", "FileName"};
// By length of time, not by the text's characters: "10:00" after "9:59".
inline constexpr std::array<std::string_view, 2> kPlayTime{"PlayTime:time", "FileName"};
}  // namespace index_keys

inline constexpr std::array<CatalogueIndexInfo, 7> kCatalogueIndexTable{{
    {CatalogueIndex::kFileName, "FileName", "File Name", false, index_keys::kFileName},
    {CatalogueIndex::kFileSize, "FileSize", "File Size", false, index_keys::kFileSize},
    {CatalogueIndex::kFileDate, "FileDate", "File Date", false, index_keys::kFileDate},
    {CatalogueIndex::kTrackTitle, "TrackTitle", "Track Title", false, index_keys::kTrackTitle},
    {CatalogueIndex::kSource, "Source", "Source", false, index_keys::kSource},
    {CatalogueIndex::kQuality, "Quality", "Quality", false, index_keys::kQuality},
    {CatalogueIndex::kPlayTime, "PlayTime", "Play Time", false, index_keys::kPlayTime},
}};

constexpr const CatalogueIndexInfo& IndexInfo(CatalogueIndex index) {
  return kCatalogueIndexTable[static_cast<std::size_t>(index)];
}

static_assert([] {
  for (std::size_t i = 0; i < kCatalogueIndexTable.size(); ++i) {
    if (static_cast<std::size_t>(kCatalogueIndexTable[i].index) != i) return false;
  }
  return true;
}(), "kCatalogueIndexTable is in the order of CatalogueIndex");

}  // namespace trovane
