#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/row_order.h"
#include "catalogue/sqlite_handle.h"

// Where a table stands in one order of its rows, and the walk in progress that took it there.
namespace trovane {

// Invariants:
//  - The position is one of: at start (before the first record), at end (past the last), on a
//    record, in a gap (the place of a record deleted, or lost with a group that was rolled back:
//    no record is current, but moves go on from there), or empty (what MoveFirst and MoveLast
//    find in a table without rows: at start and at end both).
//  - On a record or in a gap, key() is that record's key in order() and id() its row id, as they
//    were when this program found or wrote it. Another program may have changed or deleted the
//    record since; IsAsLastRead tells.
//  - walk() is non-null only on a record: a statement stepping in order() whose last row is the
//    current record, going the way it was started. It holds a read of the file open, so the
//    table stops it before every write and every wait.
//  - On a record, the last-read row is the current record as this program last read or wrote
//    it since it became current, or none when only a move found it. It means nothing elsewhere.
//  - The position changes only in this class, and there only in MoveTo.
class TableCursor {
 public:
  explicit TableCursor(RowOrder& order) : order_(&order) {}
  TableCursor(const TableCursor&) = delete;
  TableCursor& operator=(const TableCursor&) = delete;

  RowOrder& order() const { return *order_; }
  bool AtStart() const { return place_ == Place::kStart || place_ == Place::kEmpty; }
  bool AtEnd() const { return place_ == Place::kEnd || place_ == Place::kEmpty; }
  bool OnRecord() const { return place_ == Place::kRecord; }
  std::int64_t id() const { return id_; }
  const std::string& key() const { return key_; }
  // The walk standing on the current record, whose columns from 2 on are the record; or null.
  const Statement* walk() const { return walk_; }

  // The moves of table.h, in order().
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  // On the first record whose key in order() is at or after `key`; none: at end.
  void SeekAtOrAfter(const std::string& key);
  // At end: what a seek past every possible key finds.
  void SeekPastEnd();

  // Ends the walk in progress, if any; the position stays.
  void StopReading();

  // Follows `order` from now on. `key` is the current record's key in it, when the cursor is on
  // a record that is still there, which then stays current; null otherwise, and the cursor goes
  // to the start unless it is at end.
  void ChangeOrder(RowOrder& order, const std::string* key);

  // This program wrote `record` as row `id`, whose key in order() is `key`: it is current, as
  // last read.
  void Wrote(std::string_view key, std::int64_t id, std::span<const std::byte> record);
  // Row `id`, whose key in order() is `key`, was found other than by a walk: it is current,
  // unread.
  void Found(std::string_view key, std::int64_t id);
  // The current record is gone: the cursor stands in its gap.
  void Deleted();
  // The rows given ids from `first_id` on were rolled back: a current record among them is
  // lost, its place kept as a gap.
  void RolledBack(std::int64_t first_id);
  // This program read the current record as `record`.
  void Read(std::span<const std::byte> record);
  // Whether `row`, the current record as the file holds it now, is the record as this program
  // last read it or, when unread, still has the key the move found.
  bool IsAsLastRead(std::span<const std::byte> row) const;

  // Takes the place of `old`, a cursor on another view of the same file, in `order`, this
  // view's order of the same name. Neither the walk nor the last-read row comes along.
  void TakePlaceOf(const TableCursor& old, RowOrder& order);

 private:
  enum class Place { kStart, kEnd, kEmpty, kRecord, kGap };

  // The one place the position changes. `key` and `id` count only on a record or in a gap;
  // `walk` only on a record.
  void MoveTo(Place place, std::string_view key, std::int64_t id, Statement* walk = nullptr,
              bool forward = true);
  // Starts a walk of order() (from `from`, when the walk takes a key) and steps onto its first
  // row; with none, moves to `none`.
  void Start(Walk which, const std::string* from, Place none);
  // Steps `walk` onto its next row; with none, ends it and moves to `none`.
  void Step(Statement& walk, bool forward, Place none);

  RowOrder* order_;
  Place place_ = Place::kStart;
  std::string key_;
  std::int64_t id_ = 0;
  Statement* walk_ = nullptr;
  bool walk_forward_ = true;
  std::string walk_key_;  // the key of a row id walk's row, made from its id
  std::vector<std::byte> last_read_;
  bool last_read_valid_ = false;
};

}  // namespace trovane
