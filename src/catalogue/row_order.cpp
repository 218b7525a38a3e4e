#include "catalogue/row_order.h"

#include "catalogue/key_order.h"
#include "catalogue/record_codec.h"

namespace trovane {
namespace {

// The record's columns in layout order, then the side columns (NULL for one the file lacks), so
// that a walk holds everything the table can be asked about the row it stands on.
std::string RowColumns(const TableDefinition& table) {
  std::string columns;
  for (const Column& column : table.layout.columns) {
    columns += (columns.empty() ? "r." : ", r.") + QuoteIdentifier(column.name);
  }
  columns += table.side.path ? ", r." + QuoteIdentifier(kPathColumn) : ", NULL";
  columns += table.side.content_hash ? ", r." + QuoteIdentifier(kContentHashColumn) : ", NULL";
  return columns;
}

// The plain side columns, each after ", ": big texts that most walks leave unread.
std::string PlainColumns(const TableDefinition& table) {
  std::string columns;
  for (const PlainColumn& column : table.side.plain) columns += ", r." + QuoteIdentifier(column.name);
  return columns;
}

}  // namespace

RowOrder::RowOrder(sqlite3* db, const TableDefinition& table)
    : db_(db),
      layout_(&table.layout),
      by_row_id_(true),
      source_(QuoteIdentifier(table.name)),
      rows_(source_),
      row_columns_(RowColumns(table)),
      plain_columns_(PlainColumns(table)) {}

RowOrder::RowOrder(sqlite3* db, const TableDefinition& table, const IndexDefinition& index)
    : db_(db),
      layout_(&table.layout),
      by_row_id_(false),
      definition_(index),
      source_(QuoteIdentifier(IndexTableName(table.name, index.name))),
      rows_(QuoteIdentifier(table.name)),
      row_columns_(RowColumns(table)),
      plain_columns_(PlainColumns(table)) {}

// A walk gives each row's key and id and then the row itself (read from the rows table as `r`),
// so the record a walk stands on is read without a second lookup.
std::string RowOrder::WalkSql(Walk walk, const std::string& columns) const {
  const char* comparison = "";
  const char* direction = "";
  switch (walk) {
    case Walk::kFirst: break;
    case Walk::kLast: direction = " DESC"; break;
    case Walk::kAtOrAfter: comparison = ">="; break;
    case Walk::kAfter: comparison = ">"; break;
    case Walk::kBefore: comparison = "<"; direction = " DESC"; break;
  }
  const std::string key = by_row_id_ ? "r._id" : "k.key";
  const std::string id = by_row_id_ ? "r._id" : "k.id";
  std::string sql = "SELECT " + key + ", " + id + ", " + columns + " FROM ";
  sql += by_row_id_ ? source_ + " AS r" : source_ + " AS k JOIN " + rows_ + " AS r ON r._id = k.id";
  if (*comparison != '\0') sql += " WHERE " + key + " " + comparison + " ?1";
  return sql + " ORDER BY " + key + direction;
}

Statement& RowOrder::StartWalk(Walk walk, const std::string* from) {
  Statement& statement = walks_[static_cast<std::size_t>(walk)];
  if (!statement.prepared()) statement = Statement(db_, WalkSql(walk, row_columns_));
  if (from != nullptr) {
    if (by_row_id_) {
      statement.BindInt(1, ReadInt64Key(*from));
    } else {
      statement.BindBlob(1, *from);
    }
  }
  return statement;
}

Statement& RowOrder::StartWholeWalk() {
  if (!whole_walk_.prepared()) {
    whole_walk_ = Statement(db_, WalkSql(Walk::kFirst, row_columns_ + plain_columns_));
  }
  return whole_walk_;
}

void RowOrder::ReadKey(const Statement& walk, std::string& key) const {
  if (by_row_id_) {
    key.clear();
    AppendInt64Key(key, walk.ColumnInt(0));
  } else {
    key.assign(walk.ColumnBytes(0));
  }
}

std::string RowOrder::KeyOf(std::span<const std::byte> record, std::int64_t id) const {
  if (by_row_id_) {
    std::string key;
    AppendInt64Key(key, id);
    return key;
  }
  return RecordKey(*layout_, definition_, record, id);
}

std::int64_t RowOrder::FindKey(const std::string& key) {
  Statement& find = find_key_;
  if (!find.prepared()) find = Statement(db_, "SELECT id FROM " + source_ + " WHERE key = ?1");
  find.BindBlob(1, key);
  const std::int64_t found = find.Step() ? find.ColumnInt(0) : 0;
  find.Reset();
  return found;
}

void RowOrder::InsertKey(const std::string& key, std::int64_t id) {
  Statement& insert = insert_key_;
  if (!insert.prepared()) {
    insert = Statement(db_, "INSERT INTO " + source_ + "(key, id) VALUES(?1, ?2)");
  }
  insert.BindBlob(1, key);
  insert.BindInt(2, id);
  insert.Run();
}

void RowOrder::DeleteKey(const std::string& key) {
  Statement& erase = delete_key_;
  if (!erase.prepared()) erase = Statement(db_, "DELETE FROM " + source_ + " WHERE key = ?1");
  erase.BindBlob(1, key);
  erase.Run();
}

}  // namespace trovane
