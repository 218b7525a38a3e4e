#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "catalogue/column_layout.h"
#include "catalogue/sqlite_handle.h"
#include "catalogue/table_schema.h"

// One order of a table's rows: an index, or the order in which the rows were added (the row
// id order, when no index is current). Each walk is a range scan of one column of one SQL table
// (table_schema.h), prepared when first needed and kept.
namespace trovane {

// The walks of an order: to its first or last row, to the first row at or after a key, and one
// step past a key in either direction.
enum class Walk : std::uint8_t { kFirst, kLast, kAtOrAfter, kAfter, kBefore };

// Whether `walk` steps towards the end of the order.
constexpr bool WalksForward(Walk walk) {
  return walk != Walk::kLast && walk != Walk::kBefore;
}

class RowOrder {
 public:
  // The row id order of `table`'s rows.
  RowOrder(sqlite3* db, const TableDefinition& table);
  // The order of `index`, one of `table`'s.
  RowOrder(sqlite3* db, const TableDefinition& table, const IndexDefinition& index);
  RowOrder(const RowOrder&) = delete;
  RowOrder& operator=(const RowOrder&) = delete;

  bool by_row_id() const { return by_row_id_; }
  // The index; meaningless for the row id order.
  const IndexDefinition& definition() const { return definition_; }
  // The quoted SQL table the order is kept in: the rows table itself for the row id order.
  const std::string& source() const { return source_; }

  // The statement of `walk`, its bound key (for kAtOrAfter, kAfter, kBefore) bound to `from`.
  // Each of its rows gives the key, the row id, then the row's columns from column 2 on.
  Statement& StartWalk(Walk walk, const std::string* from);
  // A walk over every row in this order (as kFirst) whose rows give, after the side columns of
  // StartWalk, the plain side columns in the table's order: for a pass that wants everything.
  Statement& StartWholeWalk();
  // The key of the row a walk stands on.
  void ReadKey(const Statement& walk, std::string& key) const;

  // A record's key in this order.
  std::string KeyOf(std::span<const std::byte> record, std::int64_t id) const;

  // Upkeep of an index's table. FindKey gives the row id holding `key` in a unique index, or 0.
  std::int64_t FindKey(const std::string& key);
  void InsertKey(const std::string& key, std::int64_t id);
  void DeleteKey(const std::string& key);

 private:
  std::string WalkSql(Walk walk, const std::string& columns) const;

  sqlite3* db_;
  const ColumnLayout* layout_;
  bool by_row_id_;
  IndexDefinition definition_;
  std::string source_;
  std::string rows_;         // the quoted rows table
  std::string row_columns_;  // the rows table's columns in layout order, then Path, ContentHash
  std::string plain_columns_;  // ", " and the plain side columns, or nothing

  std::array<Statement, 5> walks_;  // by Walk
  Statement whole_walk_;
  Statement find_key_, insert_key_, delete_key_;
};

}  // namespace trovane
