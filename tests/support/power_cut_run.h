#pragma once

// The power cut at one write or flush of the table engine (support/power_cut.h), during an
// import-like group of inserts or during Add, Update and Delete, and what a restart then finds:
// the procedure the power-cut test runs at a few dozen points and the power-cut benchmark at
// every one. Header-only, so that both run exactly the same steps.
//
// Both workloads close and reopen the catalogue along the way: closing copies the log into the
// file, so the cut lands in those copies too, not only in commits.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/table.h"
#include "catalogue/track_record.h"
#include "errors.h"
#include "support/catalogue_probes.h"
#include "support/power_cut.h"

namespace trovane {

enum class PowerWorkload {
  kImport,  // 200 inserts in one group, acknowledged every 25 (as an import's waits commit it)
  kEdits,   // Add, Update and Delete, each acknowledged when its call returns
};

inline const char* WorkloadName(PowerWorkload workload) {
  return workload == PowerWorkload::kImport ? "grouped inserts" : "add, update, delete";
}

namespace power_cut_detail {

constexpr int kEarlier = 5;  // rows in the catalogue before the workload starts
constexpr int kImported = 200;
constexpr int kGroup = 25;
constexpr int kEdits = 48;  // twelve rounds of add X, add Y, update Y, delete Y
constexpr int kReopenEvery = 10;

inline TrackRecord Row(const std::string& name, std::int32_t size, const std::string& title) {
  TrackRecord record{};
  record.FileName.Set(name);
  record.FileSize = size;
  record.FileDate.Set("01-02-1993");
  record.FileTime.Set("12:34:56");
  record.TrackTitle.Set(title);
  record.Patterns.Set("31");
  record.Instruments.Set("15");
  record.PlayTime.Set("3:21");
  record.Source.Set("POWER CUT");
  record.Notes.Set("a note long enough to fill part of a page " + name);
  record.Quality = 5;
  return record;
}

inline std::string Name(const char* prefix, int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%03d", prefix, i);
  return name;
}

inline TrackRecord Earlier(int i) {
  return Row(Name("E", i), 1000 + i, "earlier " + std::to_string(i));
}
inline TrackRecord Imported(int i) {
  return Row(Name("I", i), 2000 + i, "imported " + std::to_string(i));
}

using Rows = std::map<std::string, TrackRecord>;  // by file name

// What the catalogue holds after the first `done` edits, beside the earlier rows.
inline Rows EditsAfter(int done) {
  Rows rows;
  for (int op = 0; op < done; ++op) {
    const int round = op / 4;
    const std::string x = Name("X", round);
    const std::string y = Name("Y", round);
    switch (op % 4) {
      case 0:
        rows[x] = Row(x, 1, "added");
        break;
      case 1:
        rows[y] = Row(y, 1, "added");
        break;
      case 2:
        rows[y] = Row(y, 2, "updated");
        break;
      case 3:
        rows.erase(y);
        break;
    }
  }
  return rows;
}

// Runs edit `op`; each finds its record itself, since the table may have been reopened.
inline void Edit(Table& table, int op) {
  const int round = op / 4;
  const std::string y = Name("Y", round);
  switch (op % 4) {
    case 0:
      table.InsertRecord(Row(Name("X", round), 1, "added").Bytes());
      return;
    case 1:
      table.InsertRecord(Row(y, 1, "added").Bytes());
      return;
    default:
      table.SetIndex("FileName");
      table.SeekKey(y);
      if (op % 4 == 2) {
        table.UpdateRecord(Row(y, 2, "updated").Bytes());
      } else {
        table.DeleteRecord();
      }
      return;
  }
}

inline Rows ReadRows(Table& table) {
  Rows rows;
  table.SetIndex("FileName");
  for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
    TrackRecord record{};
    table.RetrieveRecord(record.Bytes());
    std::string name(record.FileName.View());
    name.erase(name.find_last_not_of(' ') + 1);
    rows[name] = record;
  }
  return rows;
}

}  // namespace power_cut_detail

// Makes the catalogue every run starts from: the earlier rows, closed.
inline void MakePowerCutStart(const std::string& path) {
  const auto table = OpenCatalogue(path);
  for (int i = 0; i < power_cut_detail::kEarlier; ++i) {
    table->InsertRecord(power_cut_detail::Earlier(i).Bytes());
  }
}

struct PowerCutRun {
  std::int64_t operations = 0;  // writes and flushes the workload made before the cut
  bool cut = false;             // the power went during the workload
  int acknowledged = 0;         // inserts committed or edits returned before it
  std::string fault;            // what the restart found wrong; empty when nothing
};

// One run: `path` becomes a copy of `start`, the workload runs with the power cut at its `at`-th
// write or flush (0: never), the files lose what was not flushed (`tear`: the last write is half
// kept), and the catalogue is opened as a restart would and checked: integrity, every
// acknowledged change there and whole, nothing half there, the stored count, and one more write.
inline PowerCutRun RunPowerCut(const std::string& start, const std::string& path,
                               PowerWorkload workload, std::int64_t at, bool tear) {
  using namespace power_cut_detail;
  PowerCutRun run;
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(path + suffix);
  std::filesystem::copy_file(start, path);
  int in_flight_end = 0;  // how far the acknowledged changes may already reach
  {
    PowerCut power;
    power.CutAt(at);
    std::unique_ptr<Table> table;
    try {
      table = OpenCatalogue(path);
      if (workload == PowerWorkload::kImport) {
        table->BeginGroup();
        for (int i = 0; i < kImported; ++i) {
          in_flight_end = std::min(kImported, (i / kGroup + 1) * kGroup);
          table->InsertRecord(Imported(i).Bytes());
          if ((i + 1) % kGroup == 0) {
            table->Idle();  // as before every wait for the user: the group is committed
            run.acknowledged = i + 1;
          }
        }
        table->EndGroup();
        run.acknowledged = kImported;
        table.reset();
      } else {
        for (int op = 0; op < kEdits; ++op) {
          if (op % kReopenEvery == 0) {
            table.reset();
            table = OpenCatalogue(path);
          }
          in_flight_end = op + 1;
          Edit(*table, op);
          run.acknowledged = op + 1;
        }
        table.reset();
      }
    } catch (const Error&) {
      // The machine stopped: nothing more is done.
    }
    table.reset();
    run.operations = power.operations();
    run.cut = power.cut();
    power.LoseUnflushedWrites(tear);
  }
  if (!run.cut) in_flight_end = run.acknowledged;

  std::string& fault = run.fault;
  const auto add = [&fault](const std::string& text) {
    fault += (fault.empty() ? "" : "; ") + text;
  };
  try {
    auto table = OpenCatalogue(path);
    const std::string integrity = CheckIntegrity(*table);
    if (integrity != "ok") add("integrity: " + integrity);
    Rows rows = ReadRows(*table);
    if (table->RecordCount() != static_cast<std::int32_t>(rows.size())) {
      add("the stored count is " + std::to_string(table->RecordCount()) + ", the rows " +
          std::to_string(rows.size()));
    }
    for (int i = 0; i < kEarlier; ++i) {
      const auto found = rows.find(Name("E", i));
      if (found == rows.end() || !(found->second == Earlier(i))) add("an earlier row is lost");
      if (found != rows.end()) rows.erase(found);
    }
    if (workload == PowerWorkload::kImport) {
      // The rows present are the first m imported, each whole, with m between what was
      // acknowledged and the end of the group in flight.
      int present = 0;
      while (rows.count(Name("I", present)) != 0) ++present;
      for (int i = 0; i < present; ++i) {
        if (!(rows[Name("I", i)] == Imported(i))) add("row " + Name("I", i) + " is not whole");
        rows.erase(Name("I", i));
      }
      if (present < run.acknowledged) {
        add(std::to_string(run.acknowledged - present) + " acknowledged rows lost");
      }
      if (present > in_flight_end) add("rows beyond the group in flight");
      if (!rows.empty()) add("rows out of order or foreign: " + rows.begin()->first);
    } else {
      bool matches = false;
      for (int done = run.acknowledged; done <= in_flight_end; ++done) {
        const Rows expected = EditsAfter(done);
        matches = matches || (rows.size() == expected.size() &&
                              std::equal(rows.begin(), rows.end(), expected.begin(),
                                         [](const auto& a, const auto& b) {
                                           return a.first == b.first && a.second == b.second;
                                         }));
      }
      if (!matches) {
        add("the edits found match neither the " + std::to_string(run.acknowledged) +
            " acknowledged nor one more");
      }
    }
    // And it goes on working.
    table->InsertRecord(Row("AFTER", 9, "after the cut").Bytes());
    if (CheckIntegrity(*table) != "ok") add("a write after the restart damaged it");
  } catch (const Error& error) {
    add(std::string("the restart raised ") + error.what());
  }
  return run;
}

}  // namespace trovane
