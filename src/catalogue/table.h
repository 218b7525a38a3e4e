#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "errors.h"

namespace trovane {

// One index of a table: its name, whether it forbids two rows equal in all its columns, and its
// key columns in order.
struct IndexSpec {
  std::string_view name;
  bool unique;
  std::span<const std::string_view> columns;
};

// The columns a table may keep beside its fixed-layout records, outside the record: which of
// them it has is declared when it is created or opened.
//  - Path: a file's path as the file system's bytes (any bytes), or none; no two records have
//    the same path, so "is this file in the table" is one seek.
//  - ContentHash: 16 bytes (a hash of the file's content), or none; indexed, so the records
//    with equal hashes are found together.
//  - plain: columns of no index (but plain_key's), each a text or an integer, or none; a table
//    has all of them or, read-only from a file made before the last of them, the first of them
//    that the file has (perhaps none). A record may give fewer values than the table has
//    columns: the ones after them are none.
// And a substring index over `searched` (text columns of the record or plain text columns) and
// the path: which rows hold a text anywhere inside one of them (RowsHolding), kept with every
// write. Empty: none.
struct PlainColumn {
  std::string_view name;
  bool integer = false;
};

struct SideColumns {
  bool path = false;
  bool content_hash = false;
  std::span<const std::string_view> searched;
  std::span<const PlainColumn> plain = {};
  // Plain columns (names among `plain`) that together key the rows where the first is not none:
  // no two such rows hold the same values in all of them ("Duplicate value for unique index"),
  // and the rows with a value in the first are found at one seek (RowsWithPlainText). Empty:
  // no such key.
  std::span<const std::string_view> plain_key = {};
};

// A plain side column's value: none, an integer or a text.
using PlainValue = std::variant<std::monostate, std::int64_t, std::string>;

// Called now and then while an index is made over rows already there: how many of `total`
// rows are done.
using BuildProgress = std::function<void(std::int64_t done, std::int64_t total)>;

using ContentHashBytes = std::array<std::uint8_t, 16>;

// The side columns' values of one record; none where the table lacks the column.
struct SideFields {
  std::optional<std::string> path;
  std::optional<ContentHashBytes> content_hash;
  // One value for each plain column, in their order; empty for none in each (and always when
  // the table has no plain columns).
  std::vector<PlainValue> plain = {};

  bool operator==(const SideFields&) const = default;
};

// One record of a group of records with the same content hash.
struct DuplicateRecord {
  std::vector<std::byte> record;
  SideFields side;
};

// A record a change of many is meant for, as the caller last read it: its row id and the
// fingerprint of its bytes then (RecordFingerprint).
struct SeenRecord {
  std::int64_t id = 0;
  std::uint64_t fingerprint = 0;
};
std::uint64_t RecordFingerprint(std::span<const std::byte> record);

// What a change of many records did: how many it changed, and how many it left alone because
// another program had changed or deleted them since they were read.
struct BatchOutcome {
  std::int64_t done = 0;
  std::int64_t changed_meanwhile = 0;
};

// The table engine: one table of fixed-layout rows in a database file, with named indexes, a
// current index and a position that is on a record, before the first (at start) or past the
// last (at end). Rows travel as their record bytes, laid out as the column layout says.
//
// The position is on a record (AtStart and AtEnd both false, RetrieveRecord works), at start,
// at end, or, in a table without rows after MoveFirst or MoveLast, at start and at end both.
// There is one more: after DeleteRecord no record is current (neither AtStart nor AtEnd, and
// RetrieveRecord, UpdateRecord and DeleteRecord give "No current record"), but the deleted
// record's place is kept for MoveNext and MovePrevious. A refused call leaves the position as
// it was unless its comment says otherwise.
//
// Every write is committed before the call returns, unless a group of inserts is open. Errors
// are trovane::Error with the engine's texts (errors.h).
//
// Other programs may use the same file at the same time. Each write waits up to 5 seconds for
// another program's ("Database is busy"), and a group of inserts leaves a moment between its
// transactions in which the others' writes get in. Row ids are never given twice.
//
// When a commit's flush to the disk fails, nobody can tell whether the change is on the disk:
// the error's text gets a second line that says so (error_text::kUncertainWrite), and every
// later write of this table is refused with the same text; reading goes on.
class Table {
 public:
  // Opens `table_name` in the existing database file at `path`, with no index current and the
  // position at start. A file that is not such a database is never modified: "Database needs
  // repair", "Table not found", "Type mismatch". A table of this engine that lacks side columns
  // in `side` gains them (empty, with their indexes) in one transaction when this user may
  // write the file; every row, id and order stays; `progress` is called while a substring
  // index is made for the rows. Opened read-only, the file is left as it is, a missing side
  // column reads as none everywhere, and a missing substring index leaves RowsHolding none.
  // An index that the file has as unique and `indexes` names as not unique becomes so when this
  // user may write the file, in one transaction: its rows keep their order, ties then walking
  // in the order the rows were added; read-only, it stays unique.
  static std::unique_ptr<Table> OpenTable(const std::string& path, std::string_view table_name,
                                          std::span<const std::uint8_t> layout,
                                          SideColumns side = {},
                                          const BuildProgress& progress = {},
                                          std::span<const IndexSpec> indexes = {});

  // Creates the database file at `path` holding the table and its indexes, all in one
  // transaction: a crash leaves either no catalogue or a whole one. An existing 0-byte file is
  // taken as absent. Opened as OpenTable opens.
  static std::unique_ptr<Table> CreateTable(const std::string& path, std::string_view table_name,
                                            std::span<const std::uint8_t> layout,
                                            std::span<const IndexSpec> indexes,
                                            SideColumns side = {});

  // Another table on this one's file, opened as this one was (a read-only one shares its lock,
  // which must not end while either is open), with no index current and the position at start:
  // a second cursor over the same rows, whose moves leave this table's position alone.
  std::unique_ptr<Table> OpenView() const;

  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Adds an index over the rows already there, in one transaction: "Invalid name" for a name
  // taken or malformed, "Invalid column", "Duplicate value for unique index". The current
  // index and the position stay.
  void CreateIndex(const IndexSpec& index);
  // The table's indexes in the order they were created.
  std::vector<std::string> IndexNames() const;
  // Empty when no index is current (so right after opening).
  std::string CurrentIndexName() const;
  // Makes `name` the current index ("Index not found" when there is none). On a record that is
  // still there: the same record stays current, in the new order. At end: stays at end.
  // Otherwise (at start, after DeleteRecord, or a current record another program deleted): at
  // start. The empty name makes no index current: moves then follow the order in which rows
  // were added.
  void SetIndex(std::string_view name);

  // On the first record; in a table without rows, at start and at end both.
  void MoveFirst();
  // On the last record; in a table without rows, at start and at end both.
  void MoveLast();
  // On the record after the current one, or after the deleted record's place; when there is
  // none: at end. At start: as MoveFirst. At end: stays at end.
  void MoveNext();
  // On the record before the current one, or before the deleted record's place; when there is
  // none: at start. At end: as MoveLast. At start: stays at start.
  void MovePrevious();
  // On the first record whose first key column is at or after `text` (case and trailing blanks
  // not counting, `text` cut to that column's width); when there is none: at end. A numeric
  // first column takes `text` as a decimal number ("Type mismatch", the position unchanged,
  // when it is none). With no index current: "Invalid operation on NULL index".
  void SeekKey(std::string_view text);
  bool AtEnd() const;
  bool AtStart() const;

  // Copies the current record into `record`: "No current record" when there is none, or when
  // another program has deleted it (the position stays).
  void RetrieveRecord(std::span<std::byte> record);
  // The new record becomes current, with `side` beside it. A refused insert ("Duplicate value
  // for unique index", for a path too; "Invalid column" for a side field the table lacks)
  // leaves the position as it was and writes nothing.
  void InsertRecord(std::span<const std::byte> record, const SideFields& side = {});
  // The updated record stays current, at its new place in the current order. Update and delete
  // act only on the record as this table last read it (RetrieveRecord, or the insert or update
  // that made it current; or, when it was not read, the key a move found): when another program
  // has changed or deleted it since, "Record changed by another program" and nothing is
  // written; the position stays.
  void UpdateRecord(std::span<const std::byte> record);
  // The same, and the record's side fields become `side` (a field that is none is cleared).
  // Whether another program changed the side fields alone is not looked at.
  void UpdateRecord(std::span<const std::byte> record, const SideFields& side);
  // The current record's side fields: "No current record" as RetrieveRecord.
  SideFields RetrieveSideFields();
  // Calls `visit` with each record of the current order, from the first, and all its side
  // fields, read by one walk: a pass over every record that wants everything (an export) costs
  // no lookup of its own per record. `visit` may take the side fields' values and must not use
  // this table. Afterwards the table is at end, in the same order; when `visit` throws, the
  // position stays where it was before the call.
  void ForEachRecord(
      const std::function<void(std::span<const std::byte> record, SideFields&& side)>& visit);
  // Makes the record whose path is `path` current, at its place in the current order, as a
  // move would; true. When there is none (or the table has no Path column): false, and the
  // position stays.
  bool SeekPath(std::string_view path);
  // Reads the record whose path is `path` into `record` without moving: true. When there is
  // none (or the table has no Path column): false, and `record` is untouched. For asking
  // "is this file catalogued, and as what" of every file of a listing at one seek each.
  bool ReadRecordByPath(std::string_view path, std::span<std::byte> record);
  // The current record's row id: a name for it that stays while the record exists, whatever
  // is written meanwhile; 0 when no record is current.
  std::int64_t CurrentRowId() const;
  // Makes row `id` current, at its place in the current order, as a move would; true. When
  // there is no such row: false, and the position stays.
  bool MoveToRowId(std::int64_t id);
  // The row ids of the records whose searched texts or path may hold `text` (case not counting
  // for letters), in the current order: every record holding it is among them, with perhaps a
  // few that hold only its pieces, so the caller looks at each. None when the table cannot tell
  // at once: it has no substring index, `text` is not UTF-8, or has one or two characters other
  // than printable ASCII, or more than `limit` records may hold it. The position stays.
  std::optional<std::vector<std::int64_t>> RowsHolding(std::string_view text, std::size_t limit);
  // From now on, for this open table: in `index` (an index that is not unique), a record
  // without a path (nor a value in the plain key's first column) is refused with "Duplicate
  // value for unique index" when another such record has its key. So records typed by hand
  // keep the uniqueness that copies of a file at two paths, or in two archives, do not have.
  // Nothing is stored in the file. "Index not found" when the table has no such index.
  void RefuseKeyTwinsWithoutPath(std::string_view index);
  // The row ids of the records whose content hash is `hash`, in the current order (none when the
  // table has no ContentHash column). The position stays.
  std::vector<std::int64_t> RowsWithContentHash(const ContentHashBytes& hash);
  // The row ids of the records whose first plain key column (SideColumns::plain_key) holds the
  // text `value`, in the order they were added; none when the table has no such key. The
  // position stays.
  std::vector<std::int64_t> RowsWithPlainText(std::string_view value);
  // Calls `visit` once for each group of two or more records with the same content hash
  // (each with its path and hash, and the plain fields of one without a path in a table with
  // a plain key), in the order of the hashes, each group in the order its rows were added.
  // `visit` must not use this table. The position stays.
  void ForEachDuplicateGroup(const std::function<void(std::span<const DuplicateRecord>)>& visit);
  // Calls `visit` with the row id and path of every record that has a path, in row id order,
  // until it answers false. `visit` must not use this table. The position stays.
  void ForEachPath(const std::function<bool(std::int64_t id, std::string_view path)>& visit);
  // No record is current afterwards, but the place is kept: MoveNext goes to the record after
  // the deleted one, MovePrevious to the one before; SetIndex goes to the start.
  void DeleteRecord();
  // Deletes the rows `ids` in one transaction: all of them or, when it fails, none. An id with
  // no row (another program deleted it meanwhile) is passed over. Returns how many rows were
  // deleted. When the current record is among them the position is as after DeleteRecord;
  // otherwise it stays.
  std::int64_t DeleteRows(std::span<const std::int64_t> ids);
  // Changes each of `records` by `change` (given its row id and bytes, it makes the bytes what is
  // stored), all
  // in one transaction: a refusal or failure anywhere writes nothing. A record another program
  // has changed or deleted since it was read is left alone and counted. A current record among
  // them stays current, at its new place.
  BatchOutcome ChangeRecords(std::span<const SeenRecord> records,
                             const std::function<void(std::int64_t, std::span<std::byte>)>& change);
  // Deletes each of `records`, all in one transaction, leaving alone (and counting) those
  // another program has changed or deleted since. A current record among them is deleted as
  // DeleteRecord deletes it.
  BatchOutcome DeleteRecords(std::span<const SeenRecord> records);
  std::int32_t RecordCount();
  // How many records come before the current one in the current order (0 for the first); none
  // when no record is current. Reads only the order's keys. The position stays.
  std::optional<std::int64_t> RecordsBefore();

  // Groups the inserts that follow into transactions, each committed at least every quarter
  // second, until EndGroup commits the last one. For long commands such as an import. A
  // refused record leaves nothing of itself and the group's other rows alone; an update or
  // delete meanwhile commits them and then itself; any other failure (a full disk) loses the
  // uncommitted ones, and a current record among them is lost with them: no record is current
  // then, its place kept as after DeleteRecord.
  void BeginGroup();
  void EndGroup();
  // How many inserts since the last BeginGroup are committed: after a failure, the first that
  // many inserts of the group are stored; the ones after them may be lost, or may be stored
  // after all (a failed flush leaves them in the log, where the next opening finds them).
  std::int64_t GroupInsertsCommitted() const;

  // Why this table may not be changed, when it was opened read-only because this user may not
  // write its file: "Permission denied" naming the file, with "Read-only file system" as its
  // note on a read-only mount. Every insert, update and delete then throws this error. None
  // for a table that may be changed.
  const std::optional<Error>& WhyReadOnly() const;

  // Called whenever the program is about to wait for the user: commits an open group and ends
  // every read, so no transaction stays open while nobody is working. The position stays.
  void Idle();

 private:
  class Impl;
  // The catalogue's integrity check, kept with the tests, reads the file beneath the interface.
  friend struct TableProbe;
  explicit Table(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

// Compares two texts in the key order of text columns: 0 when equal, negative when `a` sorts
// first. Case and trailing blanks never count.
int CompareText(std::string_view a, std::string_view b);

}  // namespace trovane
