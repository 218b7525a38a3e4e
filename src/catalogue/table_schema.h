#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/column_layout.h"
#include "catalogue/sqlite_handle.h"
#include "catalogue/table.h"

// How a table lives in an SQLite file. The rows are a plain SQLite table of the same name,
// one SQL column per column of the layout (text as the code page 437 glyphs in UTF-8, so the
// stock sqlite3 tool shows it readably; integers as integers) beside the row id `_id`. Each
// index is a table "<table>:<index>" of (key, id) rows whose primary key is the index's sort
// key (key_order.h), so a walk in index order is a range scan of one column. A non-unique
// index appends the row id to its key, which makes every key unique and lets a walk step from
// any row with one comparison even through long runs of equal values. Two tables describe the
// rest: trovane_table (the layout bytes, the row count and the highest row id ever given of each
// table; a file of the first format lacks that last column until its first write) and
// trovane_index (the indexes in the order they were created). PRAGMA user_version holds
// kSortKeyVersion. Side columns (table.h) are further SQL columns of the rows table, BLOBs or
// NULL, each with an SQLite index of its own over the rows that have a value, named
// "<table>#<column>" (a name no index of the engine can have); Path's is unique.
namespace trovane {

// Raise whenever the sort key format changes: a file of another version would be walked in a
// wrong order, so it is refused rather than used.
inline constexpr std::int64_t kSortKeyVersion = 1;

// How a key column's values are ordered: as the column's type orders them, or, for a text
// column, as a length of time ("m:ss", "h:mm:ss": an index asks for this with the column's name
// followed by kTimeForm), texts that are no such time first, in text order.
enum class KeyForm : std::uint8_t { kValue, kTime };
inline constexpr std::string_view kTimeForm = ":time";

struct IndexDefinition {
  std::string name;
  bool unique = false;
  std::vector<int> columns;  // positions in the layout
  std::vector<KeyForm> forms = {};  // one for each of `columns`
};

struct TableDefinition {
  std::string name;
  std::vector<std::uint8_t> layout_bytes;
  ColumnLayout layout;
  std::vector<IndexDefinition> indexes;  // in the order they were created
  SideColumns side;                      // the side columns the file has
};

inline constexpr std::string_view kPathColumn = "Path";
inline constexpr std::string_view kContentHashColumn = "ContentHash";

// The SQL name of an index's table.
std::string IndexTableName(std::string_view table, std::string_view index);

// The SQLite name of a side column's index.
std::string SideIndexName(std::string_view table, std::string_view column);

// An index as asked for, checked against the layout: "Invalid name", "Invalid column".
IndexDefinition ResolveIndex(const IndexSpec& requested, const ColumnLayout& layout);

// "Invalid name" when `table` has an index called `name` already, letter case not counting.
void CheckIndexNameFree(const TableDefinition& table, std::string_view name);

// Creates the bookkeeping tables, the rows table with its side columns and their indexes, and
// its entry, in the caller's transaction.
void CreateTableObjects(Connection& db, const TableDefinition& table);

// Creates an index's table and entry, in the caller's transaction; the caller fills it.
void CreateIndexObjects(Connection& db, const TableDefinition& table, const IndexDefinition& index);

// Gives the rows table of `table` the side columns in `wanted` that it lacks, each with its index,
// and the substring index of wanted.searched (text_index.h) filled from the rows, calling
// `progress` meanwhile; all in one transaction of its own. table.side then says what the file
// has. Every row stays. "Database needs repair" when the file has a substring index made
// otherwise than this engine makes it.
void AddSideColumns(Connection& db, TableDefinition& table, SideColumns wanted,
                    const BuildProgress& progress = {});

// Creates each index of `wanted` that the file lacks (by name), filled from the rows, all in
// one transaction of its own; table.indexes then says what the file has. For a catalogue made
// before an order was added: every row stays, and the other indexes are untouched.
void AddMissingIndexes(Connection& db, TableDefinition& table, std::span<const IndexSpec> wanted);

// Makes each index of the file that is unique but that `wanted` names as not unique (the same
// name) an index that is not: every key gains its row id, as the keys of such an index end, so
// rows that differ in the key columns keep their order and equal ones may now be added. All in
// one transaction of its own (done already when another program did it meanwhile); every row
// stays. table.indexes then says what the file has.
void DropUniqueness(Connection& db, TableDefinition& table, std::span<const IndexSpec> wanted);

// For a file opened read-only: table.side.plain becomes wanted.plain when the file has them
// all, and table.side.searched the searched texts the file's substring index covers: all of
// wanted.searched, or the first of them in a file made when fewer were searched.
void UseSideColumns(Connection& db, TableDefinition& table, SideColumns wanted);

// Reads what the file says about `table`, touching nothing (side says which of Path and
// ContentHash it has): "Database needs repair" for a
// file that is not such a database, of another sort-key version, or damaged; "Table not
// found"; "Type mismatch" when its layout differs from `layout_bytes`, or when it holds a
// trigger or a view, which this engine never makes.
TableDefinition ReadTableDefinition(Connection& db, std::string_view table,
                                    std::span<const std::uint8_t> layout_bytes);

}  // namespace trovane
