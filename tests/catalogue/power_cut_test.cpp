// A power cut at a write or flush during grouped inserts and during Add, Update and Delete: a
// restart finds the catalogue whole, every acknowledged change in it, and nothing half there.
// (bench/crash_power.cpp cuts at every point; this tries a few dozen.)
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/power_cut_run.h"
#include "table_test_support.h"

namespace trovane {
namespace {

using testing::TempDir;

class PowerCutDuring : public ::testing::TestWithParam<PowerWorkload> {};

TEST_P(PowerCutDuring, ARestartFindsEveryAcknowledgedChangeAndNothingHalfDone) {
  TempDir dir;
  const std::string start = dir.File("START.DBZ");
  const std::string path = dir.File("TROVANE.DBZ");
  MakePowerCutStart(start);

  const PowerCutRun whole = RunPowerCut(start, path, GetParam(), 0, false);
  ASSERT_EQ(whole.fault, "");
  ASSERT_FALSE(whole.cut);
  const std::int64_t operations = whole.operations;
  ASSERT_GT(operations, 50) << "the workload should write and flush many times";

  // Sixteen points spread over the workload, the first and the last among them, each with and
  // without a torn last write.
  constexpr int kPoints = 16;
  int lost_something = 0;
  for (int point = 0; point < kPoints; ++point) {
    const std::int64_t at = 1 + (operations - 1) * point / (kPoints - 1);
    for (const bool tear : {false, true}) {
      SCOPED_TRACE("cut at operation " + std::to_string(at) + " of " +
                   std::to_string(operations) + (tear ? ", the last write torn" : ""));
      const PowerCutRun run = RunPowerCut(start, path, GetParam(), at, tear);
      EXPECT_TRUE(run.cut);
      EXPECT_EQ(run.fault, "");
      if (run.acknowledged < whole.acknowledged) ++lost_something;
    }
  }
  EXPECT_GT(lost_something, kPoints) << "most cuts should land before the workload's end";
}

INSTANTIATE_TEST_SUITE_P(Workloads, PowerCutDuring,
                         ::testing::Values(PowerWorkload::kImport, PowerWorkload::kEdits),
                         [](const auto& info) {
                           return info.param == PowerWorkload::kImport ? "GroupedInserts"
                                                                       : "AddUpdateDelete";
                         });

}  // namespace
}  // namespace trovane
