#include "search/catalogue_list.h"

#include <langinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "catalogue/catalogue_indexes.h"
#include "cp437.h"
#include "errors.h"
#include "record_form/field_text.h"
#include "record_form/number_text.h"

namespace trovane {
namespace {

// Case does not count for ASCII letters; other bytes compare as they are (a UTF-8 sequence is
// never changed by this, so a match stays a match of whole characters).
char Lower(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

std::string LowerAscii(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
  return lowered;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string_view Trimmed(std::string_view field) {
  field = FieldText(field);
  const auto last = field.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : field.substr(0, last + 1);
}

// A code page 437 field as the locale writes it.
std::string Shown(std::string_view field) {
  return Cp437ToLocale(Trimmed(field));
}

std::string_view LastPart(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The bytes of a piece around a match that the title column shows on either side of it.
constexpr std::size_t kAroundMatch = 24;

// The line of `text` holding the match at `at`, cut to a few words either side of it at
// character starts, with "..." where it was cut.
std::string PieceAround(std::string_view text, std::size_t at, std::size_t length) {
  const std::size_t line_start = text.rfind('\n', at) == std::string_view::npos
                                     ? 0
                                     : text.rfind('\n', at) + 1;
  const std::size_t line_end = std::min(text.find('\n', at + length), text.size());
  const auto is_start = [&](std::size_t i) {
    return i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  };
  std::size_t from = at > line_start + kAroundMatch ? at - kAroundMatch : line_start;
  while (from > line_start && !is_start(from)) --from;
  std::size_t to = std::min(line_end, at + length + kAroundMatch);
  while (to < line_end && !is_start(to)) ++to;
  return std::string(from > line_start ? "..." : "") +
         std::string(text.substr(from, to - from)) + (to < line_end ? "..." : "");
}

// The catalogue's order of each column the list may be sorted by.
std::optional<CatalogueIndex> IndexOf(ListColumn column) {
  switch (column) {
    case ListColumn::kName: return CatalogueIndex::kFileName;
    case ListColumn::kSize: return CatalogueIndex::kFileSize;
    case ListColumn::kDate: return CatalogueIndex::kFileDate;
    case ListColumn::kTitle: return CatalogueIndex::kTrackTitle;
    case ListColumn::kSource: return CatalogueIndex::kSource;
    case ListColumn::kQuality: return CatalogueIndex::kQuality;
    case ListColumn::kPlayTime: return CatalogueIndex::kPlayTime;
    case ListColumn::kFormat:
    case ListColumn::kPath:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ListColumn> ColumnOf(std::string_view index_name) {
  for (int i = 0; i < kListColumnCount; ++i) {
    const auto column = static_cast<ListColumn>(i);
    const std::optional<CatalogueIndex> index = IndexOf(column);
    if (index && IndexInfo(*index).name == index_name) return column;
  }
  return std::nullopt;
}

}  // namespace

ListLine LineOf(const TrackRecord& record, const SideFields& side, std::string_view where) {
  ListLine line;
  line.name = side.path && !LastPart(*side.path).empty() ? std::string(LastPart(*side.path))
                                                         : Shown(record.FileName.View());
  line.size = SizeText(record.FileSize);
  line.date = Shown(record.FileDate.View());
  line.title = where.empty() ? Shown(record.TrackTitle.View()) : std::string(where);
  line.quality = QualityText(record.Quality);
  line.play_time = Shown(record.PlayTime.View());
  line.source = Shown(record.Source.View());
  line.path = side.path.value_or(std::string());
  if (const std::optional<RecordFacts> facts = RecordFactsOf(side)) line.format = facts->format;
  return line;
}

std::size_t CatalogueList::Find(std::string_view text, std::string_view lowered) const {
  if (lowered.size() > text.size() * 4) return std::string_view::npos;
  if (IsAscii(lowered)) {
    // The common case, without building a folded copy: an ASCII letter folds from and to
    // ASCII letters alone.
    if (lowered.size() > text.size()) return std::string_view::npos;
    const auto at = std::search(text.begin(), text.end(), lowered.begin(), lowered.end(),
                                [](char a, char b) { return Lower(a) == b; });
    return at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
  }
  const std::string folded = letter_case_.Folded(text);
  const std::size_t at = folded.find(lowered);
  if (at == std::string::npos) return std::string_view::npos;
  // Where folding kept every length the place is the same in `text`; else its start is as
  // near as can be told.
  return std::min(at, text.size());
}

bool CatalogueList::Admits(std::string_view lowered, const TrackRecord& record,
                           const SideFields& side, std::string* where) const {
  if (where != nullptr) where->clear();
  if (lowered.empty()) return true;
  // The name and the path are the file system's bytes; the other fields are code page 437 and
  // are compared as the locale writes them, which is how the filter was typed. A code page 437
  // byte from ' ' to '~' is written as itself and every other one as something holding none of
  // those, so a filter of only such characters is found in the field's own bytes just where it
  // is found in the written text: no field is converted for it, the common case.
  const bool plain = std::all_of(lowered.begin(), lowered.end(),
                                 [](char c) { return c >= ' ' && c <= '~'; });
  const auto holds_in = [&](std::string_view text) {
    return Find(text, lowered) != std::string_view::npos;
  };
  const auto holds = [&](std::string_view field) {
    return plain ? holds_in(Trimmed(field)) : holds_in(Shown(field));
  };
  if (side.path) {
    if (holds_in(*side.path)) return true;
  } else if (holds(record.FileName.View())) {
    return true;
  }
  if (holds(record.TrackTitle.View()) || holds(record.Source.View()) ||
      holds(record.Notes.View())) {
    return true;
  }
  // The module texts are UTF-8, as a filter typed under a UTF-8 locale is.
  const std::optional<RecordFacts> facts = RecordFactsOf(side);
  if (!facts) return false;
  const std::pair<std::string_view, const std::string*> texts[] = {
      {"title", &facts->full_title},
      {"message", &facts->message},
      {"sample", &facts->sample_names},
      {"instrument", &facts->instrument_names}};
  for (const auto& [label, text] : texts) {
    const std::size_t at = Find(*text, lowered);
    if (at == std::string_view::npos) continue;
    if (where != nullptr) {
      *where = std::string(label) + ": " + PieceAround(*text, at, lowered.size());
    }
    return true;
  }
  return false;
}

CatalogueList::CatalogueList(Table& table, std::size_t most_candidates,
                             std::function<bool()> keep_walking)
    : table_(table), most_candidates_(most_candidates), keep_walking_(std::move(keep_walking)) {
  const std::vector<std::string> names = table_.IndexNames();
  for (int i = 0; i < kListColumnCount; ++i) {
    const std::optional<CatalogueIndex> index = IndexOf(static_cast<ListColumn>(i));
    sortable_[i] = index && std::find(names.begin(), names.end(), IndexInfo(*index).name) !=
                                names.end();
  }
  column_ = ColumnOf(table_.CurrentIndexName());
  records_ = table_.RecordCount();
  matches_ = records_;
  if (table_.AtEnd() && !table_.AtStart()) table_.MoveLast();
  if (table_.AtStart() || table_.AtEnd()) {
    ToFirst();
    return;
  }
  top_ = ReadCurrent() ? table_.CurrentRowId() : 0;
  if (top_ == 0) {
    ToFirst();
    return;
  }
  top_place_ = PlaceOfCurrent();
  Rest();
}

void CatalogueList::Advance(bool forward) {
  if (forward != descending_) {
    table_.MoveNext();
  } else {
    table_.MovePrevious();
  }
}

std::optional<std::int64_t> CatalogueList::PlaceOfCurrent() {
  if (candidates_) {
    const auto found =
        std::find(candidates_->begin(), candidates_->end(), table_.CurrentRowId());
    if (found == candidates_->end()) return std::nullopt;
    return found - candidates_->begin();
  }
  if (!filter_.empty()) return std::nullopt;
  const std::optional<std::int64_t> before = table_.RecordsBefore();
  if (!before) return std::nullopt;
  return descending_ ? records_ - 1 - *before : *before;
}

bool CatalogueList::ReadCurrent() {
  if (table_.AtStart() || table_.AtEnd()) return false;
  try {
    table_.RetrieveRecord(record_.Bytes());
    side_ = table_.RetrieveSideFields();
  } catch (const Error& error) {
    // Deleted by another program since the walk passed it: not a line of the list.
    if (error.code() == ErrorCode::kNoCurrentRecord) return false;
    throw;
  }
  return true;
}

bool CatalogueList::ReadCandidate() {
  return table_.MoveToRowId((*candidates_)[at_]) && ReadCurrent();
}

bool CatalogueList::SettleOn(bool forward) {
  if (candidates_) {
    for (; InCandidates(); at_ += forward ? 1 : -1) {
      if (ReadCandidate() && Admits(filter_, record_, side_, &where_)) return true;
    }
    return false;
  }
  for (int passed = 1; !table_.AtStart() && !table_.AtEnd(); ++passed) {
    if (ReadCurrent() && Admits(filter_, record_, side_, &where_)) return true;
    if (passed % kRowsBetweenLooks == 0 && keep_walking_ && !keep_walking_()) return false;
    Advance(forward);
  }
  return false;
}

bool CatalogueList::Step(bool forward) {
  if (candidates_) {
    at_ += forward ? 1 : -1;
  } else {
    Advance(forward);
  }
  return SettleOn(forward);
}

bool CatalogueList::ToTop() {
  if (top_ == 0) return false;
  if (!candidates_) return table_.MoveToRowId(top_);
  const auto found = std::find(candidates_->begin(), candidates_->end(), top_);
  at_ = found - candidates_->begin();
  return found != candidates_->end() && ReadCandidate();
}

bool CatalogueList::SettleOnEnd(bool first) {
  if (candidates_) {
    at_ = first ? 0 : static_cast<std::ptrdiff_t>(candidates_->size()) - 1;
  } else if (first != descending_) {
    table_.MoveFirst();
  } else {
    table_.MoveLast();
  }
  return SettleOn(first);
}

std::vector<ListLine> CatalogueList::Page(int count) {
  std::vector<ListLine> lines;
  page_ids_.clear();
  page_prints_.clear();
  if (!ToTop()) {
    // The top was deleted by another program: the list starts again from its first line.
    records_ = table_.RecordCount();
    if (filter_.empty()) matches_ = records_;
    ToFirst();
    if (!ToTop()) return lines;
  }
  for (bool on = SettleOn(true); on && static_cast<int>(lines.size()) < count; on = Step(true)) {
    lines.push_back(LineOf(record_, side_, where_));
    page_ids_.push_back(table_.CurrentRowId());
    page_prints_.push_back(RecordFingerprint(record_.Bytes()));
    lines.back().marked = IsMarked(page_ids_.back());
  }
  Rest();
  return lines;
}

int CatalogueList::Scroll(int rows) {
  if (rows == 0 || !ToTop()) return 0;
  const bool forward = rows > 0;
  int moved = 0;
  while (moved < std::abs(rows) && Step(forward)) {
    top_ = table_.CurrentRowId();
    ++moved;
  }
  if (top_place_) *top_place_ += forward ? moved : -moved;
  Rest();
  return forward ? moved : -moved;
}

void CatalogueList::ToFirst() {
  top_ = SettleOnEnd(true) ? table_.CurrentRowId() : 0;
  top_place_ = top_ != 0 ? std::optional<std::int64_t>(0) : std::nullopt;
  Rest();
}

void CatalogueList::ToLast() {
  top_ = SettleOnEnd(false) ? table_.CurrentRowId() : 0;
  top_place_.reset();
  if (top_ != 0 && matches_) top_place_ = *matches_ - 1;
  Rest();
}

void CatalogueList::SetFilter(std::string_view text) {
  // The filter is typed in the locale's encoding; folded as UTF-8 it matches the texts shown,
  // which are in that encoding too, and under another encoding its ASCII letters alone fold.
  filter_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? letter_case_.Folded(text)
                                                            : LowerAscii(text);
  filter_text_ = std::string(text);
  records_ = table_.RecordCount();
  FindCandidates();
  ToFirst();
}

void CatalogueList::FindCandidates() {
  candidates_.reset();
  matches_.reset();
  if (filter_.empty()) {
    matches_ = records_;
    return;
  }
  // The index holds the code page 437 texts in UTF-8, so it can answer for a filter typed in
  // another encoding only when that filter is ASCII.
  const bool ascii = std::all_of(filter_text_.begin(), filter_text_.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    candidates_ = table_.RowsHolding(filter_text_, most_candidates_);
  }
  if (!candidates_) return;
  // Few enough to read each: the list keeps just the records the filter admits, so it knows
  // how many there are and where each stands.
  std::erase_if(*candidates_, [&](std::int64_t id) {
    return !(table_.MoveToRowId(id) && ReadCurrent() && Admits(filter_, record_, side_));
  });
  if (descending_) std::reverse(candidates_->begin(), candidates_->end());
  matches_ = static_cast<std::int64_t>(candidates_->size());
}

bool CatalogueList::CanSortBy(ListColumn column) const {
  return sortable_[static_cast<std::size_t>(column)];
}

void CatalogueList::SortBy(ListColumn column, bool descending, int line) {
  const std::optional<CatalogueIndex> index = IndexOf(column);
  if (!index || !CanSortBy(column)) return;
  const std::int64_t keep =
      line >= 0 && line < static_cast<int>(page_ids_.size()) ? page_ids_[line] : 0;
  table_.SetIndex(IndexInfo(*index).name);
  column_ = column;
  descending_ = descending;
  records_ = table_.RecordCount();
  FindCandidates();
  if (keep != 0 && table_.MoveToRowId(keep) && ReadCurrent() &&
      Admits(filter_, record_, side_)) {
    top_ = keep;
    top_place_ = PlaceOfCurrent();
    if (candidates_) ToTop();
    Rest();
    return;
  }
  ToFirst();
}

bool CatalogueList::IsMarked(std::int64_t id) const {
  return std::binary_search(marks_.begin(), marks_.end(), SeenRecord{id, 0},
                            [](const SeenRecord& a, const SeenRecord& b) { return a.id < b.id; });
}

void CatalogueList::ToggleMark(int line) {
  if (line < 0 || line >= static_cast<int>(page_ids_.size())) return;
  const SeenRecord seen{page_ids_[line], page_prints_[line]};
  const auto at = std::lower_bound(
      marks_.begin(), marks_.end(), seen,
      [](const SeenRecord& a, const SeenRecord& b) { return a.id < b.id; });
  if (at != marks_.end() && at->id == seen.id) {
    marks_.erase(at);
  } else {
    marks_.insert(at, seen);
  }
}

void CatalogueList::MarkAll(bool mark) {
  if (!mark) {
    marks_.clear();
    return;
  }
  // Every record the filter admits, read as the list reads it.
  std::vector<SeenRecord> all;
  if (candidates_) {
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(candidates_->size()); ++i) {
      at_ = i;
      if (ReadCandidate()) all.push_back({(*candidates_)[i], RecordFingerprint(record_.Bytes())});
    }
  } else {
    // The whole order, however long: the walk is not given up when the user types.
    const std::function<bool()> keep = std::exchange(keep_walking_, {});
    for (bool on = SettleOnEnd(true); on; on = Step(true)) {
      all.push_back({table_.CurrentRowId(), RecordFingerprint(record_.Bytes())});
    }
    keep_walking_ = keep;
  }
  const auto by_id = [](const SeenRecord& a, const SeenRecord& b) { return a.id < b.id; };
  std::sort(all.begin(), all.end(), by_id);
  std::vector<SeenRecord> merged;
  merged.reserve(all.size() + marks_.size());
  std::set_union(marks_.begin(), marks_.end(), all.begin(), all.end(),
                 std::back_inserter(merged), by_id);
  marks_ = std::move(merged);
  Rest();
}

BatchOutcome CatalogueList::ChangeMarked(const std::function<void(TrackRecord&)>& change) {
  std::vector<std::pair<std::int64_t, std::uint64_t>> changed;
  const BatchOutcome outcome =
      table_.ChangeRecords(marks_, [&](std::int64_t id, std::span<std::byte> bytes) {
        TrackRecord record{};
        std::copy(bytes.begin(), bytes.end(), record.Bytes().begin());
        change(record);
        std::copy(record.Bytes().begin(), record.Bytes().end(), bytes.begin());
        changed.emplace_back(id, RecordFingerprint(bytes));
      });
  // The marks now stand for the records as this program wrote them.
  for (const auto& [id, print] : changed) {
    const auto at = std::lower_bound(
        marks_.begin(), marks_.end(), SeenRecord{id, 0},
        [](const SeenRecord& a, const SeenRecord& b) { return a.id < b.id; });
    if (at != marks_.end() && at->id == id) at->fingerprint = print;
  }
  Reread();
  return outcome;
}

BatchOutcome CatalogueList::DeleteMarked() {
  const BatchOutcome outcome = table_.DeleteRecords(marks_);
  std::erase_if(marks_, [&](const SeenRecord& seen) { return !table_.MoveToRowId(seen.id); });
  Reread();
  return outcome;
}

void CatalogueList::Reread() {
  records_ = table_.RecordCount();
  FindCandidates();
  const std::int64_t top = top_;
  if (top != 0 && table_.MoveToRowId(top) && ReadCurrent() && Admits(filter_, record_, side_)) {
    top_place_ = PlaceOfCurrent();
    Rest();
    return;
  }
  ToFirst();
}

void CatalogueList::Choose(int line) {
  if (line >= 0 && line < static_cast<int>(page_ids_.size())) chosen_ = page_ids_[line];
}

}  // namespace trovane
