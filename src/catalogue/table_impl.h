#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/insert_group.h"
#include "catalogue/row_order.h"
#include "catalogue/sqlite_handle.h"
#include "catalogue/table.h"
#include "catalogue/table_cursor.h"
#include "catalogue/table_file.h"
#include "catalogue/table_schema.h"
#include "catalogue/text_index.h"
#include "errors.h"

// Table's inside (table.h), in a header of its own so that the integrity check the tests run
// reads the file through the very members the engine keeps it with.
namespace trovane {

// The table over one open file: its orders, the cursor, the insert group, and the write
// transactions with the row count and row ids they keep.
//
// Invariants:
//  - While a write transaction is open nobody else can write, so count_change_ (rows added
//    minus rows removed, not yet in trovane_table), next_id_, first_id_ and ids_given_ describe
//    that transaction and are 0 outside one.
//  - Row ids are never given twice, not even the highest after its row is deleted: another
//    program may still show that record, and its update or delete must not reach a new one.
//    trovane_table's last_id keeps the highest ever given; has_last_id_ says the file has that
//    column (a file of the first format gains it in its first write transaction).
//  - Once a commit's flush has failed, write_failure_ holds the error every later write is
//    refused with: what the disk holds is unknown until the program starts again.
class Table::Impl {
 public:
  explicit Impl(TableFile file);

  TableCursor& cursor() { return cursor_; }
  const TableCursor& cursor() const { return cursor_; }

  void CreateIndex(const IndexSpec& requested);
  std::vector<std::string> IndexNames() const;
  std::string CurrentIndexName() const;
  void SetIndex(std::string_view name);
  void SeekKey(std::string_view text);

  void Retrieve(std::span<std::byte> record);
  void Insert(std::span<const std::byte> record, const SideFields& side);
  // `side` null: the side fields stay as they are.
  void Update(std::span<const std::byte> record, const SideFields* side);
  void Delete();
  std::int64_t DeleteRows(std::span<const std::int64_t> ids);
  void ForEachPath(const std::function<bool(std::int64_t, std::string_view)>& visit);
  BatchOutcome ChangeRecords(std::span<const SeenRecord> records,
                             const std::function<void(std::int64_t, std::span<std::byte>)>& change);
  BatchOutcome DeleteRecords(std::span<const SeenRecord> records);
  SideFields RetrieveSide();
  void ForEachRecord(
      const std::function<void(std::span<const std::byte> record, SideFields&& side)>& visit);
  bool SeekPath(std::string_view path);
  bool ReadByPath(std::string_view path, std::span<std::byte> record);
  bool MoveToRowId(std::int64_t id);
  std::optional<std::vector<std::int64_t>> RowsHolding(std::string_view text, std::size_t limit);
  void ForEachDuplicateGroup(const std::function<void(std::span<const DuplicateRecord>)>& visit);
  std::vector<std::int64_t> RowsWithContentHash(const ContentHashBytes& hash);
  std::vector<std::int64_t> RowsWithPlainText(std::string_view value);
  void RefuseKeyTwinsWithoutPath(std::string_view index);
  std::int32_t RecordCount();
  std::optional<std::int64_t> RecordsBefore();

  void BeginGroup();
  void EndGroup();
  std::int64_t GroupInsertsCommitted() const { return group_.committed(); }
  // Ends every read and commits an open group.
  void Rest();

  // Whether this is a read-only snapshot that a writer's arrival has made outdated.
  bool SnapshotOutdated() const;
  const TableFile& file() const { return file_; }
  // Takes the position of `old`, a view of the same file.
  void TakePositionOf(const Impl& old);

  // The catalogue's integrity check, kept with the tests, reads the file through the members.
  friend struct TableProbe;

 private:
  // Reading
  bool ReadRow(std::int64_t row_id, std::span<std::byte> record);
  void RequireCurrent() const;
  void CheckLength(std::size_t length) const;

  // Writing
  // Whether row `id` is there with bytes of `fingerprint`, read into scratch_.
  bool ReadAsSeen(const SeenRecord& seen);
  template <typename Body>
  void Write(bool groupable, Body&& body);
  // Write(false, body), for the writes defined outside table.cpp.
  void WriteAlone(const std::function<void()>& body);
  void Begin();
  void Commit();
  void CommitGroup();
  void RollbackQuietly() noexcept;
  void EndTransaction();
  [[noreturn]] void RefuseWrites() const { throw *write_failure_; }
  bool HasLastId();
  void PrepareIdStatements();
  std::int64_t NextId();
  void ReadUnchanged();
  void CheckUnique(std::span<const std::byte> record, std::int64_t own_id,
                   const SideFields* side, const RowOrder* skip = nullptr);
  void CheckPathlessTwin(std::span<const std::byte> record, std::int64_t own_id);
  bool HasNoPath(std::int64_t id);
  bool WithoutPlace(const SideFields& side) const;
  std::string WithoutPlaceSql(std::string_view prefix) const;
  void CheckSideColumns(const SideFields& side) const;
  void BindSide(Statement& statement, int first_parameter, const SideFields& side);
  SideFields ReadSide(const Statement& statement, int first_column, bool with_plain) const;
  void DeleteRow(std::int64_t id);
  void FillIndex(RowOrder& index);
  template <typename F>
  void EachKeyOrder(F&& f);
  void FindFirstUnique();

  TableFile file_;  // first: closed only after every statement below is finalized
  Connection& db_;
  TableDefinition& table_;
  std::string quoted_table_;
  RowOrder row_order_;                               // no index current
  std::vector<std::unique_ptr<RowOrder>> indexes_;  // in creation order
  RowOrder* first_unique_ = nullptr;  // the unique index whose key goes in first and so checks it
  TableCursor cursor_;
  InsertGroup group_;
  TextIndex text_index_;  // present when the file has the substring index

  std::optional<Error> write_failure_;
  bool has_last_id_ = false;
  bool last_id_added_ = false;  // by the open transaction
  std::int64_t count_change_ = 0;
  std::int64_t next_id_ = 0;    // the row id the next insert takes; 0 when not known yet
  std::int64_t first_id_ = 0;   // the first row id given in this transaction; 0 when none
  std::int64_t ids_given_ = 0;  // the highest row id given in this transaction; 0 when none

  Statement insert_row_, update_row_, delete_row_, select_row_, last_id_;
  // The side columns: written from parameter side_parameter_ on, in the order Path, ContentHash,
  // the plain ones, each only when the file has it; read as Path, ContentHash (NULL for a column
  // it lacks), then the plain ones when it has them.
  int side_parameter_ = 0;
  int side_count_ = 0;  // how many side columns the file has
  std::string side_select_;  // the select list of Path and ContentHash, as "<Path>, <ContentHash>"
  Statement update_side_, select_side_, select_plain_, find_path_, find_hash_,
      find_plain_key_;
  // The index whose keys records without a path may not share (RefuseKeyTwinsWithoutPath), and
  // its statements: another pathless row with the key, and whether a row has no path.
  RowOrder* pathless_unique_ = nullptr;
  Statement find_pathless_twin_, row_has_no_path_;
  Statement read_count_, add_count_;
  Statement begin_, commit_, rollback_;
  std::vector<std::byte> scratch_;  // one record
};

}  // namespace trovane
