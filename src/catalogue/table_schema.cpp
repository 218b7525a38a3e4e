#include "catalogue/table_schema.h"

#include <strings.h>

#include <algorithm>

#include "catalogue/key_order.h"
#include "catalogue/record_codec.h"
#include "catalogue/text_index.h"
#include "errors.h"

namespace trovane {
namespace {

bool HasTable(Connection& db, std::string_view name) {
  Statement query(db.get(),
                  "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
  query.BindText(1, name);
  const bool found = query.Step();
  query.Reset();
  return found;
}

std::string JoinColumns(const IndexDefinition& index, const ColumnLayout& layout) {
  std::string joined;
  for (std::size_t i = 0; i < index.columns.size(); ++i) {
    if (!joined.empty()) joined += ',';
    joined += layout.columns[index.columns[i]].name;
    if (i < index.forms.size() && index.forms[i] == KeyForm::kTime) joined += kTimeForm;
  }
  return joined;
}

bool HasIndex(Connection& db, const std::string& name) {
  Statement query(db.get(), "SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?1");
  query.BindText(1, name);
  const bool found = query.Step();
  query.Reset();
  return found;
}

bool HasColumn(Connection& db, std::string_view table, std::string_view column) {
  Statement query(db.get(), "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
  query.BindText(1, table);
  query.BindText(2, column);
  const bool found = query.Step();
  query.Reset();
  return found;
}

bool HasPlainColumns(Connection& db, std::string_view table, std::span<const PlainColumn> plain) {
  return std::all_of(plain.begin(), plain.end(),
                     [&](const PlainColumn& column) { return HasColumn(db, table, column.name); });
}

// The name of the SQLite index over the plain key's columns.
std::string PlainKeyIndexName(std::string_view table, std::span<const std::string_view> key) {
  std::string columns;
  for (const std::string_view column : key) {
    if (!columns.empty()) columns += '+';
    columns += column;
  }
  return SideIndexName(table, columns);
}

// The side columns the file has: of `plain`, the first ones it has, so that a file made before
// the later ones keeps what it holds; the plain key when it has those columns and their index.
SideColumns SideColumnsIn(Connection& db, std::string_view table,
                          std::span<const PlainColumn> plain,
                          std::span<const std::string_view> plain_key = {}) {
  SideColumns side{HasColumn(db, table, kPathColumn), HasColumn(db, table, kContentHashColumn),
                   {}, {}, {}};
  std::size_t present = 0;
  while (present < plain.size() && HasColumn(db, table, plain[present].name)) ++present;
  side.plain = plain.first(present);
  const bool key_present =
      !plain_key.empty() &&
      std::all_of(plain_key.begin(), plain_key.end(), [&](std::string_view name) {
        return std::any_of(side.plain.begin(), side.plain.end(),
                           [&](const PlainColumn& column) { return column.name == name; });
      }) &&
      HasIndex(db, PlainKeyIndexName(table, plain_key));
  if (key_present) side.plain_key = plain_key;
  return side;
}

// Adds the side column `column` (when `add_column`) and its index (when missing).
void AddSideColumn(Connection& db, std::string_view table, std::string_view column, bool unique,
                   bool add_column) {
  const std::string quoted = QuoteIdentifier(table);
  if (add_column) {
    db.Execute("ALTER TABLE " + quoted + " ADD COLUMN " + QuoteIdentifier(column) + " BLOB");
  }
  const std::string index = SideIndexName(table, column);
  if (!HasIndex(db, index)) {
    // Rows without a value are left out: a typed record then costs no index entry, and
    // "column = ?" still finds its row through the index.
    const std::string name = QuoteIdentifier(column);
    db.Execute(std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
               QuoteIdentifier(index) + " ON " + quoted + "(" + name + ") WHERE " + name +
               " IS NOT NULL");
  }
}

void AddSideObjects(Connection& db, std::string_view table, SideColumns wanted,
                    SideColumns present) {
  if (wanted.path) AddSideColumn(db, table, kPathColumn, true, !present.path);
  if (wanted.content_hash) {
    AddSideColumn(db, table, kContentHashColumn, false, !present.content_hash);
  }
  for (const PlainColumn& column : wanted.plain) {
    if (HasColumn(db, table, column.name)) continue;
    db.Execute("ALTER TABLE " + QuoteIdentifier(table) + " ADD COLUMN " +
               QuoteIdentifier(column.name) + (column.integer ? " INTEGER" : " TEXT"));
  }
  if (!wanted.plain_key.empty() && present.plain_key.empty()) {
    const std::string index = PlainKeyIndexName(table, wanted.plain_key);
    if (!HasIndex(db, index)) {
      std::string columns;
      for (const std::string_view column : wanted.plain_key) {
        columns += (columns.empty() ? "" : ", ") + QuoteIdentifier(column);
      }
      db.Execute("CREATE UNIQUE INDEX " + QuoteIdentifier(index) + " ON " +
                 QuoteIdentifier(table) + "(" + columns + ") WHERE " +
                 QuoteIdentifier(wanted.plain_key.front()) + " IS NOT NULL");
    }
  }
}

// Whether `stored` is a substring index this engine makes (named `name`, or TextIndexName)
// over the first `fewest` or more of `searched`, as a version that searched fewer texts made it.
bool IsEarlierTextIndex(const TableDefinition& table, std::span<const std::string_view> searched,
                        const std::string& stored, std::size_t fewest,
                        std::string_view name = {}) {
  for (std::size_t n = fewest; n <= searched.size(); ++n) {
    if (stored == TextIndexSql(table, searched.first(n), name)) return true;
  }
  return false;
}

bool StoredAsUnique(Connection& db, std::string_view table, std::string_view index) {
  Statement query(db.get(),
                  "SELECT is_unique FROM trovane_index WHERE table_name = ?1 AND name = ?2");
  query.BindText(1, table);
  query.BindText(2, index);
  const bool unique = query.Step() && query.ColumnInt(0) != 0;
  query.Reset();
  return unique;
}

// Gives every key of the index its row id, in a table made beside it that then takes its name.
// The keys of a unique index hold no row id, and the key of each column ends where it began, so
// a key with eight bytes more sorts right after the key it was and before any greater one.
void AppendRowIds(Connection& db, std::string_view table, std::string_view index) {
  const std::string name = IndexTableName(table, index);
  const std::string old_table = QuoteIdentifier(name);
  const std::string new_table = QuoteIdentifier(name + "~");
  db.Execute("CREATE TABLE " + new_table +
             "(key BLOB PRIMARY KEY, id INTEGER NOT NULL) WITHOUT ROWID");
  {
    Statement rows(db.get(), "SELECT key, id FROM " + old_table + " ORDER BY key");
    Statement put(db.get(), "INSERT INTO " + new_table + "(key, id) VALUES(?1, ?2)");
    std::string key;
    while (rows.Step()) {
      const std::int64_t id = rows.ColumnInt(1);
      key.assign(rows.ColumnBytes(0));
      AppendInt64Key(key, id);
      put.BindBlob(1, key);
      put.BindInt(2, id);
      put.Run();
    }
  }
  db.Execute("DROP TABLE " + old_table + "; ALTER TABLE " + new_table + " RENAME TO " +
             old_table);
  Statement entry(db.get(),
                  "UPDATE trovane_index SET is_unique = 0 WHERE table_name = ?1 AND name = ?2");
  entry.BindText(1, table);
  entry.BindText(2, index);
  entry.Run();
}

// Runs `body` in a write transaction of its own: committed when it returns, rolled back when it
// throws, so an upgrade of the file is whole or not there at all.
template <typename Body>
void InOneTransaction(Connection& db, Body&& body) {
  db.Execute("BEGIN IMMEDIATE");
  try {
    body();
    db.Execute("COMMIT");
  } catch (...) {
    try {
      db.Execute("ROLLBACK");
    } catch (...) {
      // Gone with the failure that brought us here.
    }
    throw;
  }
}

}  // namespace

std::string SideIndexName(std::string_view table, std::string_view column) {
  return std::string(table) + "#" + std::string(column);
}

std::string IndexTableName(std::string_view table, std::string_view index) {
  return std::string(table) + ":" + std::string(index);
}

IndexDefinition ResolveIndex(const IndexSpec& requested, const ColumnLayout& layout) {
  CheckName(requested.name);
  IndexDefinition index{std::string(requested.name), requested.unique, {}};
  if (requested.columns.empty()) Throw(ErrorKind::kCatalogue, ErrorCode::kInvalidColumn);
  for (std::string_view name : requested.columns) {
    KeyForm form = KeyForm::kValue;
    if (name.ends_with(kTimeForm)) {
      name.remove_suffix(kTimeForm.size());
      form = KeyForm::kTime;
    }
    const int column = layout.Find(name);
    if (column < 0) Throw(ErrorKind::kCatalogue, ErrorCode::kInvalidColumn);
    if (form == KeyForm::kTime && layout.columns[column].type != ColumnType::kText) {
      Throw(ErrorKind::kCatalogue, ErrorCode::kInvalidColumn);
    }
    index.columns.push_back(column);
    index.forms.push_back(form);
  }
  return index;
}

void CheckIndexNameFree(const TableDefinition& table, std::string_view name) {
  for (const IndexDefinition& other : table.indexes) {
    if (other.name.size() == name.size() &&
        strncasecmp(other.name.c_str(), name.data(), name.size()) == 0) {
      Throw(ErrorKind::kCatalogue, ErrorCode::kInvalidName);
    }
  }
}

void CreateTableObjects(Connection& db, const TableDefinition& table) {
  db.Execute(
      "CREATE TABLE IF NOT EXISTS trovane_table(name TEXT PRIMARY KEY, layout BLOB NOT NULL, "
      "row_count INTEGER NOT NULL, last_id INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS trovane_index(table_name TEXT NOT NULL, name TEXT NOT NULL, "
      "is_unique INTEGER NOT NULL, columns TEXT NOT NULL, PRIMARY KEY(table_name, name));"
      "PRAGMA user_version = " +
      std::to_string(kSortKeyVersion));
  std::string sql = "CREATE TABLE " + QuoteIdentifier(table.name) + "(_id INTEGER PRIMARY KEY";
  for (const Column& column : table.layout.columns) {
    const bool plain = std::any_of(table.side.plain.begin(), table.side.plain.end(),
                                   [&](const PlainColumn& p) { return p.name == column.name; });
    if (column.name == kPathColumn || column.name == kContentHashColumn || plain) {
      Throw(ErrorKind::kCatalogue, ErrorCode::kInvalidName);
    }
    sql += ", " + QuoteIdentifier(column.name) +
           (column.type == ColumnType::kText ? " TEXT" : " INTEGER");
  }
  db.Execute(sql + ")");
  AddSideObjects(db, table.name, table.side, {});
  if (!table.side.searched.empty()) CreateTextIndex(db, table, table.side.searched, {});
  Statement entry(db.get(), "INSERT INTO trovane_table(name, layout, row_count) VALUES(?1, ?2, 0)");
  entry.BindText(1, table.name);
  entry.BindBlob(
      2, {reinterpret_cast<const char*>(table.layout_bytes.data()), table.layout_bytes.size()});
  entry.Run();
}

void CreateIndexObjects(Connection& db, const TableDefinition& table,
                        const IndexDefinition& index) {
  db.Execute("CREATE TABLE " + QuoteIdentifier(IndexTableName(table.name, index.name)) +
             "(key BLOB PRIMARY KEY, id INTEGER NOT NULL) WITHOUT ROWID");
  Statement entry(db.get(),
                  "INSERT INTO trovane_index(table_name, name, is_unique, columns) "
                  "VALUES(?1, ?2, ?3, ?4)");
  entry.BindText(1, table.name);
  entry.BindText(2, index.name);
  entry.BindInt(3, index.unique ? 1 : 0);
  entry.BindText(4, JoinColumns(index, table.layout));
  entry.Run();
}

void AddSideColumns(Connection& db, TableDefinition& table, SideColumns wanted,
                    const BuildProgress& progress) {
  // The index's statement names the path column when the table has one, as it will below.
  TableDefinition after = table;
  after.side.path = table.side.path || wanted.path;
  const std::string text_index =
      wanted.searched.empty() ? std::string() : TextIndexSql(after, wanted.searched);
  // An index over fewer texts, as an earlier version made it, is made anew over all of them.
  const auto has_text_index = [&] {
    const std::string stored = StoredTextIndexSql(db, table.name);
    if (!stored.empty() && stored != text_index) {
      if (IsEarlierTextIndex(after, wanted.searched.first(wanted.searched.size() - 1), stored,
                             1)) {
        return false;
      }
      Throw(ErrorKind::kCatalogue, ErrorCode::kNeedsRepair);
    }
    return !stored.empty();
  };
  const bool has_all = (!wanted.path || (table.side.path &&
                                         HasIndex(db, SideIndexName(table.name, kPathColumn)))) &&
                       (!wanted.content_hash ||
                        (table.side.content_hash &&
                         HasIndex(db, SideIndexName(table.name, kContentHashColumn)))) &&
                       (wanted.plain.empty() ||
                        HasPlainColumns(db, table.name, wanted.plain)) &&
                       (wanted.plain_key.empty() ||
                        HasIndex(db, PlainKeyIndexName(table.name, wanted.plain_key))) &&
                       (text_index.empty() || has_text_index());
  if (!has_all) {
    InOneTransaction(db, [&] {
      // Another program may have added them meanwhile.
      const SideColumns present = SideColumnsIn(db, table.name, wanted.plain, wanted.plain_key);
      AddSideObjects(db, table.name, wanted, present);
      if (!text_index.empty() && !has_text_index()) {
        if (!StoredTextIndexSql(db, table.name).empty()) {
          db.Execute("DROP TABLE " + QuoteIdentifier(TextIndexName(table.name)));
        }
        after.side = SideColumnsIn(db, table.name, wanted.plain, wanted.plain_key);
        // An index of the engine's earlier kind (its texts given without end marks) is made
        // anew as this one.
        const std::string earlier = EarlierTextIndexName(table.name);
        if (IsEarlierTextIndex(after, wanted.searched, StoredTextIndexSql(db, table.name, earlier),
                               1, earlier)) {
          db.Execute("DROP TABLE " + QuoteIdentifier(earlier));
        }
        CreateTextIndex(db, after, wanted.searched, progress);
      }
    });
  }
  table.side = SideColumnsIn(db, table.name, wanted.plain, wanted.plain_key);
  if (!text_index.empty()) table.side.searched = wanted.searched;
}

void AddMissingIndexes(Connection& db, TableDefinition& table, std::span<const IndexSpec> wanted) {
  std::vector<IndexDefinition> missing;
  for (const IndexSpec& asked : wanted) {
    const bool there =
        std::any_of(table.indexes.begin(), table.indexes.end(),
                    [&](const IndexDefinition& index) { return index.name == asked.name; });
    if (!there) missing.push_back(ResolveIndex(asked, table.layout));
  }
  if (missing.empty()) return;
  InOneTransaction(db, [&] {
    // Another program may have added them meanwhile: what the file has now counts.
    const TableDefinition now = ReadTableDefinition(db, table.name, table.layout_bytes);
    std::erase_if(missing, [&](const IndexDefinition& index) {
      return std::any_of(now.indexes.begin(), now.indexes.end(),
                         [&](const IndexDefinition& other) { return other.name == index.name; });
    });
    std::vector<std::byte> record(table.layout.record_length);
    for (const IndexDefinition& index : missing) {
      CreateIndexObjects(db, table, index);
      Statement rows(db.get(), "SELECT * FROM " + QuoteIdentifier(table.name));
      Statement put(db.get(), "INSERT INTO " + QuoteIdentifier(IndexTableName(table.name, index.name)) +
                                  "(key, id) VALUES(?1, ?2)");
      while (rows.Step()) {
        ReadRecord(rows, 1, table.layout, record);
        const std::int64_t id = rows.ColumnInt(0);
        put.BindBlob(1, RecordKey(table.layout, index, record, id));
        put.BindInt(2, id);
        put.Run();
      }
    }
  });
  table.indexes = ReadTableDefinition(db, table.name, table.layout_bytes).indexes;
}

void DropUniqueness(Connection& db, TableDefinition& table, std::span<const IndexSpec> wanted) {
  std::vector<IndexDefinition*> changing;
  for (IndexDefinition& index : table.indexes) {
    if (!index.unique) continue;
    for (const IndexSpec& asked : wanted) {
      if (!asked.unique && asked.name == index.name) changing.push_back(&index);
    }
  }
  if (changing.empty()) return;
  InOneTransaction(db, [&] {
    for (IndexDefinition* index : changing) {
      if (StoredAsUnique(db, table.name, index->name)) AppendRowIds(db, table.name, index->name);
    }
  });
  for (IndexDefinition* index : changing) index->unique = false;
}

void UseSideColumns(Connection& db, TableDefinition& table, SideColumns wanted) {
  table.side = SideColumnsIn(db, table.name, wanted.plain, wanted.plain_key);
  if (wanted.searched.empty()) return;
  // A file made by a version that searched fewer texts has its index over the first of them.
  const std::string stored = StoredTextIndexSql(db, table.name);
  for (std::size_t n = wanted.searched.size(); n > 0; --n) {
    if (stored == TextIndexSql(table, wanted.searched.first(n))) {
      table.side.searched = wanted.searched.first(n);
      return;
    }
  }
}

TableDefinition ReadTableDefinition(Connection& db, std::string_view table,
                                    std::span<const std::uint8_t> layout_bytes) {
  const std::int64_t version = db.QueryInt("PRAGMA user_version");
  const bool ours = HasTable(db, "trovane_table") && HasTable(db, "trovane_index");
  if (version != kSortKeyVersion) {
    // A database of some other program: with no such table there is nothing to repair, and a
    // table of that name that it made is not laid out as this one.
    if (version == 0 && !ours) {
      Throw(ErrorKind::kCatalogue,
            HasTable(db, table) ? ErrorCode::kTypeMismatch : ErrorCode::kTableNotFound);
    }
    Throw(ErrorKind::kCatalogue, ErrorCode::kNeedsRepair);
  }
  if (!ours) Throw(ErrorKind::kCatalogue, ErrorCode::kNeedsRepair);
  // This engine makes neither triggers nor views. One in the file was put there by something
  // else, and a trigger would run inside every write: such a file is not laid out as a table
  // of this engine's. (A full-text table that the engine may keep one day is a virtual table,
  // kept in step by the engine's own writes, never by a trigger.)
  if (db.QueryInt("SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger', 'view')") != 0) {
    Throw(ErrorKind::kCatalogue, ErrorCode::kTypeMismatch);
  }

  TableDefinition definition;
  definition.name = std::string(table);
  {
    Statement entry(db.get(), "SELECT layout FROM trovane_table WHERE name = ?1");
    entry.BindText(1, table);
    if (!entry.Step()) Throw(ErrorKind::kCatalogue, ErrorCode::kTableNotFound);
    const std::string_view stored = entry.ColumnBytes(0);
    definition.layout_bytes.assign(stored.begin(), stored.end());
  }
  if (!HasTable(db, table)) Throw(ErrorKind::kCatalogue, ErrorCode::kNeedsRepair);
  if (!std::equal(definition.layout_bytes.begin(), definition.layout_bytes.end(),
                  layout_bytes.begin(), layout_bytes.end())) {
    Throw(ErrorKind::kCatalogue, ErrorCode::kTypeMismatch);
  }
  definition.layout = ParseLayout(layout_bytes);
  definition.side = SideColumnsIn(db, table, {});

  Statement indexes(db.get(),
                    "SELECT name, is_unique, columns FROM trovane_index WHERE table_name = ?1 "
                    "ORDER BY rowid");
  indexes.BindText(1, table);
  while (indexes.Step()) {
    const std::string_view joined = indexes.ColumnBytes(2);
    std::vector<std::string> names;
    for (std::size_t start = 0;;) {
      const std::size_t comma = joined.find(',', start);
      names.emplace_back(joined.substr(start, comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    const std::vector<std::string_view> views(names.begin(), names.end());
    const std::string name(indexes.ColumnBytes(0));
    IndexDefinition index;
    try {
      index = ResolveIndex({name, indexes.ColumnInt(1) != 0, views}, definition.layout);
    } catch (const Error&) {
      Throw(ErrorKind::kCatalogue, ErrorCode::kNeedsRepair);
    }
    if (!HasTable(db, IndexTableName(table, index.name))) Throw(ErrorKind::kCatalogue, ErrorCode::kNeedsRepair);
    definition.indexes.push_back(std::move(index));
  }
  return definition;
}

}  // namespace trovane
