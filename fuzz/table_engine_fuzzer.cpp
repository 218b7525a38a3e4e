// The table engine under random operations while its writes fail part way, as a full disk, a
// failing device or a failed flush would make them fail. After every operation the rows that
// other programs see must be what they were before it or what it makes of them; a write that
// returned must be there; a failed flush must stop every later write; and at the end the file,
// reopened, must be sound and hold every acknowledged row. Each run works on a small catalogue
// of its own, in memory when the machine has /dev/shm.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/table.h"
#include "catalogue/track_record.h"
#include "errors.h"
#include "fuzz_check.h"
#include "support/catalogue_probes.h"
#include "support/write_faults.h"

namespace trovane {
namespace {

// A directory of its own for one run, removed afterwards.
class RunDirectory {
 public:
  RunDirectory() {
    std::error_code error;
    const bool shm = std::filesystem::is_directory("/dev/shm", error);
    std::string pattern =
        (shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
        "trovane-fuzz-XXXXXX";
    FuzzCheck(mkdtemp(pattern.data()) != nullptr, "a directory for the run");
    path_ = pattern;
  }
  ~RunDirectory() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The bytes of a new, empty catalogue, made once: copying them is much cheaper than creating
// a catalogue for every run.
const std::string& EmptyCatalogue() {
  static const std::string bytes = [] {
    const RunDirectory dir;
    const std::string path = dir.File("EMPTY.DBZ");
    OpenCatalogue(path);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

using Rows = std::vector<TrackRecord>;  // kept sorted by their bytes: rows as a multiset

bool ByBytes(const TrackRecord& a, const TrackRecord& b) {
  return std::memcmp(&a, &b, sizeof(TrackRecord)) < 0;
}

Rows Sorted(Rows rows) {
  std::sort(rows.begin(), rows.end(), ByBytes);
  return rows;
}

Rows With(const Rows& rows, const Rows& more) {
  Rows all = rows;
  all.insert(all.end(), more.begin(), more.end());
  return Sorted(all);
}

Rows Without(Rows rows, const TrackRecord& gone) {
  const auto it =
      std::find_if(rows.begin(), rows.end(), [&](const TrackRecord& r) { return r == gone; });
  FuzzCheck(it != rows.end(), "the current record is one of the rows");
  rows.erase(it);
  return rows;
}

// Every row that a table opened on the file sees.
Rows ReadAll(Table& reader) {
  Rows rows;
  reader.SetIndex("");
  for (reader.MoveFirst(); !reader.AtEnd(); reader.MoveNext()) {
    TrackRecord record{};
    reader.RetrieveRecord(record.Bytes());
    rows.push_back(record);
  }
  reader.Idle();
  return Sorted(rows);
}

// Few values, so that duplicates, ties and updates onto another row's key are frequent.
TrackRecord MakeRecord(FuzzedDataProvider& in) {
  static constexpr const char* kNames[] = {"A.MOD", "a.mod", "B.MOD", "\x82.MOD", "Z"};
  static constexpr const char* kTitles[] = {"", "title", "TITLE"};
  TrackRecord record{};
  record.FileName.Set(kNames[in.ConsumeIntegralInRange<std::size_t>(0, 4)]);
  record.TrackTitle.Set(kTitles[in.ConsumeIntegralInRange<std::size_t>(0, 2)]);
  record.FileSize = in.ConsumeIntegralInRange<std::int32_t>(-1, 2);
  record.Quality = in.ConsumeIntegralInRange<std::int16_t>(0, 2);
  const std::string notes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 8));
  std::copy(notes.begin(), notes.end(), record.Notes.bytes.begin());
  return record;
}

constexpr const char* kIndexes[] = {"", "FileName", "FileSize", "FileDate",
                                    "TrackTitle", "Source", "Quality"};

// What the engine is known to hold: `durable` is committed, `pending` the inserts of the open
// group in order, any first part of which a commit on the quarter second may have stored.
struct Model {
  Rows durable;
  Rows pending;

  // The states the file may be in now.
  std::vector<Rows> Possible() const {
    std::vector<Rows> states;
    for (std::size_t n = 0; n <= pending.size(); ++n) {
      states.push_back(With(durable, Rows(pending.begin(), pending.begin() + n)));
    }
    return states;
  }
  // Takes `actual`, one of `allowed`, as what is committed; what of the group it holds is no
  // longer pending, and the rest of the group stays pending unless `group_lost`.
  void Settle(const Rows& actual, const std::vector<Rows>& allowed, bool group_lost) {
    FuzzCheck(std::find(allowed.begin(), allowed.end(), actual) != allowed.end(),
              "the file holds what it held before the operation or what the operation made");
    for (std::size_t n = 0; n <= pending.size(); ++n) {
      if (With(durable, Rows(pending.begin(), pending.begin() + n)) == actual) {
        pending.erase(pending.begin(), pending.begin() + n);
        break;
      }
    }
    durable = actual;
    if (group_lost) pending.clear();
  }
};

enum class Op {
  kInsert, kUpdate, kDelete, kNext, kPrevious, kFirst, kLast, kSeek, kIndex,
  kBeginGroup, kEndGroup, kIdle, kBudget, kLift, kReopen, kMaxValue = kReopen,
};

void Run(FuzzedDataProvider& in) {
  constexpr WriteFaults::Fault kFaults[] = {
      WriteFaults::Fault::kDiskFull, WriteFaults::Fault::kQuota, WriteFaults::Fault::kDeviceError,
      WriteFaults::Fault::kFlushError};
  const WriteFaults::Fault fault = kFaults[in.ConsumeIntegralInRange<std::size_t>(0, 3)];
  const bool full = fault == WriteFaults::Fault::kDiskFull || fault == WriteFaults::Fault::kQuota;
  const std::string fault_text(full ? ErrorText(ErrorCode::kDiskFull)
                                    : ErrorText(ErrorCode::kDeviceIo));
  const std::string uncertain = std::string(ErrorText(ErrorCode::kDeviceIo)) + "\n" +
                                std::string(error_text::kUncertainWrite);
  RunDirectory dir;
  const std::string path = dir.File("TROVANE.DBZ");
  std::ofstream(path, std::ios::binary) << EmptyCatalogue();
  WriteFaults faults(fault);
  std::unique_ptr<Table> table = OpenCatalogue(path);
  std::unique_ptr<Table> reader = OpenCatalogue(path);  // what other programs see
  Model model;
  bool grouping = false;
  // Replaying an input with TROVANE_FUZZ_TRACE set prints each step.
  const bool trace = std::getenv("TROVANE_FUZZ_TRACE") != nullptr;
  // Once a flush has failed: every state the file may hold at the end.
  std::vector<Rows> after_failed_flush;

  for (int step = 0; step < 48 && in.remaining_bytes() > 0; ++step) {
    const Op op = in.ConsumeEnum<Op>();
    if (op == Op::kBudget) {
      faults.SetBudget(in.ConsumeIntegralInRange<std::int64_t>(0, 40000));
      continue;
    }
    if (op == Op::kLift) {
      faults.SetBudget(WriteFaults::kUnlimited);
      continue;
    }
    if (table == nullptr) {
      // A reopening that failed under the faults is tried again.
      try {
        table = OpenCatalogue(path);
        grouping = false;
      } catch (const Error&) {
      }
      continue;
    }

    // The record the operation acts on, as the program would have read it.
    TrackRecord current{};
    bool has_current = true;
    try {
      table->RetrieveRecord(current.Bytes());
    } catch (const Error&) {
      has_current = false;
    }
    const TrackRecord record = MakeRecord(in);
    const std::vector<Rows> before = model.Possible();
    std::vector<Rows> done;  // the states the operation makes, when it is a write
    bool writes = true;
    bool group_insert = false;
    std::string error;
    ErrorKind kind = ErrorKind::kCatalogue;
    try {
      switch (op) {
        case Op::kInsert:
          group_insert = grouping;
          if (grouping) {
            Model m = model;
            m.pending.push_back(record);
            done = m.Possible();
          } else {
            done = {With(model.durable, {record})};
          }
          table->InsertRecord(record.Bytes());
          break;
        case Op::kUpdate:
          if (has_current) {
            done = {With(Without(With(model.durable, model.pending), current), {record})};
          }
          table->UpdateRecord(record.Bytes());
          break;
        case Op::kDelete:
          if (has_current) done = {Without(With(model.durable, model.pending), current)};
          table->DeleteRecord();
          break;
        case Op::kEndGroup:
        case Op::kIdle:
          done = {With(model.durable, model.pending)};
          op == Op::kEndGroup ? table->EndGroup() : table->Idle();
          if (op == Op::kEndGroup) grouping = false;
          break;
        case Op::kReopen:
          done = before;
          grouping = false;
          table.reset();  // commits an open group, or loses it quietly when it cannot
          table = OpenCatalogue(path);
          break;
        default:
          writes = false;
          switch (op) {
            case Op::kNext: table->MoveNext(); break;
            case Op::kPrevious: table->MovePrevious(); break;
            case Op::kFirst: table->MoveFirst(); break;
            case Op::kLast: table->MoveLast(); break;
            case Op::kSeek: table->SeekKey(in.ConsumeRandomLengthString(20)); break;
            case Op::kIndex:
              table->SetIndex(kIndexes[in.ConsumeIntegralInRange<std::size_t>(0, 6)]);
              break;
            case Op::kBeginGroup:
              table->BeginGroup();
              grouping = true;
              break;
            default: break;
          }
      }
    } catch (const Error& e) {
      error = e.what();
      kind = e.kind();
    }
    if (trace) {
      std::fprintf(stderr, "step %d: op %d, error \"%s\", durable %zu, pending %zu\n", step,
                   static_cast<int>(op), error.c_str(), model.durable.size(),
                   model.pending.size());
    }

    if (!writes) {
      // Moves never write; a numeric seek may refuse its text.
      FuzzCheck(error.empty() || error == ErrorText(ErrorCode::kTypeMismatch) ||
                    error == ErrorText(ErrorCode::kNullIndex) ||
                    error == ErrorText(ErrorCode::kIndexNotFound),
                "a move fails only for its argument");
      continue;
    }
    const Rows actual = ReadAll(*reader);
    if (!after_failed_flush.empty()) {
      // Ending a group has nothing to commit: the failure ended the group's transaction.
      const bool commits = op == Op::kEndGroup || op == Op::kIdle || op == Op::kReopen;
      FuzzCheck(commits || error == uncertain || error == ErrorText(ErrorCode::kNoCurrentRecord),
                "after a failed flush every write is refused with what it said");
      FuzzCheck(actual == before.front() || op == Op::kReopen, "nothing written after it");
      if (op == Op::kReopen) {
        after_failed_flush.clear();  // a new start writes again: what is there now is the truth
        model.durable = actual;
        model.pending.clear();
      }
      continue;
    }
    if (error.empty()) {
      // Done. Anything but an insert into the group has ended the group's transaction.
      if (group_insert) model.pending.push_back(record);
      model.Settle(actual, done, false);
      if (!group_insert) model.pending.clear();
      continue;
    }
    if (kind == ErrorKind::kRecord) {
      FuzzCheck(error == ErrorText(ErrorCode::kDuplicate) ||
                    error == ErrorText(ErrorCode::kNoCurrentRecord),
                "only a duplicate or a missing current record is refused");
      model.Settle(actual, before, false);
      continue;
    }
    std::vector<Rows> allowed = before;
    allowed.insert(allowed.end(), done.begin(), done.end());
    if (error == uncertain) {
      FuzzCheck(fault == WriteFaults::Fault::kFlushError, "only a failed flush is uncertain");
      after_failed_flush = allowed;
      FuzzCheck(std::find(allowed.begin(), allowed.end(), actual) != allowed.end(),
                "the file holds what it held before the operation or what the operation made");
      model.durable = actual;
      model.pending.clear();
      continue;
    }
    FuzzCheck(error == fault_text, "a write fails only as the disk made it fail");
    if (op == Op::kReopen) grouping = false;
    model.Settle(actual, allowed, true);
  }

  // A fresh start on a sound disk finds every acknowledged row.
  faults.SetBudget(WriteFaults::kUnlimited);
  std::vector<Rows> allowed = after_failed_flush.empty() ? model.Possible() : after_failed_flush;
  table.reset();
  reader.reset();
  auto reopened = OpenCatalogue(path);
  FuzzCheck(CheckIntegrity(*reopened) == "ok", "the file is sound");
  const Rows found = ReadAll(*reopened);
  if (trace) std::fprintf(stderr, "found %zu rows at the end\n", found.size());
  FuzzCheck(std::find(allowed.begin(), allowed.end(), found) != allowed.end(),
            "a fresh start finds every acknowledged row and nothing else");
}

}  // namespace
}  // namespace trovane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  trovane::Run(in);
  return 0;
}
