#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_indexes.h"
#include "catalogue/archive_member.h"
#include "catalogue/record_facts.h"
#include "catalogue/table.h"

namespace trovane {

inline constexpr std::string_view kCatalogueFileName = "TROVANE.DBZ";
inline constexpr std::string_view kCatalogueTable = "MOD";

// The texts the list window's filter looks inside, with the path. The first four are what
// catalogues made before the module facts searched: their index is made anew over all.
inline constexpr std::array<std::string_view, 8> kCatalogueSearchedColumns{
    "FileName", "TrackTitle", "Source", "Notes", "FullTitle", "Message", "SampleNames",
    "InstrumentNames"};

// Beside each record, the path of the file it was imported from, the hash of the file's
// content, the module facts (record_facts.h) and, for a module inside an archive, where it is
// (archive_member.h): none for a record typed by hand. And the substring index of the searched
// texts.
inline constexpr SideColumns kCatalogueSideColumns{.path = true,
                                                   .content_hash = true,
                                                   .searched = kCatalogueSearchedColumns,
                                                   .plain = kCataloguePlainColumns,
                                                   .plain_key = kArchiveMemberKey};

// The column layout handed to the table engine: a 16-bit count, then for each column a type
// byte (12 fixed-width text, 4 signed 32-bit, 3 signed 16-bit), for text a 16-bit width, and the
// column's name ended by a zero byte. Integers least significant byte first.
std::vector<std::uint8_t> CatalogueLayout();

// The indexes of the catalogue table as the engine takes them, read from
// kCatalogueIndexTable.
extern const std::array<IndexSpec, kCatalogueIndexTable.size()> kCatalogueIndexes;

// The files the catalogue at `path` is kept in: the file itself and the companions the engine
// writes beside it (its log, the log's index, a rollback journal). Whoever writes a file of its
// own must not write over any of them.
std::array<std::string, 4> CatalogueFiles(const std::string& path);

// Opens the catalogue file at `path`, or creates it with the table, its six indexes and its side
// columns when there is no file there (an empty file counts as none). A catalogue made before
// the side columns gains them when opened for writing. Anything but a regular file is
// refused ("Path/File access error"); a file this user may read but not write is opened
// read-only. First removes the files a crash left while a catalogue was being made there.
// Every error of the file carries `path`. A catalogue made before the substring index gains it
// too, in one transaction, with `progress` called meanwhile; and one whose File Name index was
// unique loses that, in one transaction, so that copies of a file may be catalogued.
std::unique_ptr<Table> OpenCatalogue(const std::string& path, const BuildProgress& progress = {});

}  // namespace trovane
