/*
 * Changes or deletes many records at once, each batch in one write through WriteAlone, and leaves
 * alone any record whose stored bytes no longer match the fingerprint the caller saw. The public
 * Table methods refuse a read-only table and then hand the batch to Impl. Impl rereads each row
 * into scratch_, checks and writes it, keeps every index and the substring index in step, and only
 * after the write fixes the cursor.
 */
#include <functional>
#include <string_view>
#include <vector>

#include "catalogue/record_codec.h"
#include "catalogue/table.h"
#include "catalogue/table_impl.h"

// Changes of many records at once, each batch one transaction: the list window's marked
// records getting one Source, Notes or Quality, or leaving the catalogue.
namespace trovane {

// The fingerprint is std::hash of the raw record bytes, so another program's change that leaves
// the bytes identical is not seen as a change.
std::uint64_t RecordFingerprint(std::span<const std::byte> record) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
}

// True only when the row still exists and its bytes hash as seen; the stored bytes stay in
// scratch_, where the callers take the old index keys from.
bool Table::Impl::ReadAsSeen(const SeenRecord& seen) {
  return ReadRow(seen.id, scratch_) && RecordFingerprint(scratch_) == seen.fingerprint;
}

BatchOutcome Table::Impl::ChangeRecords(std::span<const SeenRecord> records,
                                        const std::function<void(std::int64_t, std::span<std::byte>)>& change) {
  BatchOutcome outcome;
  const std::int64_t current = cursor_.OnRecord() ? cursor_.id() : 0;
  std::string current_key;
  std::vector<std::byte> changed(table_.layout.record_length);
  WriteAlone([&] {
    // The counts are reset inside the body, so they describe only what its last run did.
    outcome = {};
    for (const SeenRecord& seen : records) {
      if (!ReadAsSeen(seen)) {
        ++outcome.changed_meanwhile;
        continue;
      }
      std::copy(scratch_.begin(), scratch_.end(), changed.begin());
      change(seen.id, changed);
      // Uniqueness is checked before anything of this record is written, so a refusal throws out
      // of the whole batch.
      CheckUnique(changed, seen.id, nullptr);
      if (HasNoPath(seen.id)) CheckPathlessTwin(changed, seen.id);
      if (text_index_.present()) text_index_.Remove(seen.id);
      BindRecord(update_row_, 1, table_.layout, changed);
      update_row_.BindInt(static_cast<int>(table_.layout.columns.size()) + 1, seen.id);
      update_row_.Run();
      if (text_index_.present()) text_index_.Add(seen.id);
      for (auto& index : indexes_) {
        const std::string old_key = index->KeyOf(scratch_, seen.id);
        std::string new_key = index->KeyOf(changed, seen.id);
        // Only indexes whose key really changed are touched: the old key from the stored bytes is
        // removed, the new one inserted.
        if (new_key == old_key) continue;
        index->DeleteKey(old_key);
        index->InsertKey(new_key, seen.id);
      }
      if (seen.id == current) current_key = cursor_.order().KeyOf(changed, seen.id);
      ++outcome.done;
    }
  });
  // The cursor moves only after the write returns, so a failed batch leaves the position as it
  // was; an empty key means the current record was not changed.
  if (!current_key.empty()) cursor_.Found(current_key, current);
  return outcome;
}

BatchOutcome Table::Impl::DeleteRecords(std::span<const SeenRecord> records) {
  BatchOutcome outcome;
  const std::int64_t current = cursor_.OnRecord() ? cursor_.id() : 0;
  bool current_deleted = false;
  WriteAlone([&] {
    outcome = {};
    current_deleted = false;
    std::int64_t deleted = 0;
    for (const SeenRecord& seen : records) {
      if (!ReadAsSeen(seen)) {
        ++outcome.changed_meanwhile;
        continue;
      }
      for (auto& index : indexes_) index->DeleteKey(index->KeyOf(scratch_, seen.id));
      if (text_index_.present()) text_index_.Remove(seen.id);
      delete_row_.BindInt(1, seen.id);
      delete_row_.Run();
      ++deleted;
      if (seen.id == current) current_deleted = true;
    }
    // Only rows actually deleted lower the count; records skipped as changed meanwhile do not.
    count_change_ -= deleted;
    outcome.done = deleted;
  });
  if (current_deleted) cursor_.Deleted();
  return outcome;
}

BatchOutcome Table::ChangeRecords(std::span<const SeenRecord> records,
                                  const std::function<void(std::int64_t, std::span<std::byte>)>& change) {
  if (WhyReadOnly()) throw *WhyReadOnly();
  return impl_->ChangeRecords(records, change);
}

BatchOutcome Table::DeleteRecords(std::span<const SeenRecord> records) {
  if (WhyReadOnly()) throw *WhyReadOnly();
  return impl_->DeleteRecords(records);
}

}  // namespace trovane
