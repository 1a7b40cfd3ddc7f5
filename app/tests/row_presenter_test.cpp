// The progress presenter without a window: a burst of progress messages asks for one slice, the rows
// of the disk named are written (every row of that number, with its repaint request cleared), a queue
// that takes no more messages gets its rows at once, and the taskbar follows every slice.
#include "app/progress/row_presenter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/progress/progress_callback.h"

namespace {

class RowPresenterTest : public ::testing::Test {
 protected:
  RowPresenterTest() {
    for (std::uint32_t disk : {2u, 5u, 9u}) {
      discovery::DriveIdentity identity;
      identity.deviceNumber = disk;
      table.insertSorted(identity);
    }
  }

  progress::RowPresenter::Target target() {
    return {[this](int row, const discovery::DriveRecord& record) {
              EXPECT_EQ(table.rowOf(&record), row);
              shown.emplace_back(row, record.deviceNumber());
            },
            [this] {
              ++slicesAsked;
              return queueTakesMessages;
            },
            [this](const progress::ErasureSummary& summary) { summaries.push_back(summary); }};
  }

  discovery::DriveTable table;
  std::vector<std::pair<int, std::uint32_t>> shown;  // (row, device number)
  std::vector<progress::ErasureSummary> summaries;
  int slicesAsked = 0;
  bool queueTakesMessages = true;
};

TEST_F(RowPresenterTest, ABurstOfProgressAsksForOneSliceAndTheSliceWritesTheRowsThenTheTaskbar) {
  progress::RowPresenter presenter(&table, target());
  presenter.OnProgress(9);
  presenter.OnProgress(2);
  presenter.OnProgress(9);
  EXPECT_EQ(1, slicesAsked);
  EXPECT_TRUE(shown.empty()) << "nothing is written before the slice";

  table.findByDeviceNumber(2)->repaintPosted = 1;
  table.findByDeviceNumber(9)->state = discovery::DriveState::Busy;
  table.findByDeviceNumber(9)->progress = 40;
  while (presenter.Waiting()) presenter.OnSlice();
  EXPECT_EQ((std::vector<std::pair<int, std::uint32_t>>{{2, 9}, {0, 2}}), shown);
  EXPECT_EQ(0, table.findByDeviceNumber(2)->repaintPosted) << "the next progress may ask again";
  ASSERT_FALSE(summaries.empty());
  EXPECT_EQ(1, summaries.back().running);
  EXPECT_EQ(40, summaries.back().meanPercent);

  presenter.OnProgress(5);
  EXPECT_EQ(2, slicesAsked) << "nothing waited: a new slice is asked for";
}

TEST_F(RowPresenterTest, AQueueThatTakesNoMoreMessagesGetsTheRowsAtOnce) {
  queueTakesMessages = false;
  progress::RowPresenter presenter(&table, target());
  presenter.OnProgress(5);
  EXPECT_EQ((std::vector<std::pair<int, std::uint32_t>>{{1, 5}}), shown);
  EXPECT_EQ(1u, summaries.size());
  EXPECT_FALSE(presenter.Waiting());
}

TEST_F(RowPresenterTest, ShowDriveWritesEveryRowOfThatNumberAndNothingOnceTheTableIsGone) {
  discovery::DriveIdentity again;
  again.deviceNumber = 5;  // a stick under the number of one whose record is not purged yet
  table.insertSorted(again);
  progress::RowPresenter presenter(&table, target());
  presenter.ShowDrive(5);
  ASSERT_EQ(2u, shown.size());
  EXPECT_EQ(5u, shown[0].second);
  EXPECT_EQ(5u, shown[1].second);
  EXPECT_EQ(1u, summaries.size());
  presenter.ShowDrive(77);
  EXPECT_EQ(2u, shown.size()) << "no row has that number";

  presenter.ForgetTable();
  presenter.ShowDrive(5);
  presenter.ShowTaskbar();
  EXPECT_EQ(2u, shown.size());
  EXPECT_EQ(2u, summaries.size());
}

}  // namespace
