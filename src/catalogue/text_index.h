#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/sqlite_handle.h"
#include "catalogue/table.h"
#include "catalogue/table_schema.h"

// A table's substring index: an SQLite FTS5 table named "<table>#text" with the trigram
// tokenizer over the searched columns (SideColumns::searched, then Path when the table has it).
// It keeps no text of its own, only which rows hold which three-character sequences of their
// texts (each given with two end marks), case not counting (detail=none: no positions), and is
// kept in step by the engine's own writes, in the same transactions as the rows, never by a
// trigger. So it answers "which rows may hold this
// text" with a few rows too many (those holding each sequence somewhere, but not the whole
// text in one place), never one too few; the caller checks each row it is given.
namespace trovane {

std::string TextIndexName(std::string_view table);
// The name the index had before it was given its texts with end marks: one of that name, made
// by TextIndexSql, is this engine's own and is made anew.
std::string EarlierTextIndexName(std::string_view table);

// The statement that makes the index for `searched` over `table`'s rows (named `name`, or
// TextIndexName): a file whose index was made by another statement has an index that is not
// this engine's.
std::string TextIndexSql(const TableDefinition& table, std::span<const std::string_view> searched,
                         std::string_view name = {});

// The index's columns as an SQL list: the searched columns, then Path when the table has it.
std::string TextIndexColumns(const TableDefinition& table,
                             std::span<const std::string_view> searched);
// What the index is given for a row, as an SQL list over the rows table's columns: each text
// with two end marks.
std::string TextIndexValues(const TableDefinition& table,
                            std::span<const std::string_view> searched);

// The statement the file made its index (or the table `name`) with; empty when it has none.
std::string StoredTextIndexSql(Connection& db, std::string_view table, std::string_view name = {});

// Makes the index and fills it from the rows there, in the caller's transaction, calling
// `progress` between batches.
void CreateTextIndex(Connection& db, const TableDefinition& table,
                     std::span<const std::string_view> searched, const BuildProgress& progress);

// The FTS5 query matching every row that holds `text` somewhere in one of its texts: each of
// its three-character sequences (a dozen at most, spread over it) as a quoted string, all
// required. None when `text` is shorter than three characters or not UTF-8.
std::optional<std::string> TrigramQuery(std::string_view text);

// The statements that keep one table's index in step.
//
// Invariant: the index holds, for every row, the sequences of the row's searched columns as the
// rows table holds them now: Remove is called before a row changes or goes, Add after it is
// written, each reading the row's values from the rows table itself.
class TextIndex {
 public:
  TextIndex() = default;
  TextIndex(sqlite3* db, const TableDefinition& table);

  bool present() const { return add_.prepared(); }
  void Add(std::int64_t id);
  void Remove(std::int64_t id);
  // The rows that may hold `text`, by row id: at most `limit`, or none when more may, or when
  // the index cannot tell (text that is not UTF-8; one or two characters other than printable
  // ASCII, whose letter case the index folds otherwise than this engine could).
  std::optional<std::vector<std::int64_t>> Find(std::string_view text, std::int64_t limit);

 private:
  std::vector<std::int64_t> Candidates(const std::string& query, std::int64_t limit);

  std::string quoted_;
  Statement add_, remove_, find_, starting_;
};

}  // namespace trovane
