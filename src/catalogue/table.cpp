#include "catalogue/table.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "catalogue/column_layout.h"
#include "catalogue/insert_group.h"
#include "catalogue/key_order.h"
#include "catalogue/read_only_open.h"
#include "catalogue/record_codec.h"
#include "catalogue/row_order.h"
#include "catalogue/sqlite_handle.h"
#include "catalogue/table_cursor.h"
#include "catalogue/table_file.h"
#include "catalogue/table_impl.h"
#include "catalogue/table_schema.h"
#include "catalogue/text_index.h"
#include "errors.h"

namespace trovane {
namespace {

// The flushes whose failure leaves unknown what the disk holds: the data may have reached it
// all the same, and a later start would find it.
bool IsFlushFailure(int extended_code) {
  return extended_code == SQLITE_IOERR_FSYNC || extended_code == SQLITE_IOERR_DIR_FSYNC;
}

// The sort key SeekKey compares the first key column with: `text` as that column's value, or,
// for a numeric column, as a decimal number with blanks around it allowed (none: "Type
// mismatch"). Empty when the number lies above every value the column can hold.
std::optional<std::string> SeekFrom(const Column& column, std::string_view text) {
  std::string from;
  if (column.type == ColumnType::kText) return TextColumnKey(text, column.width);
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  std::int64_t value = 0;
  const char* begin = first == std::string_view::npos ? text.data() : text.data() + first;
  const char* end = first == std::string_view::npos ? begin : text.data() + last + 1;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end) Throw(ErrorKind::kCatalogue, ErrorCode::kTypeMismatch);
  const bool narrow = column.type == ColumnType::kInt16;
  const std::int64_t low = narrow ? std::numeric_limits<std::int16_t>::min()
                                  : std::numeric_limits<std::int32_t>::min();
  const std::int64_t high = narrow ? std::numeric_limits<std::int16_t>::max()
                                   : std::numeric_limits<std::int32_t>::max();
  if (value > high) return std::nullopt;
  value = std::max(value, low);
  if (narrow) {
    AppendInt16Key(from, static_cast<std::int16_t>(value));
  } else {
    AppendInt32Key(from, static_cast<std::int32_t>(value));
  }
  return from;
}

}  // namespace

Table::Impl::Impl(TableFile file)
    : file_(std::move(file)),
      db_(file_.db),
      table_(file_.definition),
      quoted_table_(QuoteIdentifier(table_.name)),
      row_order_(db_.get(), table_),
      cursor_(row_order_) {
  for (const IndexDefinition& index : table_.indexes) {
    indexes_.push_back(std::make_unique<RowOrder>(db_.get(), table_, index));
  }
  FindFirstUnique();
  scratch_.resize(table_.layout.record_length);
  if (!table_.side.searched.empty()) text_index_ = TextIndex(db_.get(), table_);

  std::string columns;
  std::string parameters;
  std::string assignments;
  int n = 0;
  for (const Column& column : table_.layout.columns) {
    ++n;
    const std::string name = QuoteIdentifier(column.name);
    columns += ", " + name;
    parameters += ", ?" + std::to_string(n + 1);
    assignments += (n > 1 ? ", " : "") + name + " = ?" + std::to_string(n);
  }
  side_parameter_ = n + 2;
  std::string side_columns;
  std::string side_parameters;
  std::string side_assignments;
  int side_n = 0;
  const auto side_column = [&](bool present, std::string_view name) {
    const std::string quoted = QuoteIdentifier(name);
    side_select_ += std::string(side_select_.empty() ? "" : ", ") + (present ? quoted : "NULL");
    if (!present) return;
    ++side_n;
    side_columns += ", " + quoted;
    side_parameters += ", ?" + std::to_string(side_parameter_ + side_n - 1);
    side_assignments += (side_n > 1 ? ", " : "") + quoted + " = ?" + std::to_string(side_n);
  };
  side_column(table_.side.path, kPathColumn);
  side_column(table_.side.content_hash, kContentHashColumn);
  const std::string path_and_hash = side_select_;
  for (const PlainColumn& column : table_.side.plain) side_column(true, column.name);
  side_count_ = side_n;
  insert_row_ = Statement(db_.get(), "INSERT INTO " + quoted_table_ + "(_id" + columns +
                                         side_columns + ") VALUES(?1" + parameters +
                                         side_parameters + ")");
  if (side_n > 0) {
    update_side_ = Statement(db_.get(), "UPDATE " + quoted_table_ + " SET " + side_assignments +
                                            " WHERE _id = ?" + std::to_string(side_n + 1));
  }
  select_side_ = Statement(db_.get(),
                           "SELECT " + side_select_ + " FROM " + quoted_table_ + " WHERE _id = ?1");
  side_select_ = path_and_hash;
  if (!table_.side.plain.empty()) {
    // "NULL, NULL" in place of Path and ContentHash, so ReadSide finds the plain ones after them.
    std::string plain = "NULL, NULL";
    for (const PlainColumn& column : table_.side.plain) plain += ", " + QuoteIdentifier(column.name);
    select_plain_ = Statement(db_.get(),
                              "SELECT " + plain + " FROM " + quoted_table_ + " WHERE _id = ?1");
  }
  if (table_.side.path) {
    find_path_ = Statement(db_.get(), "SELECT _id FROM " + quoted_table_ + " WHERE " +
                                          QuoteIdentifier(kPathColumn) + " = ?1");
  }
  update_row_ = Statement(db_.get(), "UPDATE " + quoted_table_ + " SET " + assignments +
                                         " WHERE _id = ?" + std::to_string(n + 1));
  delete_row_ = Statement(db_.get(), "DELETE FROM " + quoted_table_ + " WHERE _id = ?1");
  select_row_ = Statement(
      db_.get(), "SELECT " + columns.substr(2) + " FROM " + quoted_table_ + " WHERE _id = ?1");
  read_count_ = Statement(db_.get(), "SELECT row_count FROM trovane_table WHERE name = ?1");
  read_count_.BindText(1, table_.name);
  if (HasLastId()) PrepareIdStatements();
  begin_ = Statement(db_.get(), "BEGIN IMMEDIATE");
  commit_ = Statement(db_.get(), "COMMIT");
  rollback_ = Statement(db_.get(), "ROLLBACK");
}

// Reading --------------------------------------------------------------------------------------

// Reads row `row_id` into `record`; false when there is none.
bool Table::Impl::ReadRow(std::int64_t row_id, std::span<std::byte> record) {
  select_row_.BindInt(1, row_id);
  const bool found = select_row_.Step();
  if (found) ReadRecord(select_row_, 0, table_.layout, record);
  select_row_.Reset();
  return found;
}

void Table::Impl::RequireCurrent() const {
  if (!cursor_.OnRecord()) Throw(ErrorKind::kRecord, ErrorCode::kNoCurrentRecord);
}

void Table::Impl::CheckLength(std::size_t length) const {
  if (length != table_.layout.record_length) {
    Throw(ErrorKind::kCatalogue, ErrorCode::kTypeMismatch);
  }
}

std::vector<std::string> Table::Impl::IndexNames() const {
  std::vector<std::string> names;
  for (const IndexDefinition& index : table_.indexes)
    names.push_back(index.name);
  return names;
}

std::string Table::Impl::CurrentIndexName() const {
  const RowOrder& order = cursor_.order();
  return order.by_row_id() ? std::string() : order.definition().name;
}

void Table::Impl::SetIndex(std::string_view name) {
  RowOrder* target = &row_order_;
  if (!name.empty()) {
    target = nullptr;
    for (auto& index : indexes_) {
      if (index->definition().name == name) target = index.get();
    }
    if (target == nullptr) Throw(ErrorKind::kCatalogue, ErrorCode::kIndexNotFound);
  }
  cursor_.StopReading();
  if (cursor_.OnRecord() && ReadRow(cursor_.id(), scratch_)) {
    const std::string key = target->KeyOf(scratch_, cursor_.id());
    cursor_.ChangeOrder(*target, &key);
  } else {
    cursor_.ChangeOrder(*target, nullptr);
  }
}

void Table::Impl::SeekKey(std::string_view text) {
  const RowOrder& order = cursor_.order();
  if (order.by_row_id()) Throw(ErrorKind::kCatalogue, ErrorCode::kNullIndex);
  const Column& column = table_.layout.columns[order.definition().columns.front()];
  const std::vector<KeyForm>& forms = order.definition().forms;
  if (!forms.empty() && forms.front() == KeyForm::kTime) {
    std::string from;
    AppendTimeKey(from, text);
    cursor_.SeekAtOrAfter(from);
  } else if (const std::optional<std::string> from = SeekFrom(column, text)) {
    cursor_.SeekAtOrAfter(*from);
  } else {
    cursor_.SeekPastEnd();
  }
}

void Table::Impl::Retrieve(std::span<std::byte> record) {
  CheckLength(record.size());
  RequireCurrent();
  // The walk that found the record holds it already.
  if (const Statement* walk = cursor_.walk()) {
    ReadRecord(*walk, 2, table_.layout, record);
  } else if (!ReadRow(cursor_.id(), record)) {
    Throw(ErrorKind::kRecord, ErrorCode::kNoCurrentRecord);
  }
  cursor_.Read(record);
}

std::int32_t Table::Impl::RecordCount() {
  const std::int64_t rows = read_count_.Step() ? read_count_.ColumnInt(0) : 0;
  read_count_.Reset();
  return static_cast<std::int32_t>(rows + count_change_);
}

std::optional<std::int64_t> Table::Impl::RecordsBefore() {
  if (!cursor_.OnRecord()) return std::nullopt;
  const RowOrder& order = cursor_.order();
  // A count of the keys below, not a walk: the index's b-tree is read, never a row.
  Statement count(db_.get(), order.by_row_id()
                                 ? "SELECT count(*) FROM " + order.source() + " WHERE _id < ?1"
                                 : "SELECT count(*) FROM " + order.source() + " WHERE key < ?1");
  if (order.by_row_id()) {
    count.BindInt(1, cursor_.id());
  } else {
    count.BindBlob(1, cursor_.key());
  }
  return count.Step() ? count.ColumnInt(0) : 0;
}

// Writing --------------------------------------------------------------------------------------

void Table::Impl::Insert(std::span<const std::byte> record, const SideFields& side) {
  CheckLength(record.size());
  CheckSideColumns(side);
  std::int64_t new_id = 0;
  std::string new_key;
  Write(true, [&] {
    // The path is not looked up first: its unique index refuses the row itself, and what went
    // in before it is taken out below. One seek fewer for every file an import adds.
    CheckUnique(record, 0, nullptr, first_unique_);
    if (WithoutPlace(side)) CheckPathlessTwin(record, 0);
    new_id = NextId();
    // The first unique key goes in first: when it is refused, nothing has been written. Any
    // other key refused (a leftover of some damage, or a path already there) is refused after
    // that, and inside a group, whose other rows stay, what went in is taken out again.
    int keys_in = 0;
    bool row_in = false;
    // The current order's key is one of those built for the indexes: built once.
    const RowOrder* const current = &cursor_.order();
    try {
      if (first_unique_ != nullptr) {
        std::string key = first_unique_->KeyOf(record, new_id);
        first_unique_->InsertKey(key, new_id);
        ++keys_in;
        if (first_unique_ == current) new_key = std::move(key);
      }
      BindRecord(insert_row_, 2, table_.layout, record);
      BindSide(insert_row_, side_parameter_, side);
      insert_row_.BindInt(1, new_id);
      insert_row_.Run();
      row_in = true;
      for (auto& index : indexes_) {
        if (index.get() == first_unique_) continue;
        std::string key = index->KeyOf(record, new_id);
        index->InsertKey(key, new_id);
        ++keys_in;
        if (index.get() == current) new_key = std::move(key);
      }
      // Last: its failure is never a refused record, and so always undoes the transaction.
      if (text_index_.present()) text_index_.Add(new_id);
    } catch (const Error& error) {
      if (error.kind() == ErrorKind::kRecord) {
        EachKeyOrder([&](RowOrder& index) {
          if (keys_in-- > 0) index.DeleteKey(index.KeyOf(record, new_id));
        });
        if (row_in) {
          delete_row_.BindInt(1, new_id);
          delete_row_.Run();
        }
      }
      throw;
    }
    ++count_change_;
    ids_given_ = new_id;
    ++next_id_;
    if (current->by_row_id()) new_key = current->KeyOf(record, new_id);
  });
  cursor_.Wrote(new_key, new_id, record);
  group_.Inserted();
}

void Table::Impl::Update(std::span<const std::byte> record, const SideFields* side) {
  CheckLength(record.size());
  if (side != nullptr) CheckSideColumns(*side);
  RequireCurrent();
  const std::int64_t id = cursor_.id();
  std::string new_key;
  Write(false, [&] {
    ReadUnchanged();
    CheckUnique(record, id, side);
    if (side != nullptr ? WithoutPlace(*side) : HasNoPath(id)) CheckPathlessTwin(record, id);
    if (text_index_.present()) text_index_.Remove(id);
    BindRecord(update_row_, 1, table_.layout, record);
    update_row_.BindInt(static_cast<int>(table_.layout.columns.size()) + 1, id);
    update_row_.Run();
    if (side != nullptr && update_side_.prepared()) {
      BindSide(update_side_, 1, *side);
      update_side_.BindInt(side_count_ + 1, id);
      update_side_.Run();
    }
    if (text_index_.present()) text_index_.Add(id);
    for (auto& index : indexes_) {
      const std::string old_key = index->KeyOf(scratch_, id);
      std::string changed = index->KeyOf(record, id);
      if (changed == old_key) continue;
      index->DeleteKey(old_key);
      index->InsertKey(changed, id);
    }
    new_key = cursor_.order().KeyOf(record, id);
  });
  cursor_.Wrote(new_key, id, record);
}

void Table::Impl::Delete() {
  RequireCurrent();
  const std::int64_t id = cursor_.id();
  Write(false, [&] {
    ReadUnchanged();
    DeleteRow(id);
  });
  cursor_.Deleted();
}

std::int64_t Table::Impl::DeleteRows(std::span<const std::int64_t> ids) {
  std::int64_t deleted = 0;
  bool current_deleted = false;
  Write(false, [&] {
    deleted = 0;
    current_deleted = false;
    for (const std::int64_t id : ids) {
      if (!ReadRow(id, scratch_)) continue;
      DeleteRow(id);
      ++deleted;
      if (cursor_.OnRecord() && id == cursor_.id()) current_deleted = true;
    }
  });
  if (current_deleted) cursor_.Deleted();
  return deleted;
}

// Takes row `id`, read into scratch_, out of every index, the substring index and the table,
// inside the open write transaction.
void Table::Impl::DeleteRow(std::int64_t id) {
  for (auto& index : indexes_) {
    index->DeleteKey(index->KeyOf(scratch_, id));
  }
  if (text_index_.present()) text_index_.Remove(id);
  delete_row_.BindInt(1, id);
  delete_row_.Run();
  --count_change_;
}

void Table::Impl::ForEachPath(
    const std::function<bool(std::int64_t, std::string_view)>& visit) {
  if (!table_.side.path) return;
  cursor_.StopReading();
  const std::string path = QuoteIdentifier(kPathColumn);
  Statement rows(db_.get(), "SELECT _id, " + path + " FROM " + quoted_table_ + " WHERE " + path +
                                " IS NOT NULL ORDER BY _id");
  while (rows.Step()) {
    if (!visit(rows.ColumnInt(0), rows.ColumnBytes(1))) break;
  }
}

void Table::Impl::CreateIndex(const IndexSpec& requested) {
  IndexDefinition index = ResolveIndex(requested, table_.layout);
  CheckIndexNameFree(table_, index.name);
  auto order = std::make_unique<RowOrder>(db_.get(), table_, index);
  Write(false, [&] {
    CreateIndexObjects(db_, table_, index);
    FillIndex(*order);
  });
  table_.indexes.push_back(std::move(index));
  indexes_.push_back(std::move(order));
  FindFirstUnique();
}

void Table::Impl::BeginGroup() {
  if (!group_.grouping()) SetPageCache(db_, true);
  group_.Begin();
}

void Table::Impl::EndGroup() {
  group_.End();
  cursor_.StopReading();
  try {
    CommitGroup();
  } catch (...) {
    SetPageCache(db_, false);
    throw;
  }
  SetPageCache(db_, false);
}

void Table::Impl::Rest() {
  cursor_.StopReading();
  CommitGroup();
}

// Runs `body` as one committed transaction, or, for an insert while grouping, inside the
// group's transaction. A refused record (ErrorKind::kRecord) leaves nothing of itself behind
// (Insert takes out what it wrote), so it leaves a group intact; any other failure rolls back
// what is uncommitted, since a half-written row would be worse than losing the group. Nothing
// is written once a flush has failed.
template <typename Body>
void Table::Impl::Write(bool groupable, Body&& body) {
  cursor_.StopReading();
  if (write_failure_) RefuseWrites();
  if (group_.grouping() && groupable) {
    if (!group_.open()) {
      group_.WaitForPause();
      Begin();
      group_.Opened();
    }
    try {
      body();
    } catch (const Error& error) {
      if (error.kind() != ErrorKind::kRecord) RollbackQuietly();
      throw;
    } catch (...) {
      RollbackQuietly();
      throw;
    }
    if (group_.Due()) {
      CommitGroup();
      group_.StartPause();
    }
    return;
  }
  // Anything else goes in a transaction of its own, so that whatever refuses it undoes all
  // of it; the group's inserts are committed first.
  CommitGroup();
  Begin();
  try {
    body();
  } catch (...) {
    RollbackQuietly();
    throw;
  }
  Commit();
}

void Table::Impl::WriteAlone(const std::function<void()>& body) {
  Write(false, body);
}

// Starts a write transaction, giving a file of the first format its last_id first.
void Table::Impl::Begin() {
  begin_.Run();
  if (has_last_id_) return;
  try {
    if (!HasLastId()) {
      db_.Execute("ALTER TABLE trovane_table ADD COLUMN last_id INTEGER NOT NULL DEFAULT 0");
      Statement upgrade(db_.get(), "UPDATE trovane_table SET last_id = (SELECT "
                                   "coalesce(max(_id), 0) FROM " +
                                       quoted_table_ + ") WHERE name = ?1");
      upgrade.BindText(1, table_.name);
      upgrade.Run();
      last_id_added_ = true;
    }
    PrepareIdStatements();
  } catch (...) {
    RollbackQuietly();
    throw;
  }
}

// Commits the open transaction, with the row count and the highest row id brought up to date
// in it.
void Table::Impl::Commit() {
  try {
    if (count_change_ != 0 || ids_given_ != 0) {
      add_count_.BindInt(1, count_change_);
      add_count_.BindInt(3, ids_given_);
      add_count_.Run();
    }
    commit_.Run();
  } catch (const Error& error) {
    const bool flush_failed = IsFlushFailure(sqlite3_extended_errcode(db_.get()));
    RollbackQuietly();
    if (!flush_failed) throw;
    write_failure_ = error.WithNote(std::string(error_text::kUncertainWrite));
    RefuseWrites();
  } catch (...) {
    RollbackQuietly();
    throw;
  }
  EndTransaction();
  last_id_added_ = false;
  group_.Committed();
}

void Table::Impl::CommitGroup() {
  if (group_.open()) Commit();
}

void Table::Impl::RollbackQuietly() noexcept {
  cursor_.RolledBack(first_id_);
  EndTransaction();
  if (last_id_added_) has_last_id_ = false;
  last_id_added_ = false;
  if (sqlite3_get_autocommit(db_.get()) == 0) {
    try {
      rollback_.Run();
    } catch (...) {
      // The transaction is gone or the connection unusable; either way nothing stays open.
    }
  }
  group_.RolledBack();
}

void Table::Impl::EndTransaction() {
  count_change_ = 0;
  next_id_ = 0;
  first_id_ = 0;
  ids_given_ = 0;
}

bool Table::Impl::HasLastId() {
  return db_.QueryInt("SELECT count(*) FROM pragma_table_info('trovane_table') "
                      "WHERE name = 'last_id'") != 0;
}

void Table::Impl::PrepareIdStatements() {
  last_id_ = Statement(db_.get(), "SELECT max(coalesce((SELECT max(_id) FROM " + quoted_table_ +
                                      "), 0), coalesce((SELECT last_id FROM trovane_table "
                                      "WHERE name = ?1), 0))");
  last_id_.BindText(1, table_.name);
  add_count_ = Statement(db_.get(),
                         "UPDATE trovane_table SET row_count = row_count + ?1, "
                         "last_id = max(last_id, ?3) WHERE name = ?2");
  add_count_.BindText(2, table_.name);
  has_last_id_ = true;
}

std::int64_t Table::Impl::NextId() {
  if (next_id_ == 0) {
    next_id_ = (last_id_.Step() ? last_id_.ColumnInt(0) : 0) + 1;
    first_id_ = next_id_;
  }
  last_id_.Reset();
  return next_id_;
}

// Reads the current row into scratch_ for an update or delete, refusing when it is no longer
// what this program last read: deleted, changed, or (unread) holding another key.
void Table::Impl::ReadUnchanged() {
  if (!ReadRow(cursor_.id(), scratch_) || !cursor_.IsAsLastRead(scratch_)) {
    Throw(ErrorKind::kRecord, ErrorCode::kRecordChanged);
  }
}

// Refuses `record` when a unique index already holds its key for another row. `skip` is left
// to the insert of its key, which refuses a duplicate just as well at no extra cost.
void Table::Impl::CheckUnique(std::span<const std::byte> record, std::int64_t own_id,
                              const SideFields* side, const RowOrder* skip) {
  for (auto& index : indexes_) {
    if (!index->definition().unique || index.get() == skip) continue;
    const std::int64_t holder = index->FindKey(index->KeyOf(record, 0));
    if (holder != 0 && holder != own_id) Throw(ErrorKind::kRecord, ErrorCode::kDuplicate);
  }
  if (side != nullptr && side->path && table_.side.path) {
    find_path_.BindBlob(1, *side->path);
    const std::int64_t holder = find_path_.Step() ? find_path_.ColumnInt(0) : 0;
    find_path_.Reset();
    if (holder != 0 && holder != own_id) Throw(ErrorKind::kRecord, ErrorCode::kDuplicate);
  }
}

void Table::Impl::RefuseKeyTwinsWithoutPath(std::string_view index) {
  for (auto& order : indexes_) {
    if (order->definition().name != index) continue;
    if (order->definition().unique) return;  // refused already, path or not
    pathless_unique_ = order.get();
    return;
  }
  Throw(ErrorKind::kCatalogue, ErrorCode::kIndexNotFound);
}

// A record with neither a path nor a plain key (a member of an archive has the latter) was
// typed by hand: those keep their key unique among themselves.
bool Table::Impl::WithoutPlace(const SideFields& side) const {
  if (side.path) return false;
  if (table_.side.plain_key.empty()) return true;
  for (std::size_t i = 0; i < table_.side.plain.size() && i < side.plain.size(); ++i) {
    if (table_.side.plain[i].name == table_.side.plain_key.front()) {
      return std::holds_alternative<std::monostate>(side.plain[i]);
    }
  }
  return true;
}

std::string Table::Impl::WithoutPlaceSql(std::string_view prefix) const {
  std::string sql = std::string(prefix) + QuoteIdentifier(kPathColumn) + " IS NULL";
  if (!table_.side.plain_key.empty()) {
    sql += " AND " + std::string(prefix) + QuoteIdentifier(table_.side.plain_key.front()) +
           " IS NULL";
  }
  return sql;
}

bool Table::Impl::HasNoPath(std::int64_t id) {
  if (pathless_unique_ == nullptr || !table_.side.path) return false;
  if (!row_has_no_path_.prepared()) {
    row_has_no_path_ = Statement(db_.get(), "SELECT " + WithoutPlaceSql("") + " FROM " +
                                                quoted_table_ + " WHERE _id = ?1");
  }
  row_has_no_path_.BindInt(1, id);
  const bool none = row_has_no_path_.Step() && row_has_no_path_.ColumnInt(0) != 0;
  row_has_no_path_.Reset();
  return none;
}

// A key of an index that is not unique ends in its row's id, so the keys of the rows whose key
// columns equal the record's lie between the record's key with id 0 and with the highest id.
void Table::Impl::CheckPathlessTwin(std::span<const std::byte> record, std::int64_t own_id) {
  if (pathless_unique_ == nullptr || !table_.side.path) return;
  if (!find_pathless_twin_.prepared()) {
    find_pathless_twin_ = Statement(
        db_.get(), "SELECT k.id FROM " + pathless_unique_->source() + " AS k JOIN " +
                       quoted_table_ + " AS r ON r._id = k.id WHERE k.key > ?1 AND k.key <= ?2 " +
                       "AND k.id <> ?3 AND " + WithoutPlaceSql("r.") + " LIMIT 1");
  }
  Statement& find = find_pathless_twin_;
  find.BindBlob(1, pathless_unique_->KeyOf(record, 0));
  find.BindBlob(2, pathless_unique_->KeyOf(record, std::numeric_limits<std::int64_t>::max()));
  find.BindInt(3, own_id);
  const bool twin = find.Step();
  find.Reset();
  if (twin) Throw(ErrorKind::kRecord, ErrorCode::kDuplicate);
}

// "Invalid column" for a side field the table has no column for.
void Table::Impl::CheckSideColumns(const SideFields& side) const {
  if ((side.path && !table_.side.path) || (side.content_hash && !table_.side.content_hash) ||
      side.plain.size() > table_.side.plain.size()) {
    Throw(ErrorKind::kCatalogue, ErrorCode::kInvalidColumn);
  }
}

// Binds the side fields of the columns the file has, from `first_parameter` on; none is NULL.
void Table::Impl::BindSide(Statement& statement, int first_parameter, const SideFields& side) {
  int parameter = first_parameter;
  if (table_.side.path) {
    if (side.path) {
      statement.BindBlob(parameter, *side.path);
    } else {
      statement.BindNull(parameter);
    }
    ++parameter;
  }
  if (table_.side.content_hash) {
    if (side.content_hash) {
      statement.BindBlob(parameter, {reinterpret_cast<const char*>(side.content_hash->data()),
                                     side.content_hash->size()});
    } else {
      statement.BindNull(parameter);
    }
    ++parameter;
  }
  for (std::size_t i = 0; i < table_.side.plain.size(); ++i, ++parameter) {
    const PlainValue none;
    const PlainValue& value = i < side.plain.size() ? side.plain[i] : none;
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      statement.BindInt(parameter, *number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      statement.BindText(parameter, *text);
    } else {
      statement.BindNull(parameter);
    }
  }
}

// The side fields from result columns first_column (Path) and first_column + 1 (ContentHash),
// and, `with_plain`, the plain ones after them. A hash of another length than ours was not
// written by this engine and counts as none; a plain value of another type than its column's
// counts as none.
SideFields Table::Impl::ReadSide(const Statement& statement, int first_column,
                                 bool with_plain) const {
  SideFields side;
  if (with_plain) {
    int at = first_column + 2;
    for (const PlainColumn& column : table_.side.plain) {
      PlainValue& value = side.plain.emplace_back();
      if (statement.ColumnIsNull(at)) {
        // none
      } else if (column.integer) {
        value = statement.ColumnInt(at);
      } else {
        value = std::string(statement.ColumnBytes(at));
      }
      ++at;
    }
    // None in each is told as none at all.
    if (std::all_of(side.plain.begin(), side.plain.end(), [](const PlainValue& value) {
          return std::holds_alternative<std::monostate>(value);
        })) {
      side.plain.clear();
    }
  }
  if (!statement.ColumnIsNull(first_column)) {
    side.path = std::string(statement.ColumnBytes(first_column));
  }
  const std::string_view hash = statement.ColumnBytes(first_column + 1);
  if (!statement.ColumnIsNull(first_column + 1) && hash.size() == ContentHashBytes().size()) {
    ContentHashBytes bytes;
    std::copy(hash.begin(), hash.end(), reinterpret_cast<char*>(bytes.data()));
    side.content_hash = bytes;
  }
  return side;
}

SideFields Table::Impl::RetrieveSide() {
  RequireCurrent();
  // The walk that found the record holds its side columns after the record's.
  if (const Statement* walk = cursor_.walk()) {
    SideFields side = ReadSide(*walk, 2 + static_cast<int>(table_.layout.columns.size()), false);
    // The plain columns are not in the walk, which then reads no more per row than it did
    // without them.
    if (select_plain_.prepared()) {
      select_plain_.BindInt(1, cursor_.id());
      if (select_plain_.Step()) side.plain = ReadSide(select_plain_, 0, true).plain;
      select_plain_.Reset();
    }
    return side;
  }
  // A statement of its own: the walk on the current record goes on stepping.
  select_side_.BindInt(1, cursor_.id());
  if (!select_side_.Step()) {
    select_side_.Reset();
    Throw(ErrorKind::kRecord, ErrorCode::kNoCurrentRecord);
  }
  SideFields side = ReadSide(select_side_, 0, true);
  select_side_.Reset();
  return side;
}

void Table::Impl::ForEachRecord(
    const std::function<void(std::span<const std::byte> record, SideFields&& side)>& visit) {
  cursor_.StopReading();
  Statement& walk = cursor_.order().StartWholeWalk();
  const int side_column = 2 + static_cast<int>(table_.layout.columns.size());
  std::vector<std::byte> record(table_.layout.record_length);
  bool any = false;
  try {
    while (walk.Step()) {
      any = true;
      ReadRecord(walk, 2, table_.layout, record);
      visit(record, ReadSide(walk, side_column, true));
    }
  } catch (...) {
    // The walk holds a read of the file open: it ends with the pass, however the pass ends.
    walk.Reset();
    throw;
  }
  walk.Reset();
  if (any) {
    cursor_.SeekPastEnd();
  } else {
    cursor_.MoveFirst();  // at start and at end both, as a walk over no rows leaves it
  }
}

bool Table::Impl::ReadByPath(std::string_view path, std::span<std::byte> record) {
  if (!table_.side.path) return false;
  CheckLength(record.size());
  find_path_.BindBlob(1, path);
  const std::int64_t id = find_path_.Step() ? find_path_.ColumnInt(0) : 0;
  find_path_.Reset();
  return id != 0 && ReadRow(id, record);
}

bool Table::Impl::SeekPath(std::string_view path) {
  if (!table_.side.path) return false;
  find_path_.BindBlob(1, path);
  const std::int64_t id = find_path_.Step() ? find_path_.ColumnInt(0) : 0;
  find_path_.Reset();
  if (id == 0 || !ReadRow(id, scratch_)) return false;
  cursor_.Found(cursor_.order().KeyOf(scratch_, id), id);
  return true;
}

bool Table::Impl::MoveToRowId(std::int64_t id) {
  if (id <= 0 || !ReadRow(id, scratch_)) return false;
  cursor_.Found(cursor_.order().KeyOf(scratch_, id), id);
  return true;
}

std::optional<std::vector<std::int64_t>> Table::Impl::RowsHolding(std::string_view text,
                                                                   std::size_t limit) {
  if (!text_index_.present()) return std::nullopt;
  const std::optional<std::vector<std::int64_t>> found =
      text_index_.Find(text, static_cast<std::int64_t>(limit));
  if (!found) return std::nullopt;
  const std::vector<std::int64_t>& ids = *found;
  // The index gives them by row id; each row's key puts it in its place in the current order.
  std::vector<std::pair<std::string, std::int64_t>> keyed;
  keyed.reserve(ids.size());
  for (const std::int64_t id : ids) {
    if (ReadRow(id, scratch_)) keyed.emplace_back(cursor_.order().KeyOf(scratch_, id), id);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::int64_t> ordered;
  ordered.reserve(keyed.size());
  for (const auto& entry : keyed) ordered.push_back(entry.second);
  return ordered;
}

std::vector<std::int64_t> Table::Impl::RowsWithContentHash(const ContentHashBytes& hash) {
  std::vector<std::pair<std::string, std::int64_t>> keyed;
  if (table_.side.content_hash) {
    if (!find_hash_.prepared()) {
      find_hash_ = Statement(db_.get(), "SELECT _id FROM " + quoted_table_ + " WHERE " +
                                            QuoteIdentifier(kContentHashColumn) + " = ?1");
    }
    Statement& rows = find_hash_;
    rows.BindBlob(1, {reinterpret_cast<const char*>(hash.data()), hash.size()});
    while (rows.Step()) {
      const std::int64_t id = rows.ColumnInt(0);
      if (ReadRow(id, scratch_)) keyed.emplace_back(cursor_.order().KeyOf(scratch_, id), id);
    }
    rows.Reset();
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::int64_t> ordered;
  ordered.reserve(keyed.size());
  for (const auto& entry : keyed) ordered.push_back(entry.second);
  return ordered;
}

std::vector<std::int64_t> Table::Impl::RowsWithPlainText(std::string_view value) {
  std::vector<std::int64_t> rows;
  if (table_.side.plain_key.empty()) return rows;
  if (!find_plain_key_.prepared()) {
    find_plain_key_ = Statement(db_.get(), "SELECT _id FROM " + quoted_table_ + " WHERE " +
                                               QuoteIdentifier(table_.side.plain_key.front()) +
                                               " = ?1 ORDER BY _id");
  }
  find_plain_key_.BindText(1, value);
  while (find_plain_key_.Step()) rows.push_back(find_plain_key_.ColumnInt(0));
  find_plain_key_.Reset();
  return rows;
}

void Table::Impl::ForEachDuplicateGroup(
    const std::function<void(std::span<const DuplicateRecord>)>& visit) {
  if (!table_.side.content_hash) return;
  cursor_.StopReading();
  const std::string hash = QuoteIdentifier(kContentHashColumn);
  std::string columns;
  for (const Column& column : table_.layout.columns) {
    columns += ", " + QuoteIdentifier(column.name);
  }
  // The inner query walks the hash index once; each group's rows are then found by a seek.
  Statement rows(db_.get(), "SELECT " + side_select_ + columns + ", _id FROM " + quoted_table_ +
                                " WHERE " + hash + " IN (SELECT " + hash + " FROM " +
                                quoted_table_ + " WHERE " + hash + " IS NOT NULL GROUP BY " +
                                hash + " HAVING count(*) > 1) ORDER BY " + hash + ", _id");
  std::vector<DuplicateRecord> group;
  const auto flush = [&] {
    if (group.size() > 1) visit(group);
    group.clear();
  };
  while (rows.Step()) {
    DuplicateRecord entry;
    entry.side = ReadSide(rows, 0, false);
    entry.record.resize(table_.layout.record_length);
    ReadRecord(rows, 2, table_.layout, entry.record);
    // A record without a path may be a member of an archive, which its plain columns tell;
    // such records are few, so they are read one at a time.
    if (!entry.side.path && !table_.side.plain_key.empty()) {
      select_plain_.BindInt(1, rows.ColumnInt(2 + static_cast<int>(table_.layout.columns.size())));
      if (select_plain_.Step()) entry.side.plain = ReadSide(select_plain_, 0, true).plain;
      select_plain_.Reset();
    }
    if (!group.empty() && group.front().side.content_hash != entry.side.content_hash) flush();
    group.push_back(std::move(entry));
  }
  flush();
}

// Fills a new index from the rows already there.
void Table::Impl::FillIndex(RowOrder& index) {
  Statement rows(db_.get(), "SELECT * FROM " + quoted_table_);
  while (rows.Step()) {
    ReadRecord(rows, 1, table_.layout, scratch_);
    const std::int64_t row_id = rows.ColumnInt(0);
    const std::string key = index.KeyOf(scratch_, row_id);
    if (index.definition().unique && index.FindKey(key) != 0) {
      Throw(ErrorKind::kRecord, ErrorCode::kDuplicate);
    }
    index.InsertKey(key, row_id);
  }
}

// Calls `f` with each index in the order Insert gives them their keys: the first unique one
// first, then the others in the order they were created.
template <typename F>
void Table::Impl::EachKeyOrder(F&& f) {
  if (first_unique_ != nullptr) f(*first_unique_);
  for (auto& index : indexes_) {
    if (index.get() != first_unique_) f(*index);
  }
}

void Table::Impl::FindFirstUnique() {
  first_unique_ = nullptr;
  for (auto& index : indexes_) {
    if (index->definition().unique && first_unique_ == nullptr) first_unique_ = index.get();
  }
}

// Views of the file --------------------------------------------------------------------------

bool Table::Impl::SnapshotOutdated() const {
  return !file_.snapshot_of.empty() && trovane::SnapshotOutdated(file_.snapshot_of);
}

void Table::Impl::TakePositionOf(const Impl& old) {
  const RowOrder& old_order = old.cursor_.order();
  RowOrder* order = old_order.by_row_id() ? &row_order_ : nullptr;
  for (auto& index : indexes_) {
    if (!old_order.by_row_id() && index->definition().name == old_order.definition().name) {
      order = index.get();
    }
  }
  if (order != nullptr) cursor_.TakePlaceOf(old.cursor_, *order);
}

// Table ----------------------------------------------------------------------------------------

std::unique_ptr<Table> Table::OpenTable(const std::string& path, std::string_view table_name,
                                        std::span<const std::uint8_t> layout, SideColumns side,
                                        const BuildProgress& progress,
                                        std::span<const IndexSpec> indexes) {
  return std::unique_ptr<Table>(new Table(
      std::make_unique<Impl>(OpenTableFile(path, table_name, layout, side, progress, indexes))));
}

std::unique_ptr<Table> Table::CreateTable(const std::string& path, std::string_view table_name,
                                          std::span<const std::uint8_t> layout,
                                          std::span<const IndexSpec> indexes, SideColumns side) {
  return std::unique_ptr<Table>(new Table(
      std::make_unique<Impl>(CreateTableFile(path, table_name, layout, indexes, side))));
}

Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Table> Table::OpenView() const {
  return std::unique_ptr<Table>(new Table(std::make_unique<Impl>(AnotherView(impl_->file()))));
}

Table::~Table() {
  if (!impl_) return;
  try {
    impl_->Rest();
  } catch (...) {
    // Nothing can be reported from here; the rows of the failed group are rolled back.
  }
}

void Table::CreateIndex(const IndexSpec& index) {
  if (WhyReadOnly()) throw *WhyReadOnly();
  impl_->CreateIndex(index);
}
std::vector<std::string> Table::IndexNames() const {
  return impl_->IndexNames();
}
std::string Table::CurrentIndexName() const {
  return impl_->CurrentIndexName();
}
void Table::SetIndex(std::string_view name) {
  impl_->SetIndex(name);
}

void Table::MoveFirst() {
  impl_->cursor().MoveFirst();
}
void Table::MoveLast() {
  impl_->cursor().MoveLast();
}
void Table::MoveNext() {
  impl_->cursor().MoveNext();
}
void Table::MovePrevious() {
  impl_->cursor().MovePrevious();
}
void Table::SeekKey(std::string_view text) {
  impl_->SeekKey(text);
}
bool Table::AtEnd() const {
  return impl_->cursor().AtEnd();
}
bool Table::AtStart() const {
  return impl_->cursor().AtStart();
}

void Table::RetrieveRecord(std::span<std::byte> record) {
  impl_->Retrieve(record);
}
void Table::InsertRecord(std::span<const std::byte> record, const SideFields& side) {
  if (WhyReadOnly()) throw *WhyReadOnly();
  impl_->Insert(record, side);
}
void Table::UpdateRecord(std::span<const std::byte> record) {
  if (WhyReadOnly()) throw *WhyReadOnly();
  impl_->Update(record, nullptr);
}
void Table::UpdateRecord(std::span<const std::byte> record, const SideFields& side) {
  if (WhyReadOnly()) throw *WhyReadOnly();
  impl_->Update(record, &side);
}
SideFields Table::RetrieveSideFields() {
  return impl_->RetrieveSide();
}
void Table::ForEachRecord(
    const std::function<void(std::span<const std::byte> record, SideFields&& side)>& visit) {
  impl_->ForEachRecord(visit);
}
bool Table::SeekPath(std::string_view path) {
  return impl_->SeekPath(path);
}
bool Table::ReadRecordByPath(std::string_view path, std::span<std::byte> record) {
  return impl_->ReadByPath(path, record);
}
std::int64_t Table::CurrentRowId() const {
  return impl_->cursor().OnRecord() ? impl_->cursor().id() : 0;
}
std::optional<std::vector<std::int64_t>> Table::RowsHolding(std::string_view text,
                                                            std::size_t limit) {
  return impl_->RowsHolding(text, limit);
}

bool Table::MoveToRowId(std::int64_t id) {
  return impl_->MoveToRowId(id);
}
void Table::RefuseKeyTwinsWithoutPath(std::string_view index) {
  impl_->RefuseKeyTwinsWithoutPath(index);
}
std::vector<std::int64_t> Table::RowsWithContentHash(const ContentHashBytes& hash) {
  return impl_->RowsWithContentHash(hash);
}

std::vector<std::int64_t> Table::RowsWithPlainText(std::string_view value) {
  return impl_->RowsWithPlainText(value);
}

void Table::ForEachDuplicateGroup(
    const std::function<void(std::span<const DuplicateRecord>)>& visit) {
  impl_->ForEachDuplicateGroup(visit);
}
void Table::DeleteRecord() {
  if (WhyReadOnly()) throw *WhyReadOnly();
  impl_->Delete();
}
std::int64_t Table::DeleteRows(std::span<const std::int64_t> ids) {
  if (WhyReadOnly()) throw *WhyReadOnly();
  return impl_->DeleteRows(ids);
}
void Table::ForEachPath(const std::function<bool(std::int64_t id, std::string_view path)>& visit) {
  impl_->ForEachPath(visit);
}
std::int32_t Table::RecordCount() {
  return impl_->RecordCount();
}

std::optional<std::int64_t> Table::RecordsBefore() {
  return impl_->RecordsBefore();
}

void Table::BeginGroup() {
  impl_->BeginGroup();
}
void Table::EndGroup() {
  impl_->EndGroup();
}
std::int64_t Table::GroupInsertsCommitted() const {
  return impl_->GroupInsertsCommitted();
}
const std::optional<Error>& Table::WhyReadOnly() const {
  return impl_->file().read_only;
}

// A read-only snapshot is given up, once a writer has opened the file, for a view through the
// writer's log: the writer may copy its log into the file once it has grown, which would change
// the pages under the snapshot. The position is kept. A view that cannot be had now is looked
// for again at the next wait; the snapshot stays meanwhile.
void Table::Idle() {
  impl_->Rest();
  if (!impl_->SnapshotOutdated()) return;
  std::unique_ptr<Impl> fresh;
  try {
    fresh = std::make_unique<Impl>(ViewThroughTheLog(impl_->file()));
  } catch (const Error&) {
    return;
  }
  fresh->TakePositionOf(*impl_);
  impl_ = std::move(fresh);
}

}  // namespace trovane
