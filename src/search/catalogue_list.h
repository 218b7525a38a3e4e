#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/letter_case.h"
#include "catalogue/record_facts.h"
#include "catalogue/table.h"
#include "catalogue/track_record.h"
#include "form/list_source.h"

namespace trovane {

// The catalogue as the list window reads it: a table of its own (so the form's table keeps its
// place until the user chooses), walked in that table's current order from the page top, one
// page at a time; the catalogue is never read whole. A filter is tested record by record as
// the list meets them. A filter first asks the catalogue's substring index which records may
// hold it: when they are few, the list goes through just those, in the same order; otherwise
// it walks the whole order, where so many records hold the text that a page fills soon (and
// where the index cannot answer, as for one or two letters outside ASCII, it walks too).
//
// Invariants: top_ is the row id of the page's first line, a record the filter admits, or 0
// when the filter admits none. candidates_, when there are some, holds every record the filter
// may admit, in the current order, and at_ is a place in it. Between calls no read of the file
// is open.
class CatalogueList : public ListSource {
 public:
  // The most records the substring index may give before the list walks the order instead:
  // each is read to find its place in the order, a few microseconds apiece.
  static constexpr std::size_t kMostCandidates = 2000;

  // How many records a walk passes between two looks at whether to go on.
  static constexpr int kRowsBetweenLooks = 4096;

  // `table` stands where the list opens: its record (or, at end, the last record) is the page
  // top. A walk through the order asks `keep_walking` every kRowsBetweenLooks records whether
  // to go on; when it says no (the user has typed on), the walk gives up as if it had found
  // nothing, and the next call walks again.
  explicit CatalogueList(Table& table, std::size_t most_candidates = kMostCandidates,
                         std::function<bool()> keep_walking = {});

  std::vector<ListLine> Page(int count) override;
  int Scroll(int rows) override;
  void ToFirst() override;
  void ToLast() override;
  void SetFilter(std::string_view text) override;
  void Choose(int line) override;
  bool CanSortBy(ListColumn column) const override;
  ListOrder order() const override { return {column_, descending_}; }
  void SortBy(ListColumn column, bool descending, int line) override;
  ListCount Count() override { return {top_place_, matches_, records_}; }
  void ToggleMark(int line) override;
  void MarkAll(bool mark) override;
  std::int64_t MarkedCount() const override { return static_cast<std::int64_t>(marks_.size()); }

  // The marked records, as the list read them, by row id.
  const std::vector<SeenRecord>& marks() const { return marks_; }
  // Gives every marked record that `change` is asked to change (and is done by the catalogue)
  // one change, or deletes them all, in one transaction: what the table did. Marks of records
  // deleted go; the list then reads the catalogue again, its page top staying where it can.
  BatchOutcome ChangeMarked(const std::function<void(TrackRecord&)>& change);
  BatchOutcome DeleteMarked();
  Table& table() { return table_; }

  // The row id of the line chosen; 0 when none was.
  std::int64_t chosen() const { return chosen_; }

  // Whether `text` (its letters already folded, as SetFilter keeps it) is in one of the record's
  // texts: its name, path, title, source or notes, or its module facts' whole title, message,
  // sample or instrument names. The empty text is in every record. When only a module text
  // holds it, `where` becomes what the line shows in place of the title: which text and the
  // piece of it holding the filter ("sample: greetings to all"); else it is emptied.
  bool Admits(std::string_view lowered, const TrackRecord& record, const SideFields& side,
              std::string* where = nullptr) const;

 private:
  // One record on in the list's order (which is the table's, or its reverse).
  void Advance(bool forward);
  // Asks the substring index which records may hold the filter and keeps those that do, in the
  // list's order; none when it cannot tell.
  void FindCandidates();
  // The place among the list's records of the record the table stands on, where it can be told.
  std::optional<std::int64_t> PlaceOfCurrent();
  // Reads the record the table stands on into record_ and side_; false when there is none.
  bool ReadCurrent();
  // On the next (or previous) record the filter admits, read; false, at an end, when none.
  bool Step(bool forward);
  // From the table's place on, the nearest record the filter admits, read; false when none.
  bool SettleOn(bool forward);
  // Back to the page top; false when the list is empty or the top has gone.
  bool ToTop();
  // On the first (or last) record the filter admits; false when none.
  bool SettleOnEnd(bool first);
  // The table on candidate at_, read; false when it is no longer there.
  bool ReadCandidate();
  bool InCandidates() const {
    return at_ >= 0 && at_ < static_cast<std::ptrdiff_t>(candidates_->size());
  }
  void Rest() { table_.Idle(); }

  // Where `lowered` is in `text`, letter case not counting, or npos.
  std::size_t Find(std::string_view text, std::string_view lowered) const;

  Table& table_;
  LetterCase letter_case_;
  std::size_t most_candidates_;
  std::function<bool()> keep_walking_;
  std::string filter_;  // lower-cased
  std::string filter_text_;  // as typed
  std::optional<ListColumn> column_;
  bool descending_ = false;
  std::array<bool, kListColumnCount> sortable_{};
  std::optional<std::int64_t> top_place_;
  std::optional<std::int64_t> matches_;
  std::int64_t records_ = 0;
  std::optional<std::vector<std::int64_t>> candidates_;
  std::ptrdiff_t at_ = 0;
  std::int64_t top_ = 0;
  // After the catalogue changed under the list: its count, the filter's matches and the top.
  void Reread();
  bool IsMarked(std::int64_t id) const;

  std::vector<std::int64_t> page_ids_;
  std::vector<std::uint64_t> page_prints_;  // the page's records' fingerprints, as read
  std::vector<SeenRecord> marks_;           // sorted by id
  std::int64_t chosen_ = 0;
  TrackRecord record_{};
  SideFields side_;
  std::string where_;  // what Admits said of record_
};

// What the list shows of a record: its whole file name (the last part of its path, or the
// name field of a typed record), size, date, title (or `where` the filter was found, when not
// empty), quality, format, play time, source and path, in the locale's encoding.
ListLine LineOf(const TrackRecord& record, const SideFields& side, std::string_view where = {});

}  // namespace trovane
