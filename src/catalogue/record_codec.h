#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/column_layout.h"
#include "catalogue/sqlite_handle.h"
#include "catalogue/table_schema.h"

// A record's bytes as SQL values and as sort keys.
namespace trovane {

// Binds the record's columns, in layout order, to parameters first_parameter and on. Text is
// stored without its trailing blanks, as code page 437 glyphs in UTF-8 (byte 0 as U+2400), so
// every other byte comes back as it went in.
void BindRecord(Statement& statement, int first_parameter, const ColumnLayout& layout,
                std::span<const std::byte> record);

// Fills `record` from result columns first_column and on: text cut or blank-filled to its
// width, integers least significant byte first.
void ReadRecord(const Statement& statement, int first_column, const ColumnLayout& layout,
                std::span<std::byte> record);

// The record's key in `index`: each key column's sort key in turn, then, for a non-unique
// index, the row id.
std::string RecordKey(const ColumnLayout& layout, const IndexDefinition& index,
                      std::span<const std::byte> record, std::int64_t id);

// The sort key of `text` as the value of one text column of `width` characters: what SeekKey
// compares the first key column with.
std::string TextColumnKey(std::string_view text, std::size_t width);

}  // namespace trovane
