#include "components/engine/progress_meter.h"

#include <gtest/gtest.h>

namespace velmorad {
namespace {

constexpr uint64_t MiB = 1048576;

TEST(ProgressMeterTest, PercentAndBytesLeftCoverTheWholeJob) {
  ProgressMeter meter(400 * MiB, 0);
  EXPECT_EQ(meter.Report(0).percent, 0);
  meter.Add(1 * MiB, 10);
  EXPECT_EQ(meter.Report(10).percent, 0);
  meter.Add(199 * MiB, 20);
  ProgressReport half = meter.Report(20);
  EXPECT_EQ(half.percent, 50);
  EXPECT_EQ(half.bytesLeft, 200 * MiB);
  meter.Add(500 * MiB, 30);  // more than the job: clamped
  ProgressReport end = meter.Report(30);
  EXPECT_EQ(end.percent, 100);
  EXPECT_EQ(end.bytesLeft, 0u);
}

TEST(ProgressMeterTest, SpeedCountsOnlyTheRecentWindow) {
  ProgressMeter meter(10000 * MiB, 0);
  for (uint64_t ms = 100; ms <= 10000; ms += 100) meter.Add(10 * MiB, ms);  // 100 MB/s
  EXPECT_NEAR(meter.Report(10000).speedMBps, 100.0, 1.0);
  // The device stalls: the speed falls to nothing within the window instead of averaging the past.
  EXPECT_LT(meter.Report(11500).speedMBps, 60.0);
  EXPECT_EQ(meter.Report(10000 + ProgressMeter::kWindowMs + 100).speedMBps, 0.0);
}

}  // namespace
}  // namespace velmorad
