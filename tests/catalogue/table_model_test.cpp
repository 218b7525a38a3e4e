// The engine against a plain in-memory model of it, under long random sequences of
// operations, some of them by another program on the same file: after every step both must
// agree on the position, the current record, the count and any error.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/catalogue_probes.h"
#include "table_test_support.h"

namespace trovane {
namespace {

using testing::TempDir;

struct Row {
  std::int64_t id;
  TrackRecord record;
  std::optional<std::string> path;
};

int Sign(int v) {
  return (v > 0) - (v < 0);
}

int CompareColumn(const TrackRecord& a, const TrackRecord& b, std::string_view column) {
  const auto ints = [](std::int64_t x, std::int64_t y) { return (x > y) - (x < y); };
  if (column == "FileName") return Sign(CompareText(a.FileName.View(), b.FileName.View()));
  if (column == "FileSize") return ints(a.FileSize, b.FileSize);
  if (column == "FileDate") return Sign(CompareText(a.FileDate.View(), b.FileDate.View()));
  if (column == "FileTime") return Sign(CompareText(a.FileTime.View(), b.FileTime.View()));
  if (column == "TrackTitle") return Sign(CompareText(a.TrackTitle.View(), b.TrackTitle.View()));
  if (column == "Source") return Sign(CompareText(a.Source.View(), b.Source.View()));
  if (column == "Quality") return ints(a.Quality, b.Quality);
  ADD_FAILURE() << "no column " << column;
  return 0;
}

// The engine as its interface describes it, done the simplest way: a list of rows, sorted
// afresh for every move.
class Model {
 public:
  enum class Place { kStart, kEnd, kEmpty, kRecord, kGap };

  const IndexSpec* index() const { return index_; }
  bool AtStart() const { return place_ == Place::kStart || place_ == Place::kEmpty; }
  bool AtEnd() const { return place_ == Place::kEnd || place_ == Place::kEmpty; }
  std::int32_t Count() const { return static_cast<std::int32_t>(rows_.size()); }

  // Throws the engine's error text as a string.
  void SetIndex(std::string_view name) {
    const IndexSpec* target = nullptr;
    if (!name.empty()) {
      for (const IndexSpec& requested : testing::kIndexesWithUniqueFileName) {
        if (requested.name == name) target = &requested;
      }
      if (target == nullptr) throw std::string(ErrorText(ErrorCode::kIndexNotFound));
    }
    index_ = target;
    // The current record is found again as it is now; gone, the position goes to the start.
    if (place_ == Place::kRecord) {
      if (const Row* row = Find(here_.id)) {
        here_.record = row->record;
        return;
      }
    }
    if (place_ == Place::kEnd || place_ == Place::kEmpty) return;
    place_ = Place::kStart;
  }

  void MoveFirst() { Land(Sorted().empty() ? std::nullopt : std::optional(Sorted().front())); }
  void MoveLast() { Land(Sorted().empty() ? std::nullopt : std::optional(Sorted().back())); }
  void MoveNext() {
    if (place_ == Place::kEnd) return;
    if (place_ == Place::kStart || place_ == Place::kEmpty) return MoveFirst();
    for (const Row& row : Sorted()) {
      if (Compare(row, here_) > 0) return Land(row);
    }
    place_ = Place::kEnd;
  }
  void MovePrevious() {
    if (place_ == Place::kStart) return;
    if (place_ == Place::kEnd || place_ == Place::kEmpty) return MoveLast();
    const auto sorted = Sorted();
    for (auto row = sorted.rbegin(); row != sorted.rend(); ++row) {
      if (Compare(*row, here_) < 0) return Land(*row);
    }
    place_ = Place::kStart;
  }

  void SeekKey(std::string_view text) {
    if (index_ == nullptr) throw std::string(ErrorText(ErrorCode::kNullIndex));
    const std::string_view column = index_->columns.front();
    TrackRecord probe{};
    if (column == "FileSize") {
      probe.FileSize = std::stoi(std::string(text));
    } else if (column == "Quality") {
      probe.Quality = static_cast<std::int16_t>(std::stoi(std::string(text)));
    } else {
      // Cutting to the width is what setting a field does.
      if (column == "FileName") probe.FileName.Set(text);
      if (column == "FileDate") probe.FileDate.Set(text);
      if (column == "TrackTitle") probe.TrackTitle.Set(text);
      if (column == "Source") probe.Source.Set(text);
    }
    for (const Row& row : Sorted()) {
      if (CompareColumn(row.record, probe, column) >= 0) return Land(row);
    }
    place_ = Place::kEnd;
  }

  // The current record, which this program has now read; none when there is no current
  // record or another program deleted it.
  std::optional<TrackRecord> Retrieve() {
    if (place_ != Place::kRecord) return std::nullopt;
    const Row* row = Find(here_.id);
    if (row == nullptr) return std::nullopt;
    seen_ = row->record;
    return row->record;
  }

  void Insert(const TrackRecord& record, const std::optional<std::string>& path) {
    Land(Add(record, path));
    seen_ = record;
  }

  // The row with `path` becomes current, unread; none: nothing changes.
  bool SeekPath(const std::string& path) {
    for (const Row& row : rows_) {
      if (row.path == path) {
        Land(row);
        return true;
      }
    }
    return false;
  }

  // The current record's path, when there is a current record.
  std::optional<std::string> Path() const {
    const Row* row = place_ == Place::kRecord ? Find(here_.id) : nullptr;
    return row != nullptr ? row->path : std::nullopt;
  }

  void Update(const TrackRecord& record) {
    CheckUnchanged();
    CheckUnique(record, here_.id);
    Find(here_.id)->record = record;
    here_.record = record;
    seen_ = record;
  }

  void Delete() {
    CheckUnchanged();
    Remove(here_.id);
    place_ = Place::kGap;
  }

  void Reopen() {
    index_ = nullptr;
    place_ = Place::kStart;
    seen_.reset();
  }

  // What another program does, which moves nothing here.
  const Row& Add(const TrackRecord& record, const std::optional<std::string>& path = {}) {
    CheckUnique(record, 0);
    for (const Row& row : rows_) {
      if (path && row.path == path) throw std::string(ErrorText(ErrorCode::kDuplicate));
    }
    rows_.push_back({++last_id_, record, path});  // an id is never given twice
    return rows_.back();
  }
  void Replace(std::int64_t id, const TrackRecord& record) {
    CheckUnique(record, id);
    Find(id)->record = record;
  }
  void Remove(std::int64_t id) { rows_.erase(rows_.begin() + (Find(id) - rows_.data())); }

  // The rows in file-name order, the order in which the other program picks one.
  std::vector<Row> ByFileName() const {
    std::vector<Row> sorted = rows_;
    std::sort(sorted.begin(), sorted.end(),
              [](const Row& a, const Row& b) { return KeyBefore(a.record, b.record); });
    return sorted;
  }
  // The row id of the current record, or of the deleted one whose place is kept; 0 for none.
  std::int64_t HereId() const {
    return place_ == Place::kRecord || place_ == Place::kGap ? here_.id : 0;
  }

 private:
  // Row order in the current index: key columns in turn, then for a non-unique index (or no
  // index) the order rows were added.
  int Compare(const Row& a, const Row& b) const {
    if (index_ != nullptr) {
      for (const std::string_view column : index_->columns) {
        if (const int c = CompareColumn(a.record, b.record, column); c != 0) return c;
      }
      if (index_->unique) return 0;
    }
    return (a.id > b.id) - (a.id < b.id);
  }

  std::vector<Row> Sorted() const {
    std::vector<Row> sorted = rows_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [this](const Row& a, const Row& b) { return Compare(a, b) < 0; });
    return sorted;
  }

  void Land(const std::optional<Row>& row) {
    seen_.reset();
    if (!row) {
      place_ = Place::kEmpty;
      return;
    }
    here_ = *row;
    place_ = Place::kRecord;
  }

  // Update and Delete act only on the record as it was last read: unread, as the move found it.
  void CheckUnchanged() const {
    if (place_ != Place::kRecord) throw std::string(ErrorText(ErrorCode::kNoCurrentRecord));
    const Row* row = Find(here_.id);
    const bool same = row != nullptr && (seen_ ? row->record == *seen_ : Compare(*row, here_) == 0);
    if (!same) throw std::string(ErrorText(ErrorCode::kRecordChanged));
  }

  // The order of the FileName index.
  static bool KeyBefore(const TrackRecord& a, const TrackRecord& b) {
    const IndexSpec& unique = testing::kIndexesWithUniqueFileName.front();
    for (const std::string_view column : unique.columns) {
      if (const int c = CompareColumn(a, b, column); c != 0) return c < 0;
    }
    return false;
  }

  const Row* Find(std::int64_t id) const {
    for (const Row& row : rows_) {
      if (row.id == id) return &row;
    }
    return nullptr;
  }
  Row* Find(std::int64_t id) { return const_cast<Row*>(std::as_const(*this).Find(id)); }

  void CheckUnique(const TrackRecord& record, std::int64_t own_id) const {
    const IndexSpec& unique = testing::kIndexesWithUniqueFileName.front();
    for (const Row& row : rows_) {
      if (row.id == own_id) continue;
      bool equal = true;
      for (const std::string_view column : unique.columns) {
        equal = equal && CompareColumn(row.record, record, column) == 0;
      }
      if (equal) throw std::string(ErrorText(ErrorCode::kDuplicate));
    }
  }

  std::vector<Row> rows_;
  std::int64_t last_id_ = 0;
  const IndexSpec* index_ = nullptr;
  Place place_ = Place::kStart;
  Row here_{};  // the current record as it was found, or the deleted one whose place is kept
  std::optional<TrackRecord> seen_;  // the current record as this program last read it
};

// Records drawn from few values, so that ties, case and accent twins and duplicates are
// frequent.
TrackRecord RandomRecord(std::mt19937& random) {
  const auto pick = [&random](const std::vector<std::string>& values) {
    return values[random() % values.size()];
  };
  TrackRecord record{};
  record.FileName.Set(pick({"A.MOD", "a.mod", "B.MOD", "SONG.MOD", "SONG_2.MOD", "E", "\x82",
                            "\x90", "", std::string(15, 'Z')}));
  record.FileSize = std::vector<std::int32_t>{0, 1, -1, 7, INT32_MAX}[random() % 5];
  record.FileDate.Set(pick({"", "01-01-1990", "12-31-2107"}));
  record.FileTime.Set(pick({"", "10:00:00"}));
  record.TrackTitle.Set(pick({"", "T", "t", "TITLE", std::string("\0x", 2)}));
  record.Source.Set(pick({"", "CD", "cd", "\x8E"}));
  record.Quality = static_cast<std::int16_t>(static_cast<int>(random() % 4) - 1);
  for (char& c : record.Notes.bytes)
    c = static_cast<char>(random() % 256);
  return record;
}

std::string RandomSeekText(std::mt19937& random, std::string_view first_column) {
  if (first_column == "FileSize" || first_column == "Quality") {
    return std::to_string(static_cast<int>(random() % 10) - 2);
  }
  const std::vector<std::string> texts = {
      "",     "a", "B",  "SONG",       "song.mod  ",
      "\x82", "T", "zz", "01-01-1990", "SONG_2.MOD and something longer"};
  return texts[random() % texts.size()];
}

class TableModel : public ::testing::TestWithParam<unsigned> {};

TEST_P(TableModel, AgreesWithTheModelOnEveryStep) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  auto table = testing::OpenWithUniqueFileName(path);
  auto other = testing::OpenWithUniqueFileName(path);  // another program on the same file
  Model model;
  std::mt19937 random(GetParam());
  const std::vector<std::string> index_names = {"FileName", "FileSize", "FileDate", "TrackTitle",
                                                "Source",   "Quality",  "",         "Nonesuch"};

  for (int step = 0; step < 2500; ++step) {
    std::string what;
    std::string engine_error;
    std::string model_error;
    const auto both = [&](const std::string& name, auto&& on_engine, auto&& on_model) {
      what = name;
      try {
        on_engine();
      } catch (const Error& error) {
        engine_error = error.what();
      }
      try {
        on_model();
      } catch (const std::string& error) {
        model_error = error;
      }
    };
    const unsigned choice = random() % 110;
    if (choice < 25) {
      const TrackRecord record = RandomRecord(random);
      // Few paths, so that taken ones are frequent; none for a typed record.
      const unsigned pick = random() % 8;
      const std::optional<std::string> path =
          pick < 5 ? std::optional<std::string>("/music/" + std::to_string(pick)) : std::nullopt;
      both(
          "insert", [&] { table->InsertRecord(record.Bytes(), SideFields{path, std::nullopt}); },
          [&] { model.Insert(record, path); });
    } else if (choice >= 106) {
      const std::string path = "/music/" + std::to_string(random() % 6);
      bool engine_found = false;
      bool model_found = false;
      both(
          "seek path " + path, [&] { engine_found = table->SeekPath(path); },
          [&] { model_found = model.SeekPath(path); });
      ASSERT_EQ(engine_found, model_found) << path;
    } else if (choice < 33) {
      const TrackRecord record = RandomRecord(random);
      both(
          "update", [&] { table->UpdateRecord(record.Bytes()); }, [&] { model.Update(record); });
    } else if (choice < 43) {
      both(
          "delete", [&] { table->DeleteRecord(); }, [&] { model.Delete(); });
    } else if (choice < 58) {
      both(
          "next", [&] { table->MoveNext(); }, [&] { model.MoveNext(); });
    } else if (choice < 70) {
      both(
          "previous", [&] { table->MovePrevious(); }, [&] { model.MovePrevious(); });
    } else if (choice < 74) {
      both(
          "first", [&] { table->MoveFirst(); }, [&] { model.MoveFirst(); });
    } else if (choice < 78) {
      both(
          "last", [&] { table->MoveLast(); }, [&] { model.MoveLast(); });
    } else if (choice < 86) {
      const std::string text = RandomSeekText(
          random, model.index() != nullptr ? model.index()->columns.front() : "FileName");
      both(
          "seek " + text, [&] { table->SeekKey(text); }, [&] { model.SeekKey(text); });
    } else if (choice < 95) {
      const std::string name = index_names[random() % index_names.size()];
      both(
          "index " + name, [&] { table->SetIndex(name); }, [&] { model.SetIndex(name); });
    } else if (choice < 97) {
      both(
          "group", [&] { table->BeginGroup(); }, [] {});
    } else if (choice < 98) {
      both(
          "end group", [&] { table->EndGroup(); }, [] {});
    } else if (choice < 99) {
      both(
          "idle", [&] { table->Idle(); }, [] {});
    } else if (choice < 100) {
      both(
          "reopen",
          [&] {
            table.reset();
            table = testing::OpenWithUniqueFileName(path);
          },
          [&] { model.Reopen(); });
    } else {
      // The user looks at the form while the other program changes a record: often the one
      // on the form, else any, or adds one.
      table->Idle();
      const std::vector<Row> rows = model.ByFileName();
      std::size_t k = random() % (rows.size() + 1);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == model.HereId() && random() % 2 == 0) k = i;
      }
      const TrackRecord record = RandomRecord(random);
      const bool remove = random() % 2 == 0;
      const bool add = k == rows.size();
      both(
          add ? "another program adds" : remove ? "another program deletes" : "another updates",
          [&] {
            other->SetIndex("FileName");
            other->MoveFirst();
            for (std::size_t i = 0; i < k; ++i)
              other->MoveNext();
            if (add) {
              other->InsertRecord(record.Bytes());
            } else {
              TrackRecord read{};
              other->RetrieveRecord(read.Bytes());
              remove ? other->DeleteRecord() : other->UpdateRecord(record.Bytes());
            }
          },
          [&] {
            if (add) {
              model.Add(record);
            } else if (remove) {
              model.Remove(rows[k].id);
            } else {
              model.Replace(rows[k].id, record);
            }
          });
      other->Idle();
    }

    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    ASSERT_EQ(engine_error, model_error);
    ASSERT_EQ(table->AtStart(), model.AtStart());
    ASSERT_EQ(table->AtEnd(), model.AtEnd());
    ASSERT_EQ(table->RecordCount(), model.Count());
    ASSERT_EQ(table->CurrentIndexName(),
              model.index() != nullptr ? std::string(model.index()->name) : "");
    const std::optional<TrackRecord> expected = model.Retrieve();
    TrackRecord record{};
    std::string retrieve_error;
    try {
      table->RetrieveRecord(record.Bytes());
    } catch (const Error& error) {
      retrieve_error = error.what();
    }
    if (expected) {
      ASSERT_EQ(retrieve_error, "");
      ASSERT_EQ(table->RetrieveSideFields().path, model.Path());
      ASSERT_TRUE(record == *expected) << testing::Trimmed(record.FileName.View()) << " instead of "
                                       << testing::Trimmed(expected->FileName.View());
    } else {
      ASSERT_EQ(retrieve_error, ErrorText(ErrorCode::kNoCurrentRecord));
    }
  }
  table->EndGroup();
  EXPECT_EQ(CheckIntegrity(*table), "ok");
}

// Four seeds by default; TROVANE_MODEL_SEEDS=n runs seeds 1 to n, for a longer search after a
// change to the engine.
unsigned SeedCount() {
  const char* asked = std::getenv("TROVANE_MODEL_SEEDS");
  const unsigned long count = asked != nullptr ? std::strtoul(asked, nullptr, 10) : 0;
  return count > 0 ? static_cast<unsigned>(count) : 4U;
}

INSTANTIATE_TEST_SUITE_P(Seeds, TableModel, ::testing::Range(1U, SeedCount() + 1));

}  // namespace
}  // namespace trovane
