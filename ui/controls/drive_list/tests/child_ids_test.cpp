// The drive list's control ids: every child of every row has its own, for any device numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "ui/controls/drive_list/child_ids.h"

namespace {

TEST(ChildIdsTest, ButtonsKeepTheirDeviceNumbersIdWhereverItIsFree) {
  struct Case {
    std::uint32_t deviceNumber;
    UINT id;
  };
  const std::vector<Case> cases = {
      {0, 1124}, {1, 1125}, {31, 1155}, {32, 1156}, {40, 1164}, {100, 1224}, {31643, 0x7FFF},
  };
  ui::ChildIds ids;
  for (const Case& c : cases) EXPECT_EQ(c.id, ids.TakeButtonId(c.deviceNumber)) << c.deviceNumber;
}

TEST(ChildIdsTest, EveryChildOfManyRowsHasAnIdOfItsOwn) {
  ui::ChildIds ids;
  std::set<UINT> seen;
  auto take = [&](UINT id) {
    ASSERT_NE(0u, id);
    EXPECT_TRUE(seen.insert(id).second) << "id " << id << " given twice";
  };
  // 200 rows with a bar and three edit boxes each, device numbers from 0 up: the rows' bars and boxes
  // once took 1024 + row and 1224 + 100 x row + field, the ids of other disks' buttons.
  for (std::uint32_t row = 0; row < 200; ++row) {
    take(ids.TakeButtonId(row));
    take(ids.TakePooledId());
    for (int field = 0; field < 3; ++field) take(ids.TakePooledId());
  }
  // Two disks with one number, and numbers whose own id would leave the range.
  take(ids.TakeButtonId(5));
  take(ids.TakeButtonId(31644));
  take(ids.TakeButtonId(0xFFFFFFFFu));
  EXPECT_EQ(seen.size(), ids.Count());
  EXPECT_EQ(0u, seen.count(0xFFFF)) << "the 16-bit -1 is never an id";
  for (UINT id : seen) EXPECT_LE(id, 0xFFFFu) << "command ids are 16-bit";
}

TEST(ChildIdsTest, AGivenBackIdIsTakenAgainAndTheFullPoolSaysSo) {
  ui::ChildIds ids;
  EXPECT_EQ(1164u, ids.TakeButtonId(40));
  const UINT pooled = ids.TakeButtonId(40);  // a second disk with number 40
  EXPECT_GE(pooled, ui::kFirstPooledId);
  ids.Give(1164);
  EXPECT_EQ(1164u, ids.TakeButtonId(40));
  for (UINT id = ui::kFirstPooledId; id <= ui::kLastPooledId; ++id) {
    if (!ids.InUse(id)) ids.TakePooledId();
  }
  EXPECT_EQ(0u, ids.TakePooledId());
  EXPECT_EQ(0u, ids.TakeButtonId(40)) << "own id taken, pool empty";
  ids.Give(pooled);
  EXPECT_EQ(pooled, ids.TakePooledId());
}

}  // namespace
