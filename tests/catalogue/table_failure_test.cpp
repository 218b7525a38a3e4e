// A full disk or a failing device: the call reports it, and what was committed before stays
// whole and usable.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/catalogue_probes.h"
#include "support/write_faults.h"
#include "table_test_support.h"

namespace trovane {
namespace {

using testing::AnotherProcess;
using testing::CurrentName;
using testing::ExpectError;
using testing::ExpectFileError;
using testing::NamesInOrder;
using testing::TempDir;
using testing::Track;
using Names = std::vector<std::string>;

struct FaultCase {
  WriteFaults::Fault fault;
  std::string_view text;
};

class TableFailure : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    table_ = OpenCatalogue(path_);
    for (const char* name : {"A", "B", "C"})
      table_->InsertRecord(Track(name).Bytes());
    table_->SetIndex("FileName");
    table_->SeekKey("B");
  }

  // The catalogue as a fresh start finds it.
  void ExpectOnDisk(const Names& names) {
    table_.reset();
    faults_.SetBudget(WriteFaults::kUnlimited);
    auto table = OpenCatalogue(path_);
    EXPECT_EQ(CheckIntegrity(*table), "ok");
    table->SetIndex("FileName");
    EXPECT_EQ(NamesInOrder(*table), names);
    EXPECT_EQ(table->RecordCount(), static_cast<std::int32_t>(names.size()));
  }

  WriteFaults faults_{GetParam().fault};
  TempDir dir_;
  std::string path_ = dir_.File("TROVANE.DBZ");
  std::unique_ptr<Table> table_;
};

TEST_P(TableFailure, AFailedInsertIsReportedAndLeavesTheRestWhole) {
  faults_.SetBudget(0);
  // The error names the file, so the user knows which disk to look at.
  ExpectFileError([&] { table_->InsertRecord(Track("D").Bytes()); }, GetParam().text, path_);
  EXPECT_EQ(table_->RecordCount(), 3);
  EXPECT_EQ(CurrentName(*table_), "B") << "the position stays";
  faults_.SetBudget(WriteFaults::kUnlimited);
  table_->InsertRecord(Track("E").Bytes());  // once there is room again, the table goes on
  ExpectOnDisk({"A", "B", "C", "E"});
}

TEST_P(TableFailure, AFailedUpdateOrDeleteChangesNothing) {
  faults_.SetBudget(0);
  ExpectError([&] { table_->UpdateRecord(Track("BB").Bytes()); }, GetParam().text);
  ExpectError([&] { table_->DeleteRecord(); }, GetParam().text);
  EXPECT_EQ(CurrentName(*table_), "B");
  ExpectOnDisk({"A", "B", "C"});
}

TEST_P(TableFailure, AGroupThatCannotBeCommittedIsReported) {
  table_->BeginGroup();
  table_->InsertRecord(Track("D").Bytes());
  table_->InsertRecord(Track("E").Bytes());
  faults_.SetBudget(0);
  ExpectError([&] { table_->EndGroup(); }, GetParam().text);
  EXPECT_EQ(table_->RecordCount(), 3);
  // E, current, is gone with the group: no record is current, but the place is kept.
  ExpectError([&] { table_->UpdateRecord(Track("EE").Bytes()); },
              ErrorText(ErrorCode::kNoCurrentRecord), ErrorKind::kRecord);
  ExpectError([&] { table_->DeleteRecord(); }, ErrorText(ErrorCode::kNoCurrentRecord),
              ErrorKind::kRecord);
  table_->MovePrevious();
  EXPECT_EQ(CurrentName(*table_), "C");
  faults_.SetBudget(WriteFaults::kUnlimited);
  table_->InsertRecord(Track("F").Bytes());
  ExpectOnDisk({"A", "B", "C", "F"});
}

TEST_P(TableFailure, FailingPartWayThroughAWrite) {
  // Every budget up to what an insert needs, so that the failure lands at each write of it.
  for (std::int64_t budget = 0; budget < 40000; budget += 1500) {
    faults_.SetBudget(budget);
    try {
      table_->InsertRecord(Track("N" + std::to_string(budget)).Bytes());
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), GetParam().text);
    }
  }
  faults_.SetBudget(WriteFaults::kUnlimited);
  EXPECT_EQ(CheckIntegrity(*table_), "ok");
}

TEST_P(TableFailure, CreatingACatalogueThatCannotBeWrittenLeavesNothing) {
  const std::string other = dir_.File("OTHER.DBZ");
  faults_.SetBudget(0);
  ExpectFileError([&] { OpenCatalogue(other); }, GetParam().text, other);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files.front(), "TROVANE.DBZ") << "only the first catalogue's files remain";
  for (const std::string& file : files)
    EXPECT_EQ(file.rfind("OTHER", 0), std::string::npos);
  faults_.SetBudget(WriteFaults::kUnlimited);
  EXPECT_EQ(OpenCatalogue(other)->IndexNames().size(), kCatalogueIndexTable.size());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TableFailure,
    ::testing::Values(FaultCase{WriteFaults::Fault::kDiskFull, ErrorText(ErrorCode::kDiskFull)},
                      FaultCase{WriteFaults::Fault::kDeviceError, ErrorText(ErrorCode::kDeviceIo)},
                      FaultCase{WriteFaults::Fault::kQuota, ErrorText(ErrorCode::kDiskFull)}),
    [](const auto& info) {
      switch (info.param.fault) {
        case WriteFaults::Fault::kDiskFull:
          return "DiskFull";
        case WriteFaults::Fault::kDeviceError:
          return "DeviceError";
        case WriteFaults::Fault::kQuota:
          return "QuotaExceeded";
        case WriteFaults::Fault::kFlushError:  // FailedFlush below
          break;
      }
      return "";
    });

// --- A flush that fails --------------------------------------------------------------------------

// After a failed flush the disk may or may not hold the change: a crash can bring a write back
// that was reported as failed. The program says so and changes nothing more until it starts
// again; reading goes on.
class FailedFlush : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = OpenCatalogue(path_);
    for (const char* name : {"A", "B", "C"})
      table_->InsertRecord(Track(name).Bytes());
    table_->SetIndex("FileName");
    table_->SeekKey("B");
  }
  void TearDown() override { table_.reset(); }

  // What the catalogue would hold had the machine stopped at this moment.
  Names AfterACrash() {
    const std::string copy = dir_.File("COPY.DBZ");
    for (const char* suffix : {"", "-wal"}) {
      std::filesystem::copy_file(path_ + suffix, copy + suffix);
    }
    auto table = OpenCatalogue(copy);
    EXPECT_EQ(CheckIntegrity(*table), "ok");
    table->SetIndex("FileName");
    return NamesInOrder(*table);
  }

  const std::string uncertain_ = std::string(ErrorText(ErrorCode::kDeviceIo)) + "\n" +
                                 std::string(error_text::kUncertainWrite);
  WriteFaults faults_{WriteFaults::Fault::kFlushError};
  TempDir dir_;
  std::string path_ = dir_.File("TROVANE.DBZ");
  std::unique_ptr<Table> table_;
};

TEST_F(FailedFlush, IsReportedAsPerhapsStoredAndEveryLaterWriteIsRefused) {
  faults_.SetBudget(0);
  ExpectError([&] { table_->InsertRecord(Track("D").Bytes()); }, uncertain_);
  faults_.SetBudget(WriteFaults::kUnlimited);  // the device seems well again: no matter

  ExpectError([&] { table_->InsertRecord(Track("E").Bytes()); }, uncertain_);
  ExpectError([&] { table_->UpdateRecord(Track("BB").Bytes()); }, uncertain_);
  ExpectError([&] { table_->DeleteRecord(); }, uncertain_);
  table_->BeginGroup();
  ExpectError([&] { table_->InsertRecord(Track("F").Bytes()); }, uncertain_);
  table_->EndGroup();
  const std::string_view columns[] = {"Notes"};
  ExpectError([&] { table_->CreateIndex({"Notes", false, columns}); }, uncertain_);

  // Browsing goes on.
  EXPECT_EQ(CurrentName(*table_), "B");
  const Names names = NamesInOrder(*table_);
  EXPECT_TRUE(names == (Names{"A", "B", "C"}) || names == (Names{"A", "B", "C", "D"}));
  EXPECT_EQ(table_->RecordCount(), static_cast<std::int32_t>(names.size()));

  const Names crashed = AfterACrash();
  EXPECT_TRUE(crashed == (Names{"A", "B", "C"}) || crashed == (Names{"A", "B", "C", "D"}))
      << "nothing written after the failed flush reaches the disk";
}

TEST_F(FailedFlush, OfAGroupStopsTheGroupToo) {
  table_->BeginGroup();
  table_->InsertRecord(Track("D").Bytes());
  faults_.SetBudget(0);
  ExpectError([&] { table_->EndGroup(); }, uncertain_);
  faults_.SetBudget(WriteFaults::kUnlimited);
  ExpectError([&] { table_->InsertRecord(Track("E").Bytes()); }, uncertain_);
  table_.reset();
  auto reopened = OpenCatalogue(path_);  // a new start writes again
  reopened->InsertRecord(Track("F").Bytes());
  EXPECT_EQ(CheckIntegrity(*reopened), "ok");
}

// --- Reading a catalogue that fails ---------------------------------------------------------------

// A catalogue of `rows` rows, closed.
void MakeCatalogue(const std::string& path, int rows) {
  auto table = OpenCatalogue(path);
  table->BeginGroup();
  for (int i = 0; i < rows; ++i) {
    table->InsertRecord(Track("R" + std::to_string(100000 + i), i, "some title").Bytes());
  }
  table->EndGroup();
}

// Walks the whole catalogue in file-name order, reading every record; the names read.
std::size_t WalkAll(Table& table) {
  std::size_t read = 0;
  table.SetIndex("FileName");
  for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
    CurrentName(table);
    ++read;
  }
  return read;
}

TEST(FailingDisk, AReadErrorIsReportedAndReadingGoesOnOnceItClears) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  MakeCatalogue(path, 3000);
  WriteFaults faults(WriteFaults::Fault::kDeviceError);
  auto table = OpenCatalogue(path);
  table->SetIndex("FileName");
  table->MoveFirst();
  faults.SetReadFailures(true);
  ExpectError([&] { WalkAll(*table); }, ErrorText(ErrorCode::kDeviceIo));
  faults.SetReadFailures(false);
  EXPECT_EQ(WalkAll(*table), 3000U);
  table.reset();
}

// Another program, or a damaged disk, cuts the catalogue short in the middle of a report.
TEST(ShrunkCatalogue, ReadingOnIsAnErrorNotTheEndOfTheProgram) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  MakeCatalogue(path, 3000);
  AnotherProcess reporter([&] {
    auto table = OpenCatalogue(path);
    table->SetIndex("FileName");
    table->MoveFirst();
    CurrentName(*table);
    if (truncate(path.c_str(), 8192) != 0) throw std::runtime_error("truncate");
    try {
      for (; !table->AtEnd(); table->MoveNext())
        CurrentName(*table);
    } catch (const Error& error) {
      if (error.what() == ErrorText(ErrorCode::kNeedsRepair) ||
          error.what() == ErrorText(ErrorCode::kDeviceIo)) {
        return;
      }
    }
    throw std::runtime_error("no error");
  });
  EXPECT_EQ(reporter.Run(), "exit 0");
}

}  // namespace
}  // namespace trovane
