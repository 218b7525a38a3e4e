#include "catalogue/table.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "catalogue/column_layout.h"
#include "catalogue/file_access.h"
#include "catalogue/file_publish.h"
#include "catalogue/key_order.h"
#include "catalogue/read_only_open.h"
#include "catalogue/record_codec.h"
#include "catalogue/sqlite_handle.h"
#include "catalogue/table_schema.h"
#include "errors.h"

namespace trovane {
namespace {

using Clock = std::chrono::steady_clock;

// A group of inserts is committed once its transaction is this old, so that a crash loses at
// most this much of an import and other programs see it progress.
constexpr auto kGroupCommitInterval = std::chrono::milliseconds(250);

// Another program writing the catalogue is waited for this long before "Database is busy".
constexpr int kBusyTimeoutMs = 5000;
constexpr auto kBusyTimeout = std::chrono::milliseconds(kBusyTimeoutMs);

// How often a write waiting for another program's tries again. SQLite's own wait sleeps ever
// longer between tries (up to a tenth of a second), and an import holds the file all but a
// moment every quarter second, so that wait kept missing the moment.
constexpr auto kBusyRetry = std::chrono::milliseconds(1);

// After a group of inserts is committed for its age, the next group starts no sooner than
// this: the moment in which a write of another program, trying every kBusyRetry, gets in
// instead of waiting for the whole import. At most 2% of an import that does nothing but
// insert; nothing when reading its files takes as long.
constexpr auto kGroupPause = std::chrono::milliseconds(5);

// Pages kept in this process's own memory (KiB). What matters is an import: a quarter
// second of grouped inserts into a large catalogue dirties tens of megabytes of index pages,
// and pages that do not fit are written to the WAL twice. 40 MiB was measured fastest for a
// million-row import while keeping the process under 64 MB.
constexpr int kCacheKiB = 40 * 1024;

// WAL pages between checkpoints. Each checkpoint copies the pages back into the file and waits
// for the disk; fewer, larger ones copy a page changed by several commits once. Measured on a
// million-row import against the default of 1,000 (which was a third slower) and 30,000.
constexpr int kCheckpointPages = 10000;

// Reads never go through a memory map of the file. A mapped page that cannot be read (a file cut
// short by another program, a disk read error) kills the program with SIGBUS, leaving the
// terminal raw and nothing reported; read with read(2), the same fault is an error SQLite
// reports. Measured on a million rows against a map of the whole file: steps in FileName order
// and RetrieveRecord cost the same, steps in an order that jumps about the rows table (FileSize)
// 3.9 instead of 1.4 us and a seek 17 instead of 11 us, each page being copied into the cache;
// the resident set stays under 60 MB instead of growing with the file.
constexpr std::int64_t kMmapBytes = 0;

// The flushes whose failure leaves unknown what the disk holds: the data may have reached it
// all the same, and a later start would find it.
bool IsFlushFailure(int extended_code) {
  return extended_code == SQLITE_IOERR_FSYNC || extended_code == SQLITE_IOERR_DIR_FSYNC;
}

// SQLite's busy handler: tries again every kBusyRetry until kBusyTimeout has passed since the
// first try. `context` is the deadline, set at the first try.
int RetryOften(void* context, int tries) {
  auto& deadline = *static_cast<Clock::time_point*>(context);
  const auto now = Clock::now();
  if (tries == 0) deadline = now + kBusyTimeout;
  if (now >= deadline) return 0;
  std::this_thread::sleep_for(kBusyRetry);
  return 1;
}

// Where the position is. kEmpty is the position of MoveFirst or MoveLast on an empty table:
// at start and at end both. kGap is the place of a deleted record: no record is current, but
// MoveNext and MovePrevious go on from there.
enum class Place { kStart, kEnd, kEmpty, kRecord, kGap };

// One order of the rows: an index, or the row id order (no index current). Its walks are
// range scans of one column; each is prepared when first needed and kept.
struct Order {
  IndexDefinition definition;
  bool by_row_id = false;
  std::string source;  // the quoted SQL table

  Statement first, last, at_or_after, after, before;  // walks
  Statement insert_key, delete_key, find_key;         // upkeep (indexes only)

  // A walk gives each row's key and id and then the row itself (`row_columns`, read from the
  // rows table as `r`), so the record a walk stands on is read without a second lookup.
  std::string Select(const char* comparison, const char* direction, const std::string& rows,
                     const std::string& row_columns) const {
    const std::string key = by_row_id ? "r._id" : "k.key";
    const std::string id = by_row_id ? "r._id" : "k.id";
    std::string sql = "SELECT " + key + ", " + id + ", " + row_columns + " FROM ";
    sql += by_row_id ? source + " AS r" : source + " AS k JOIN " + rows + " AS r ON r._id = k.id";
    if (*comparison != '\0') sql += " WHERE " + key + " " + comparison + " ?1";
    return sql + " ORDER BY " + key + direction;
  }
};

}  // namespace

struct Table::Impl {
  // A read-only table's lock on its file (read_only_open.h): declared before the connection,
  // so that it is let go only after the connection is closed.
  std::shared_ptr<void> file_lock;
  std::string snapshot_of;  // the file a read-only snapshot shows; empty for any other view
  Connection db;
  TableDefinition table;
  std::string quoted_table;
  std::string row_columns;  // the rows table's columns in layout order, as "r"."name", ...
  Order row_order;          // no index current
  std::vector<std::unique_ptr<Order>> indexes;  // in creation order
  Order* current = nullptr;                     // null: no index current

  Place place = Place::kStart;
  std::string key;              // the current (kRecord) or deleted (kGap) record's key in order()
  std::int64_t id = 0;          // the current record's row id
  Statement* active = nullptr;  // a walk positioned on the current record, still stepping
  bool active_forward = true;

  // The current record as this program last read or wrote it (valid when seen_valid): another
  // program may have changed or deleted it since, and an update or delete meant for what the
  // user saw must not land on something else.
  std::vector<std::byte> seen;
  bool seen_valid = false;

  bool grouping = false;
  bool group_open = false;  // a transaction of grouped inserts is open
  Clock::time_point group_started;
  Clock::time_point next_group_at;  // a group starts no sooner (kGroupPause)
  Clock::time_point busy_deadline;  // of the wait for another program (RetryOften)

  // Once a commit's flush has failed, what the disk holds is unknown until the program starts
  // again; every later write is refused with this error, which names the file and says so.
  // Empty while all is well.
  std::optional<Error> write_failure;

  // Whether trovane_table keeps the highest row id ever given (last_id); a file of the first
  // format lacks it and gains it in its first write transaction, which may still fail.
  bool has_last_id = false;
  bool last_id_added = false;  // by the open transaction
  std::int64_t group_inserts_open = 0;       // the group's inserts in the open transaction
  std::int64_t group_inserts_committed = 0;  // the group's inserts committed so far

  // While a transaction is open nobody else can write, so these stay true until it ends.
  std::int64_t count_change = 0;  // rows added minus rows removed, not yet in trovane_table
  std::int64_t next_id = 0;       // the row id the next insert takes; 0 when not known yet
  std::int64_t first_id = 0;      // the first row id given in this transaction; 0 when none
  std::int64_t ids_given = 0;     // the highest row id given in this transaction; 0 when none
  Order* first_unique = nullptr;  // the unique index whose key goes in first and so checks it

  Statement insert_row, update_row, delete_row, select_row, last_id;
  Statement read_count, add_count;
  Statement begin, commit, rollback;
  std::vector<std::byte> scratch;  // one record

  Impl(Connection connection, TableDefinition definition);

  Order& order() { return current != nullptr ? *current : row_order; }
  Statement& Prepared(Statement& statement, const std::string& sql) {
    if (!statement.prepared()) statement = Statement(db.get(), sql);
    return statement;
  }

  // Reading ------------------------------------------------------------------------------------

  // Ends the walk in progress. A stepping statement holds a read of the file open, so this
  // runs before every write and whenever the program waits.
  void StopReading() {
    if (active != nullptr) active->Reset();
    active = nullptr;
  }

  void BindKey(Statement& statement, const Order& o, std::string_view k) {
    if (o.by_row_id) {
      statement.BindInt(1, ReadInt64Key(k));
    } else {
      statement.BindBlob(1, k);
    }
  }

  // Steps `walk`; on a row, makes it current and keeps the walk going.
  bool Fetch(Statement& walk, bool forward) {
    active = nullptr;
    if (!walk.Step()) {
      walk.Reset();
      return false;
    }
    if (order().by_row_id) {
      key.clear();
      AppendInt64Key(key, walk.ColumnInt(0));
    } else {
      key.assign(walk.ColumnBytes(0));
    }
    id = walk.ColumnInt(1);
    place = Place::kRecord;
    seen_valid = false;
    active = &walk;
    active_forward = forward;
    return true;
  }

  // Starts `walk` from `from` (no bound when empty).
  bool Start(Statement& walk, bool forward, const std::string* from) {
    StopReading();
    if (from != nullptr) BindKey(walk, order(), *from);
    return Fetch(walk, forward);
  }

  Statement& Walk(Statement Order::*which) {
    Order& o = order();
    const char* comparison = "";
    const char* direction = "";
    if (which == &Order::last) direction = " DESC";
    if (which == &Order::at_or_after) comparison = ">=";
    if (which == &Order::after) comparison = ">";
    if (which == &Order::before) {
      comparison = "<";
      direction = " DESC";
    }
    return Prepared(o.*which, o.Select(comparison, direction, quoted_table, row_columns));
  }

  void MoveFirst() {
    if (!Start(Walk(&Order::first), true, nullptr)) place = Place::kEmpty;
  }
  void MoveLast() {
    if (!Start(Walk(&Order::last), false, nullptr)) place = Place::kEmpty;
  }

  void MoveNext() {
    switch (place) {
      case Place::kEnd:
        return;
      case Place::kStart:
      case Place::kEmpty:
        return MoveFirst();
      case Place::kRecord:
        if (active != nullptr && active_forward) {
          if (!Fetch(*active, true)) place = Place::kEnd;
          return;
        }
        [[fallthrough]];
      case Place::kGap:
        if (!Start(Walk(&Order::after), true, &key)) place = Place::kEnd;
        return;
    }
  }

  void MovePrevious() {
    switch (place) {
      case Place::kStart:
        return;
      case Place::kEnd:
      case Place::kEmpty:
        return MoveLast();
      case Place::kRecord:
        if (active != nullptr && !active_forward) {
          if (!Fetch(*active, false)) place = Place::kStart;
          return;
        }
        [[fallthrough]];
      case Place::kGap:
        if (!Start(Walk(&Order::before), false, &key)) place = Place::kStart;
        return;
    }
  }

  // Reads row `row_id` into `record`; false when there is none.
  bool ReadRow(std::int64_t row_id, std::span<std::byte> record) {
    Statement& select = select_row;
    select.BindInt(1, row_id);
    const bool found = select.Step();
    if (found) ReadRecord(select, 0, table.layout, record);
    select.Reset();
    return found;
  }

  std::string KeyIn(const Order& o, std::span<const std::byte> record, std::int64_t row_id) {
    if (o.by_row_id) {
      std::string k;
      AppendInt64Key(k, row_id);
      return k;
    }
    return RecordKey(table.layout, o.definition, record, row_id);
  }

  // Writing ------------------------------------------------------------------------------------

  void EndTransaction() {
    count_change = 0;
    next_id = 0;
    first_id = 0;
    ids_given = 0;
  }

  void RollbackQuietly() noexcept {
    // A current record inserted in the transaction is gone with it: no record is current, but
    // the place is kept, as after a delete.
    if (place == Place::kRecord && first_id != 0 && id >= first_id) place = Place::kGap;
    EndTransaction();
    if (last_id_added) has_last_id = false;
    last_id_added = false;
    if (sqlite3_get_autocommit(db.get()) == 0) {
      try {
        rollback.Run();
      } catch (...) {
        // The transaction is gone or the connection unusable; either way nothing stays open.
      }
    }
    group_open = false;
    group_inserts_open = 0;
  }

  // Commits the open transaction, with the row count and the highest row id brought up to
  // date in it.
  void Commit() {
    try {
      if (count_change != 0 || ids_given != 0) {
        add_count.BindInt(1, count_change);
        add_count.BindInt(3, ids_given);
        add_count.Run();
      }
      commit.Run();
    } catch (const Error& error) {
      const bool flush_failed = IsFlushFailure(sqlite3_extended_errcode(db.get()));
      RollbackQuietly();
      if (!flush_failed) throw;
      write_failure = error.WithNote(std::string(error_text::kUncertainWrite));
      RefuseWrites();
    } catch (...) {
      RollbackQuietly();
      throw;
    }
    EndTransaction();
    last_id_added = false;
    group_open = false;
    group_inserts_committed += group_inserts_open;
    group_inserts_open = 0;
  }

  void CommitGroup() {
    if (group_open) Commit();
  }

  // Runs `body` as one committed transaction, or, for an insert while grouping, inside the
  // group's transaction. A refused record (ErrorKind::kRecord) leaves nothing of itself behind
  // (InsertRecord takes out what it wrote), so it leaves a group intact; any other failure
  // rolls back what is uncommitted, since a half-written row would be worse than losing the
  // group. Nothing is written once a flush has failed.
  template <typename Body>
  void Write(bool groupable, Body&& body) {
    StopReading();
    if (write_failure) RefuseWrites();
    if (grouping && groupable) {
      if (!group_open) {
        if (const auto now = Clock::now(); now < next_group_at) {
          std::this_thread::sleep_for(next_group_at - now);
        }
        Begin();
        group_open = true;
        group_started = Clock::now();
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
      if (Clock::now() - group_started >= kGroupCommitInterval) {
        CommitGroup();
        next_group_at = Clock::now() + kGroupPause;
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

  [[noreturn]] void RefuseWrites() const {
    throw *write_failure;
  }

  // Starts a write transaction, giving a file of the first format its last_id first.
  void Begin() {
    begin.Run();
    if (has_last_id) return;
    try {
      if (!HasLastId()) {
        db.Execute("ALTER TABLE trovane_table ADD COLUMN last_id INTEGER NOT NULL DEFAULT 0");
        Statement upgrade(db.get(), "UPDATE trovane_table SET last_id = (SELECT "
                                    "coalesce(max(_id), 0) FROM " +
                                        quoted_table + ") WHERE name = ?1");
        upgrade.BindText(1, table.name);
        upgrade.Run();
        last_id_added = true;
      }
      PrepareIdStatements();
    } catch (...) {
      RollbackQuietly();
      throw;
    }
  }

  bool HasLastId() {
    return db.QueryInt("SELECT count(*) FROM pragma_table_info('trovane_table') "
                       "WHERE name = 'last_id'") != 0;
  }

  void PrepareIdStatements() {
    last_id = Statement(db.get(), "SELECT max(coalesce((SELECT max(_id) FROM " + quoted_table +
                                      "), 0), coalesce((SELECT last_id FROM trovane_table "
                                      "WHERE name = ?1), 0))");
    last_id.BindText(1, table.name);
    add_count = Statement(db.get(),
                          "UPDATE trovane_table SET row_count = row_count + ?1, "
                          "last_id = max(last_id, ?3) WHERE name = ?2");
    add_count.BindText(2, table.name);
    has_last_id = true;
  }

  void RequireCurrent() const {
    if (place != Place::kRecord) Throw(ErrorKind::kRecord, ErrorCode::kNoCurrentRecord);
  }

  void CheckLength(std::size_t length) const {
    if (length != table.layout.record_length) {
      Throw(ErrorKind::kCatalogue, ErrorCode::kTypeMismatch);
    }
  }

  // The row id holding `k` in a unique index, or 0.
  std::int64_t FindKey(Order& o, const std::string& k) {
    Statement& find = Prepared(o.find_key, "SELECT id FROM " + o.source + " WHERE key = ?1");
    find.BindBlob(1, k);
    const std::int64_t found = find.Step() ? find.ColumnInt(0) : 0;
    find.Reset();
    return found;
  }

  void InsertKey(Order& o, const std::string& k, std::int64_t row_id) {
    Statement& insert =
        Prepared(o.insert_key, "INSERT INTO " + o.source + "(key, id) VALUES(?1, ?2)");
    insert.BindBlob(1, k);
    insert.BindInt(2, row_id);
    insert.Run();
  }

  void DeleteKey(Order& o, const std::string& k) {
    Statement& erase = Prepared(o.delete_key, "DELETE FROM " + o.source + " WHERE key = ?1");
    erase.BindBlob(1, k);
    erase.Run();
  }

  // Row ids are never given twice, not even the highest after its row is deleted: another
  // program may still show that record, and its update or delete must not reach a new one.
  std::int64_t NextId() {
    if (next_id == 0) {
      next_id = (last_id.Step() ? last_id.ColumnInt(0) : 0) + 1;
      first_id = next_id;
    }
    last_id.Reset();
    return next_id;
  }

  // Reads the current row into `scratch` for an update or delete, refusing when it is no longer
  // what this program last read: deleted, changed, or (unread) holding another key.
  void ReadUnchanged() {
    const bool same =
        ReadRow(id, scratch) &&
        (seen_valid ? std::equal(scratch.begin(), scratch.end(), seen.begin(), seen.end())
                    : KeyIn(order(), scratch, id) == key);
    if (!same) Throw(ErrorKind::kRecord, ErrorCode::kRecordChanged);
  }

  void See(std::span<const std::byte> record) {
    seen.assign(record.begin(), record.end());
    seen_valid = true;
  }

  // Refuses `record` when a unique index already holds its key for another row. `skip` is
  // left to the insert of its key, which refuses a duplicate just as well at no extra cost.
  void CheckUnique(std::span<const std::byte> record, std::int64_t own_id,
                   const Order* skip = nullptr) {
    for (auto& index : indexes) {
      if (!index->definition.unique || index.get() == skip) continue;
      const std::int64_t holder = FindKey(*index, KeyIn(*index, record, 0));
      if (holder != 0 && holder != own_id) Throw(ErrorKind::kRecord, ErrorCode::kDuplicate);
    }
  }

  // Fills a new index from the rows already there.
  void FillIndex(Order& index) {
    Statement rows(db.get(), "SELECT * FROM " + quoted_table);
    while (rows.Step()) {
      ReadRecord(rows, 1, table.layout, scratch);
      const std::int64_t row_id = rows.ColumnInt(0);
      const std::string k = KeyIn(index, scratch, row_id);
      if (index.definition.unique && FindKey(index, k) != 0) {
        Throw(ErrorKind::kRecord, ErrorCode::kDuplicate);
      }
      InsertKey(index, k, row_id);
    }
  }

  // Calls `f` with each index in the order InsertRecord gives them their keys: the first
  // unique one first, then the others in the order they were created.
  template <typename F>
  void EachKeyOrder(F&& f) {
    if (first_unique != nullptr) f(*first_unique);
    for (auto& index : indexes) {
      if (index.get() != first_unique) f(*index);
    }
  }

  void FindFirstUnique() {
    first_unique = nullptr;
    for (auto& index : indexes) {
      if (index->definition.unique && first_unique == nullptr) first_unique = index.get();
    }
  }

  std::unique_ptr<Order> MakeOrder(const IndexDefinition& definition) {
    auto o = std::make_unique<Order>();
    o->definition = definition;
    o->source = QuoteIdentifier(IndexTableName(table.name, definition.name));
    return o;
  }

  std::int64_t VmSteps() const {
    std::int64_t steps = 0;
    const auto add = [&steps](const Order& o) {
      for (const Statement* s : {&o.first, &o.last, &o.at_or_after, &o.after, &o.before}) {
        steps += s->VmSteps();
      }
    };
    add(row_order);
    for (const auto& index : indexes)
      add(*index);
    return steps;
  }
};

Table::Impl::Impl(Connection connection, TableDefinition definition)
    : db(std::move(connection)), table(std::move(definition)) {
  quoted_table = QuoteIdentifier(table.name);
  row_order.by_row_id = true;
  row_order.source = quoted_table;
  for (const IndexDefinition& index : table.indexes) {
    indexes.push_back(MakeOrder(index));
  }
  FindFirstUnique();
  scratch.resize(table.layout.record_length);

  std::string columns;
  std::string parameters;
  std::string assignments;
  int n = 0;
  for (const Column& column : table.layout.columns) {
    ++n;
    const std::string name = QuoteIdentifier(column.name);
    columns += ", " + name;
    row_columns += (n > 1 ? ", r." : "r.") + name;
    parameters += ", ?" + std::to_string(n + 1);
    assignments += (n > 1 ? ", " : "") + name + " = ?" + std::to_string(n);
  }
  insert_row = Statement(db.get(), "INSERT INTO " + quoted_table + "(_id" + columns +
                                       ") VALUES(?1" + parameters + ")");
  update_row = Statement(db.get(), "UPDATE " + quoted_table + " SET " + assignments +
                                       " WHERE _id = ?" + std::to_string(n + 1));
  delete_row = Statement(db.get(), "DELETE FROM " + quoted_table + " WHERE _id = ?1");
  select_row = Statement(
      db.get(), "SELECT " + columns.substr(2) + " FROM " + quoted_table + " WHERE _id = ?1");
  read_count = Statement(db.get(), "SELECT row_count FROM trovane_table WHERE name = ?1");
  read_count.BindText(1, table.name);
  if (HasLastId()) PrepareIdStatements();
  sqlite3_busy_handler(db.get(), RetryOften, &busy_deadline);
  begin = Statement(db.get(), "BEGIN IMMEDIATE");
  commit = Statement(db.get(), "COMMIT");
  rollback = Statement(db.get(), "ROLLBACK");
}

namespace {

// What every connection to a table's file is given.
void Tune(Connection& db) {
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  db.Execute("PRAGMA cache_size = -" + std::to_string(kCacheKiB) +
             "; PRAGMA mmap_size = " + std::to_string(kMmapBytes));
}

// Runs `open`, naming `path` in any error of the file: the user is told which file to look at,
// by the name they gave it, whatever name SQLite or a temporary file knew it by.
template <typename Open>
auto NamingPath(const std::string& path, Open&& open) -> decltype(open()) {
  try {
    return open();
  } catch (const Error& error) {
    if (error.kind() != ErrorKind::kCatalogue || error.path() == path) throw;
    throw error.WithPath(path);
  }
}

// Opens a file already checked to hold the table, for reading and writing.
std::unique_ptr<Table> OpenChecked(const std::string& path, TableDefinition definition) {
  // One thread uses a table, so SQLite's own locking of the connection is not needed.
  Connection db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  Tune(db);
  db.Execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA wal_autocheckpoint = " +
             std::to_string(kCheckpointPages));
  return std::make_unique<Table>(
      std::make_unique<Table::Impl>(std::move(db), std::move(definition)));
}

// A read-only look at a file in WAL mode makes SQLite create the file's log and shared-memory
// index beside it, and a read-only connection cannot remove them when it closes. A file
// refused as no catalogue is left as it was found, so those are removed again when this look
// made them and the log is still empty.
class CompanionFiles {
 public:
  explicit CompanionFiles(const std::string& path)
      : log_(path + "-wal"),
        index_(path + "-shm"),
        had_log_(Exists(log_)),
        had_index_(Exists(index_)) {}

  void RemoveWhatTheLookMade() const {
    struct stat st {};
    if (had_log_ || stat(log_.c_str(), &st) != 0 || st.st_size != 0) return;
    unlink(log_.c_str());
    if (!had_index_) unlink(index_.c_str());
  }

 private:
  static bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }

  std::string log_;
  std::string index_;
  bool had_log_;
  bool had_index_;
};

// Checks, for a user who may write it, that the file holds the table, without changing it.
TableDefinition Check(const std::string& path, std::string_view table_name,
                      std::span<const std::uint8_t> layout) {
  const CompanionFiles companions(path);
  try {
    // Read-only, so that a file that is not a catalogue stays exactly as it was: even
    // switching it to WAL would rewrite its header.
    Connection db(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    TableDefinition definition = ReadTableDefinition(db, table_name, layout);
    db.Close();
    return definition;
  } catch (const Error& error) {
    // A busy catalogue is someone else's, in use: its files are theirs.
    if (error.code() != ErrorCode::kBusy) companions.RemoveWhatTheLookMade();
    throw;
  }
}

// Opens the file for a user who may read but not write it (read_only_open.h): every change
// is refused with "Permission denied". `lock` is the lock of an earlier view of the same file.
std::unique_ptr<Table::Impl> OpenForReading(const std::string& path, std::string_view table_name,
                                            std::span<const std::uint8_t> layout,
                                            std::shared_ptr<void> lock = nullptr) {
  ReadOnlyConnection opened =
      OpenReadOnly(path, std::chrono::milliseconds(kBusyTimeoutMs), std::move(lock));
  Tune(opened.db);
  TableDefinition definition = ReadTableDefinition(opened.db, table_name, layout);
  auto impl = std::make_unique<Table::Impl>(std::move(opened.db), std::move(definition));
  impl->file_lock = std::move(opened.lock);
  if (opened.snapshot) impl->snapshot_of = path;
  return impl;
}

// A read-only snapshot is given up, once a writer has opened the file, for a view through the
// writer's log: the writer may copy its log into the file once it has grown, which would change
// the pages under the snapshot. The position is kept. A view that cannot be had now is looked
// for again at the next wait; the snapshot stays meanwhile.
void LookThroughTheLog(std::unique_ptr<Table::Impl>& impl) {
  Table::Impl& old = *impl;
  std::unique_ptr<Table::Impl> fresh;
  try {
    fresh = OpenForReading(old.snapshot_of, old.table.name, old.table.layout_bytes, old.file_lock);
  } catch (const Error&) {
    return;
  }
  if (old.current != nullptr) {
    for (auto& index : fresh->indexes) {
      if (index->definition.name == old.current->definition.name) fresh->current = index.get();
    }
  }
  if (old.current == nullptr || fresh->current != nullptr) {
    fresh->place = old.place;
    fresh->key = old.key;
    fresh->id = old.id;
  }
  impl = std::move(fresh);
}

}  // namespace

std::unique_ptr<Table> Table::OpenTable(const std::string& path, std::string_view table_name,
                                        std::span<const std::uint8_t> layout) {
  CheckName(table_name);
  ParseLayout(layout);
  return NamingPath(path, [&] {
    RequireRegularFile(path);
    if (!MayWrite(path)) {
      return std::make_unique<Table>(OpenForReading(path, table_name, layout));
    }
    RemoveStrangersEmptyLog(path);
    return OpenChecked(path, Check(path, table_name, layout));
  });
}

std::unique_ptr<Table> Table::CreateTable(const std::string& path, std::string_view table_name,
                                          std::span<const std::uint8_t> layout,
                                          std::span<const IndexSpec> indexes) {
  CheckName(table_name);
  TableDefinition definition;
  definition.name = std::string(table_name);
  definition.layout_bytes.assign(layout.begin(), layout.end());
  definition.layout = ParseLayout(layout);
  for (const IndexSpec& requested : indexes) {
    IndexDefinition index = ResolveIndex(requested, definition.layout);
    for (const IndexDefinition& other : definition.indexes) {
      if (strcasecmp(other.name.c_str(), index.name.c_str()) == 0) {
        Throw(ErrorKind::kCatalogue, ErrorCode::kInvalidName);
      }
    }
    definition.indexes.push_back(std::move(index));
  }

  bool published = false;
  NamingPath(path, [&] {
    // Built under another name and renamed into place, so that no one, not even this program
    // after a crash, ever sees a catalogue without all its indexes. The temporary file's lock
    // ends before the catalogue is opened: closing its descriptor would end SQLite's locks.
    const SiblingTempFile temp_file(path);
    const std::string& temp = temp_file.name();
    try {
      Connection db(temp, SQLITE_OPEN_READWRITE);
      // Nobody else sees the file until it is renamed into place, and PublishFile flushes it
      // to the disk first: one flush instead of one for every step of building it.
      db.Execute("PRAGMA synchronous = FULL; PRAGMA journal_mode = WAL; BEGIN IMMEDIATE");
      CreateTableObjects(db, definition);
      for (const IndexDefinition& index : definition.indexes) {
        CreateIndexObjects(db, definition, index);
      }
      db.Execute("COMMIT");
      // Everything into the file itself: the WAL file does not travel with the rename.
      db.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
      db.Close();
      if (::access((temp + "-wal").c_str(), F_OK) == 0) {
        Throw(ErrorKind::kCatalogue, ErrorCode::kDeviceIo);
      }
      published = PublishFile(temp, path);
      // Another program created the catalogue meanwhile: that one is used.
      if (!published) RemoveDatabaseFiles(temp);
    } catch (...) {
      RemoveDatabaseFiles(temp);
      throw;
    }
  });
  if (!published) return OpenTable(path, table_name, layout);
  return NamingPath(path, [&] { return OpenChecked(path, std::move(definition)); });
}

Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Table::~Table() {
  if (!impl_) return;
  impl_->StopReading();
  try {
    impl_->CommitGroup();
  } catch (...) {
    // Nothing can be reported from here; the rows of the failed group are rolled back.
  }
}

void Table::CreateIndex(const IndexSpec& requested) {
  Impl& t = *impl_;
  IndexDefinition index = ResolveIndex(requested, t.table.layout);
  for (const IndexDefinition& other : t.table.indexes) {
    if (strcasecmp(other.name.c_str(), index.name.c_str()) == 0) {
      Throw(ErrorKind::kCatalogue, ErrorCode::kInvalidName);
    }
  }
  auto order = t.MakeOrder(index);
  t.Write(false, [&] {
    CreateIndexObjects(t.db, t.table, index);
    t.FillIndex(*order);
  });
  t.table.indexes.push_back(std::move(index));
  t.indexes.push_back(std::move(order));
  t.FindFirstUnique();
}

std::string Table::CurrentIndexName() const {
  return impl_->current != nullptr ? impl_->current->definition.name : std::string();
}

std::vector<std::string> Table::IndexNames() const {
  std::vector<std::string> names;
  for (const IndexDefinition& index : impl_->table.indexes)
    names.push_back(index.name);
  return names;
}

void Table::SetIndex(std::string_view name) {
  Impl& t = *impl_;
  Order* target = nullptr;
  if (!name.empty()) {
    for (auto& index : t.indexes) {
      if (index->definition.name == name) target = index.get();
    }
    if (target == nullptr) Throw(ErrorKind::kCatalogue, ErrorCode::kIndexNotFound);
  }
  t.StopReading();
  if (t.place == Place::kRecord && t.ReadRow(t.id, t.scratch)) {
    t.current = target;
    t.key = t.KeyIn(t.order(), t.scratch, t.id);
    return;
  }
  t.current = target;
  if (t.place != Place::kEnd && t.place != Place::kEmpty) t.place = Place::kStart;
}

void Table::MoveFirst() {
  impl_->MoveFirst();
}
void Table::MoveLast() {
  impl_->MoveLast();
}
void Table::MoveNext() {
  impl_->MoveNext();
}
void Table::MovePrevious() {
  impl_->MovePrevious();
}

void Table::SeekKey(std::string_view text) {
  Impl& t = *impl_;
  if (t.current == nullptr) Throw(ErrorKind::kCatalogue, ErrorCode::kNullIndex);
  const Column& column = t.table.layout.columns[t.current->definition.columns.front()];
  std::string from;
  if (column.type == ColumnType::kText) {
    from = TextColumnKey(text, column.width);
  } else {
    // A number typed as text, blanks around it allowed.
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    std::int64_t value = 0;
    const char* begin = first == std::string_view::npos ? text.data() : text.data() + first;
    const char* end = first == std::string_view::npos ? begin : text.data() + last + 1;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end) Throw(ErrorKind::kCatalogue, ErrorCode::kTypeMismatch);
    const std::int64_t low = column.type == ColumnType::kInt16
                                 ? std::numeric_limits<std::int16_t>::min()
                                 : std::numeric_limits<std::int32_t>::min();
    const std::int64_t high = column.type == ColumnType::kInt16
                                  ? std::numeric_limits<std::int16_t>::max()
                                  : std::numeric_limits<std::int32_t>::max();
    if (value > high) {
      t.StopReading();
      t.place = Place::kEnd;
      return;
    }
    value = std::max(value, low);
    if (column.type == ColumnType::kInt16) {
      AppendInt16Key(from, static_cast<std::int16_t>(value));
    } else {
      AppendInt32Key(from, static_cast<std::int32_t>(value));
    }
  }
  if (!t.Start(t.Walk(&Order::at_or_after), true, &from)) t.place = Place::kEnd;
}

bool Table::AtEnd() const {
  return impl_->place == Place::kEnd || impl_->place == Place::kEmpty;
}

bool Table::AtStart() const {
  return impl_->place == Place::kStart || impl_->place == Place::kEmpty;
}

void Table::RetrieveRecord(std::span<std::byte> record) {
  Impl& t = *impl_;
  t.CheckLength(record.size());
  t.RequireCurrent();
  // The walk that found the record holds it already.
  if (t.active != nullptr) {
    ReadRecord(*t.active, 2, t.table.layout, record);
  } else if (!t.ReadRow(t.id, record)) {
    Throw(ErrorKind::kRecord, ErrorCode::kNoCurrentRecord);
  }
  t.See(record);
}

void Table::InsertRecord(std::span<const std::byte> record) {
  Impl& t = *impl_;
  t.CheckLength(record.size());
  std::int64_t new_id = 0;
  std::string new_key;
  t.Write(true, [&] {
    t.CheckUnique(record, 0, t.first_unique);
    new_id = t.NextId();
    // The first unique key goes in first: when it is refused, nothing has been written. Any
    // other key refused (a leftover of some damage) is refused after the row went in, and
    // inside a group, whose other rows stay, what went in is taken out again.
    int keys_in = 0;
    bool row_in = false;
    try {
      if (t.first_unique != nullptr) {
        t.InsertKey(*t.first_unique, t.KeyIn(*t.first_unique, record, new_id), new_id);
        ++keys_in;
      }
      BindRecord(t.insert_row, 2, t.table.layout, record);
      t.insert_row.BindInt(1, new_id);
      t.insert_row.Run();
      row_in = true;
      for (auto& index : t.indexes) {
        if (index.get() == t.first_unique) continue;
        t.InsertKey(*index, t.KeyIn(*index, record, new_id), new_id);
        ++keys_in;
      }
    } catch (const Error& error) {
      if (error.kind() == ErrorKind::kRecord) {
        t.EachKeyOrder([&](Order& index) {
          if (keys_in-- > 0) t.DeleteKey(index, t.KeyIn(index, record, new_id));
        });
        if (row_in) {
          t.delete_row.BindInt(1, new_id);
          t.delete_row.Run();
        }
      }
      throw;
    }
    ++t.count_change;
    t.ids_given = new_id;
    ++t.next_id;
    new_key = t.KeyIn(t.order(), record, new_id);
  });
  t.place = Place::kRecord;
  t.id = new_id;
  t.key = std::move(new_key);
  t.See(record);
  if (t.grouping) ++(t.group_open ? t.group_inserts_open : t.group_inserts_committed);
}

void Table::UpdateRecord(std::span<const std::byte> record) {
  Impl& t = *impl_;
  t.CheckLength(record.size());
  t.RequireCurrent();
  std::string new_key;
  t.Write(false, [&] {
    t.ReadUnchanged();
    t.CheckUnique(record, t.id);
    BindRecord(t.update_row, 1, t.table.layout, record);
    t.update_row.BindInt(static_cast<int>(t.table.layout.columns.size()) + 1, t.id);
    t.update_row.Run();
    for (auto& index : t.indexes) {
      const std::string old_key = t.KeyIn(*index, t.scratch, t.id);
      std::string changed = t.KeyIn(*index, record, t.id);
      if (changed == old_key) continue;
      t.DeleteKey(*index, old_key);
      t.InsertKey(*index, changed, t.id);
    }
    new_key = t.KeyIn(t.order(), record, t.id);
  });
  t.key = std::move(new_key);
  t.See(record);
}

void Table::DeleteRecord() {
  Impl& t = *impl_;
  t.RequireCurrent();
  t.Write(false, [&] {
    t.ReadUnchanged();
    for (auto& index : t.indexes) {
      t.DeleteKey(*index, t.KeyIn(*index, t.scratch, t.id));
    }
    t.delete_row.BindInt(1, t.id);
    t.delete_row.Run();
    --t.count_change;
  });
  t.place = Place::kGap;
}

std::int32_t Table::RecordCount() {
  Statement& count = impl_->read_count;
  const std::int64_t rows = count.Step() ? count.ColumnInt(0) : 0;
  count.Reset();
  return static_cast<std::int32_t>(rows + impl_->count_change);
}

void Table::BeginGroup() {
  impl_->grouping = true;
  impl_->group_inserts_open = 0;
  impl_->group_inserts_committed = 0;
}

std::int64_t Table::GroupInsertsCommitted() const {
  return impl_->group_inserts_committed;
}

void Table::EndGroup() {
  impl_->grouping = false;
  impl_->StopReading();
  impl_->CommitGroup();
}

void Table::Idle() {
  impl_->StopReading();
  impl_->CommitGroup();
  if (!impl_->snapshot_of.empty() && SnapshotOutdated(impl_->snapshot_of)) {
    LookThroughTheLog(impl_);
  }
}

std::string Table::CheckIntegrity() {
  Impl& t = *impl_;
  t.StopReading();
  t.CommitGroup();
  {
    Statement check(t.db.get(), "PRAGMA integrity_check");
    std::string answer;
    while (check.Step()) {
      if (!answer.empty()) answer += '\n';
      answer += check.ColumnBytes(0);
    }
    if (answer != "ok") return answer;
  }
  const std::int64_t rows = t.db.QueryInt("SELECT count(*) FROM " + t.quoted_table);
  if (rows != RecordCount()) return "the stored row count is " + std::to_string(RecordCount());
  for (auto& index : t.indexes) {
    const std::string& name = index->definition.name;
    if (t.db.QueryInt("SELECT count(*) FROM " + index->source) != rows) {
      return "index " + name + " does not hold one key per row";
    }
    Statement all(t.db.get(), "SELECT * FROM " + t.quoted_table);
    while (all.Step()) {
      ReadRecord(all, 1, t.table.layout, t.scratch);
      const std::int64_t row_id = all.ColumnInt(0);
      if (t.FindKey(*index, t.KeyIn(*index, t.scratch, row_id)) != row_id) {
        return "index " + name + " lacks the key of row " + std::to_string(row_id);
      }
    }
  }
  return "ok";
}

std::int64_t Table::VirtualMachineSteps() const {
  return impl_->VmSteps();
}

}  // namespace trovane
