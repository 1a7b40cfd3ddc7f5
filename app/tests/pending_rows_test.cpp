// The rows waiting to be written: each disk once, oldest first, in slices that end once their time is
// up but never before one row is written.
#include "app/progress/pending_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

TEST(PendingRowsTest, EachDiskWaitsOnceInTheOrderItCameAndOnlyTheFirstAsksForASlice) {
  progress::PendingRows rows;
  EXPECT_TRUE(rows.Add(7));
  EXPECT_FALSE(rows.Add(3));
  EXPECT_FALSE(rows.Add(7)) << "waits already";
  EXPECT_FALSE(rows.Add(40));
  std::vector<std::uint32_t> shown;
  rows.ShowAll([&](std::uint32_t disk) { shown.push_back(disk); });
  EXPECT_EQ((std::vector<std::uint32_t>{7, 3, 40}), shown);
  EXPECT_TRUE(rows.Empty());
  EXPECT_TRUE(rows.Add(3)) << "nothing waits any more";
}

TEST(PendingRowsTest, ASliceEndsWhenItsTimeIsUpAndAlwaysWritesOneRow) {
  progress::PendingRows rows;
  for (std::uint32_t disk = 1; disk <= 4; ++disk) rows.Add(disk);
  std::vector<std::uint32_t> shown;
  auto show = [&](std::uint32_t disk) { shown.push_back(disk); };
  EXPECT_TRUE(rows.ShowSlice(show, std::chrono::steady_clock::duration::zero()));
  EXPECT_EQ(std::vector<std::uint32_t>{1}, shown);
  EXPECT_FALSE(rows.ShowSlice(show, std::chrono::hours(1)));
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3, 4}), shown);
  EXPECT_FALSE(rows.ShowSlice(show, std::chrono::hours(1))) << "an empty slice";
  EXPECT_EQ(4u, shown.size());
}

TEST(PendingRowsTest, ADiskAddedAgainWhileItsRowIsWrittenWaitsForTheNextSlice) {
  progress::PendingRows rows;
  rows.Add(5);
  int writes = 0;
  // Writing a row can run messages, among them a progress message of the same disk.
  const bool more = rows.ShowSlice(
      [&](std::uint32_t disk) {
        if (++writes == 1) rows.Add(disk);
      },
      std::chrono::hours(1));
  EXPECT_EQ(2, writes) << "the slice has time for it";
  EXPECT_FALSE(more);
}

}  // namespace
