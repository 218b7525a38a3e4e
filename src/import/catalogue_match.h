#pragma once

#include <optional>
#include <string_view>

#include "catalogue/table.h"
#include "catalogue/track_record.h"
#include "import/analysis_pipeline.h"

// How the import tells whether a listed file is in the catalogue already: by its path first, a
// file catalogued before; else by its name, a file that may be a copy of one catalogued before.
namespace trovane {

// The size, date and time of the record whose path is `path`, as the analysis compares them
// with the file's entry; nothing when no record has that path. The record found is read into
// `buffer`; the table's position stays.
std::optional<KnownStamp> FindByPath(Table& table, std::string_view path, TrackRecord& buffer);

// Whether a record's path names no file any more: one stat, and only a file that is certainly
// gone counts (a directory that cannot be searched says nothing).
bool PathIsGone(std::string_view path);

// The record that a file at a path not catalogued is, moved there: one whose content hash and
// size are the file's and whose own path is gone (PathIsGone); a record typed by hand, without
// a path, is never one. Of several, the first in the current order. Made current, read into
// `record`: true. False when there is none; the position is then anywhere.
bool FindMovedRecord(Table& table, const ContentHashBytes& hash, std::int32_t size,
                     TrackRecord& record);

// True when a record's name matches `name` (the file's whole name in code page 437): the whole
// names are compared for a record that has a path or is a member of an archive, the names cut
// to the FileName field's width for one typed by hand, case and trailing blanks never counting. So a long name is asked about
// when the catalogue holds that very name, never for a 15-character prefix it shares with
// another file's. Walks the FileName index (current) from the first record of the cut name; a
// record it reads lands in `buffer`. When the seek finds nothing at or after the name, the
// buffer as it stands counts as that record, as it always has.
bool NameIsCatalogued(Table& table, std::string_view name, TrackRecord& buffer);

}  // namespace trovane
