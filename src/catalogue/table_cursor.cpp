/*
 * Keeps a table's position in one row order, together with the statement walk that reached it.
 * Moves start a walk through order_->StartWalk and step it. MoveNext and MovePrevious reuse the
 * current walk only when it already runs their way; otherwise they restart from key_. Writes,
 * deletes and rollbacks stop any walk first, then record the new place through MoveTo.
 */
#include "catalogue/table_cursor.h"

#include <algorithm>

namespace trovane {

void TableCursor::MoveTo(Place place, std::string_view key, std::int64_t id, Statement* walk,
                         bool forward) {
  place_ = place;
  // Callers often pass key_ back in; the pointer check avoids copying the string onto itself.
  if (key.data() != key_.data()) key_.assign(key);
  id_ = id;
  walk_ = walk;
  walk_forward_ = forward;
}

void TableCursor::StopReading() {
  if (walk_ != nullptr) walk_->Reset();
  walk_ = nullptr;
}

void TableCursor::Step(Statement& walk, bool forward, Place none) {
  walk_ = nullptr;
  // With no further row the walk is reset, and key_ and id_ stay as they were.
  if (!walk.Step()) {
    walk.Reset();
    MoveTo(none, key_, id_);
    return;
  }
  std::string_view key;
  // A row id walk has no key column, so ReadKey builds the key into walk_key_, which keeps the
  // view valid until MoveTo copies it. Otherwise column 0 is the key, and column 1 is the row id
  // in both cases.
  if (order_->by_row_id()) {
    order_->ReadKey(walk, walk_key_);
    key = walk_key_;
  } else {
    key = walk.ColumnBytes(0);
  }
  MoveTo(Place::kRecord, key, walk.ColumnInt(1), &walk, forward);
  // A step has not read the record, so IsAsLastRead falls back to comparing keys.
  last_read_valid_ = false;
}

void TableCursor::Start(Walk which, const std::string* from, Place none) {
  StopReading();
  Step(order_->StartWalk(which, from), WalksForward(which), none);
}

void TableCursor::MoveFirst() {
  Start(Walk::kFirst, nullptr, Place::kEmpty);
}

void TableCursor::MoveLast() {
  Start(Walk::kLast, nullptr, Place::kEmpty);
}

void TableCursor::MoveNext() {
  switch (place_) {
    case Place::kEnd:
      return;
    case Place::kStart:
    case Place::kEmpty:
      return MoveFirst();
    case Place::kRecord:
      // Only a forward walk is reused. A backward walk, or none, restarts after key_, which is
      // also how a move leaves a gap.
      if (walk_ != nullptr && walk_forward_) return Step(*walk_, true, Place::kEnd);
      [[fallthrough]];
    case Place::kGap:
      return Start(Walk::kAfter, &key_, Place::kEnd);
  }
}

void TableCursor::MovePrevious() {
  switch (place_) {
    case Place::kStart:
      return;
    case Place::kEnd:
    case Place::kEmpty:
      return MoveLast();
    case Place::kRecord:
      if (walk_ != nullptr && !walk_forward_) return Step(*walk_, false, Place::kStart);
      [[fallthrough]];
    case Place::kGap:
      return Start(Walk::kBefore, &key_, Place::kStart);
  }
}

void TableCursor::SeekAtOrAfter(const std::string& key) {
  Start(Walk::kAtOrAfter, &key, Place::kEnd);
}

void TableCursor::SeekPastEnd() {
  StopReading();
  MoveTo(Place::kEnd, key_, id_);
}

void TableCursor::ChangeOrder(RowOrder& order, const std::string* key) {
  StopReading();
  order_ = &order;
  if (key != nullptr && place_ == Place::kRecord) {
    MoveTo(Place::kRecord, *key, id_);
  } else if (place_ != Place::kEnd && place_ != Place::kEmpty) {
    MoveTo(Place::kStart, key_, id_);
  }
}

void TableCursor::Wrote(std::string_view key, std::int64_t id, std::span<const std::byte> record) {
  StopReading();
  MoveTo(Place::kRecord, key, id);
  Read(record);
}

void TableCursor::Found(std::string_view key, std::int64_t id) {
  StopReading();
  MoveTo(Place::kRecord, key, id);
  last_read_valid_ = false;
}

void TableCursor::Deleted() {
  StopReading();
  MoveTo(Place::kGap, key_, id_);
}

void TableCursor::RolledBack(std::int64_t first_id) {
  // A first_id of 0 means no ids were given. With first_id 40, a current id of 42 becomes a gap.
  if (place_ == Place::kRecord && first_id != 0 && id_ >= first_id) {
    StopReading();
    MoveTo(Place::kGap, key_, id_);
  }
}

void TableCursor::Read(std::span<const std::byte> record) {
  last_read_.assign(record.begin(), record.end());
  last_read_valid_ = true;
}

bool TableCursor::IsAsLastRead(std::span<const std::byte> row) const {
  if (last_read_valid_) return std::equal(row.begin(), row.end(), last_read_.begin(), last_read_.end());
  // When unread, the row matches if its key in order(), with id_, still equals key_.
  return order_->KeyOf(row, id_) == key_;
}

void TableCursor::TakePlaceOf(const TableCursor& old, RowOrder& order) {
  StopReading();
  order_ = &order;
  MoveTo(old.place_, old.key_, old.id_);
}

}  // namespace trovane
