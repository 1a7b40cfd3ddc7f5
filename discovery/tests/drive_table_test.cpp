// The drive table's chain, its row numbering and its interplay with a real list view.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "discovery/drive_table.h"
#include "framework/controls.h"
#include "framework/win_thread.h"
#include "testing/fake_clock.h"

namespace {

using discovery::DriveRecord;
using discovery::DriveState;
using discovery::DriveTable;

std::vector<std::uint32_t> Numbers(DriveTable& table) {
  std::vector<std::uint32_t> numbers;
  for (DriveRecord* r = table.head; r; r = r->next) numbers.push_back(r->deviceNumber);
  return numbers;
}

// The back links must mirror the forward links exactly.
void ExpectLinksConsistent(DriveTable& table) {
  DriveRecord* previous = nullptr;
  for (DriveRecord* r = table.head; r; r = r->next) {
    EXPECT_EQ(r->prev, previous) << "device " << r->deviceNumber;
    previous = r;
  }
}

std::vector<std::int32_t> Rows(DriveTable& table) {
  std::vector<std::int32_t> rows;
  for (DriveRecord* r = table.head; r; r = r->next) rows.push_back(r->row);
  return rows;
}

void SetRows(DriveTable& table, std::int32_t value) {
  for (DriveRecord* r = table.head; r; r = r->next) r->row = value;
}

TEST(DriveTableTest, InsertSortedKeepsAscendingOrderAndPutsEqualNumbersLast) {
  struct Case {
    std::vector<std::uint32_t> inserted;
    std::vector<std::int32_t> positions;
    std::vector<std::uint32_t> order;
  };
  const std::vector<Case> cases = {
      {{3, 1, 2}, {0, 0, 1}, {1, 2, 3}},
      {{2, 2}, {0, 1}, {2, 2}},
      {{5, 1, 5, 0, 9}, {0, 0, 2, 0, 4}, {0, 1, 5, 5, 9}},
      // The order is unsigned: a number with the top bit set is the largest.
      {{0x80000000u, 1}, {0, 0}, {1, 0x80000000u}},
  };
  for (const Case& c : cases) {
    DriveTable table;
    std::vector<std::int32_t> positions;
    for (std::uint32_t number : c.inserted) positions.push_back(table.insertSorted(number));
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(Numbers(table), c.order);
    ExpectLinksConsistent(table);
    EXPECT_EQ(table.count(), static_cast<std::int32_t>(c.order.size()));
  }
}

TEST(DriveTableTest, EqualNumberGoesAfterTheRecordAlreadyThere) {
  DriveTable table;
  DriveRecord* first = nullptr;
  DriveRecord* second = nullptr;
  table.insertSorted(2, &first);
  table.insertSorted(1);
  EXPECT_EQ(table.insertSorted(2, &second), 2);
  ASSERT_NE(first, second);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(table.findByDeviceNumber(2), first) << "lookup finds the older record first";
}

TEST(DriveTableTest, NewRecordStartsIdleWithWindowlessControls) {
  DriveTable table;
  DriveRecord* record = nullptr;
  table.insertSorted(7, &record);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->state.load(), DriveState::Idle);
  EXPECT_EQ(record->stale, 0);
  EXPECT_EQ(record->erased, 0);
  EXPECT_EQ(record->abortRequested, 0);
  ASSERT_TRUE(record->startButton && record->progressBar && record->extraFieldControls);
  EXPECT_FALSE(record->startButton->HasWindow());
  EXPECT_FALSE(record->progressBar->HasWindow());
  EXPECT_EQ(record->extraFieldControls->FieldAt(0), nullptr);
}

TEST(DriveTableTest, WalksRenumberRowsOnlyWhereTheyPass) {
  DriveTable table;
  for (std::uint32_t n : {10u, 20u, 30u}) table.insertSorted(n);

  SetRows(table, 99);
  EXPECT_EQ(table.findByRow(3), nullptr);
  EXPECT_EQ(table.findByRow(-1), nullptr);
  EXPECT_EQ(Rows(table), (std::vector<std::int32_t>{99, 99, 99})) << "a miss changes no row";
  ASSERT_NE(table.findByRow(2), nullptr);
  EXPECT_EQ(table.findByRow(2)->deviceNumber, 30u);
  EXPECT_EQ(Rows(table), (std::vector<std::int32_t>{99, 99, 2})) << "only the found record";

  SetRows(table, 99);
  EXPECT_EQ(table.findByDeviceNumber(20)->deviceNumber, 20u);
  EXPECT_EQ(Rows(table), (std::vector<std::int32_t>{0, 1, 99})) << "the walk stops at the match";
  SetRows(table, 99);
  EXPECT_EQ(table.findByDeviceNumber(25), nullptr);
  EXPECT_EQ(Rows(table), (std::vector<std::int32_t>{0, 1, 2})) << "a miss renumbers the whole chain";

  for (auto renumber : {+[](DriveTable& t) { t.markAllStale(); }, +[](DriveTable& t) { t.clearVolumeTexts(); },
                        +[](DriveTable& t) { t.refreshVolumeColumn(nullptr); }}) {
    SetRows(table, 99);
    renumber(table);
    EXPECT_EQ(Rows(table), (std::vector<std::int32_t>{0, 1, 2}));
  }
}

TEST(DriveTableTest, PassBookkeepingMarksStaleClearsVolumesAndSeesBusy) {
  DriveTable table;
  DriveRecord* record = nullptr;
  table.insertSorted(4, &record);
  table.insertSorted(5);
  record->volumeText = L"STICK (E:)";
  record->driveLetters[0] = 'E';
  record->driveLetters[1] = 'F';
  table.markAllStale();
  for (DriveRecord* r = table.head; r; r = r->next) EXPECT_EQ(r->stale, 1);
  table.clearVolumeTexts();
  EXPECT_EQ(record->volumeText, L"");
  EXPECT_STREQ(record->driveLetters, "");

  EXPECT_FALSE(table.anyBusy());
  record->next->state = DriveState::Busy;
  EXPECT_TRUE(table.anyBusy());
  table.abortAll();
  for (DriveRecord* r = table.head; r; r = r->next) EXPECT_EQ(r->abortRequested, 1);
}

TEST(DriveTableTest, RemovingHeadMiddleTailAndOnlyRecordRelinksTheChain) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> numbers;
    std::uint32_t removed;
    std::int32_t formerRow;
    std::vector<std::uint32_t> left;
  };
  const std::vector<Case> cases = {
      {"only", {1}, 1, 0, {}},
      {"head", {1, 2, 3}, 1, 0, {2, 3}},
      {"middle", {1, 2, 3}, 2, 1, {1, 3}},
      {"tail", {1, 2, 3}, 3, 2, {1, 2}},
  };
  testing_support::FakeClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriveTable table;
    for (std::uint32_t n : c.numbers) table.insertSorted(n);
    DriveRecord* record = table.findByDeviceNumber(c.removed);
    EXPECT_EQ(table.removeRecord(record), c.formerRow);
    EXPECT_EQ(Numbers(table), c.left);
    ExpectLinksConsistent(table);
    if (c.left.empty()) {
      EXPECT_EQ(table.head, nullptr);
    }
    EXPECT_EQ(table.retiredCount(), 0) << "an idle record is freed at once";
  }
  DriveTable table, other;
  EXPECT_EQ(table.removeRecord(nullptr), -1);
  DriveRecord* foreign = nullptr;
  other.insertSorted(1, &foreign);
  EXPECT_EQ(table.removeRecord(foreign), -1);
  EXPECT_EQ(other.count(), 1) << "a record of another table is left alone";
  EXPECT_EQ(clock.sleptMilliseconds(), 0) << "settled records are removed without waiting";
}

TEST(DriveTableTest, RemovingARecordThatStaysBusyWaitsSixSecondsThenKeepsItAliveUntilItSettles) {
  testing_support::FakeClock clock;
  DriveTable table;
  DriveRecord* busy = nullptr;
  table.insertSorted(1);
  table.insertSorted(2, &busy);
  busy->state = DriveState::Busy;

  EXPECT_EQ(table.removeRecord(busy), 1);
  EXPECT_EQ(clock.sleptMilliseconds(), 30 * 200);
  EXPECT_EQ(busy->abortRequested, 1);
  EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{1}));
  ExpectLinksConsistent(table);
  // The engine may still poll the flag and the worker still write the state: the memory stays valid.
  EXPECT_EQ(table.retiredCount(), 1);
  busy->state = DriveState::Aborted;
  table.purgeStale(nullptr);
  EXPECT_EQ(table.retiredCount(), 0);
}

// A clock on which the engine notices the abort request after a given time: the sleep that reaches
// that time settles the record, as the worker's final progress report would.
class SettlingClock final : public platform::Clock {
 public:
  SettlingClock(DriveRecord& record, DWORD settleAfterMs) : record_(record), settleAfterMs_(settleAfterMs) {
    platform::SetClockForTesting(this);
  }
  ~SettlingClock() override { platform::SetClockForTesting(nullptr); }
  std::int64_t NowSeconds() override { return 0; }
  void SleepMilliseconds(DWORD milliseconds) override {
    slept += milliseconds;
    if (slept >= settleAfterMs_ && record_.abortRequested) record_.state = DriveState::Aborted;
  }
  DWORD slept = 0;

 private:
  DriveRecord& record_;
  DWORD settleAfterMs_;
};

TEST(DriveTableTest, RemovalStopsWaitingAsSoonAsTheRecordSettles) {
  DriveTable table;
  DriveRecord* record = nullptr;
  table.insertSorted(3, &record);
  record->state = DriveState::Busy;
  SettlingClock clock(*record, 1000);
  EXPECT_EQ(table.removeRecord(record), 0);
  EXPECT_EQ(clock.slept, 1000u);
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(table.retiredCount(), 0) << "settled and without a worker: freed at once";
}

TEST(DriveTableTest, RemovalPollsForTheLockWithoutBlocking) {
  testing_support::FakeClock clock;
  DriveTable table;
  DriveRecord* record = nullptr;
  table.insertSorted(3, &record);
  std::atomic<bool> held{false};
  // A progress update holds the lock until the remover has polled three times.
  std::thread updater([&] {
    framework::CriticalSectionGuard guard(table.lock);
    held = true;
    while (clock.sleptMilliseconds() < 300) ::Sleep(1);
  });
  while (!held) ::Sleep(1);
  EXPECT_EQ(table.removeRecord(record), 0);
  updater.join();
  EXPECT_GE(clock.sleptMilliseconds(), 300);
  EXPECT_EQ(clock.sleptMilliseconds() % 100, 0) << "polled in steps of 100 ms";
  EXPECT_EQ(table.count(), 0);

  // The hook between tries runs once per failed try (a worker lowers its priority there).
  static std::atomic<int> hookCalls{0};
  held = false;
  std::thread holder([&] {
    framework::CriticalSectionGuard guard(table.lock);
    held = true;
    while (hookCalls < 2) ::Sleep(1);
  });
  while (!held) ::Sleep(1);
  table.enterLockPolling([] { ++hookCalls; });
  table.lock.Leave();
  holder.join();
  EXPECT_GE(hookCalls.load(), 2);
}

// Stands in for a shred worker that is still on its way out.
class WaitingWorker : public framework::CWinThread {
 public:
  explicit WaitingWorker(HANDLE release) : release_(release) {}

 protected:
  BOOL InitInstance() override {
    ::WaitForSingleObject(release_, INFINITE);
    return FALSE;
  }

 private:
  HANDLE release_;
};

TEST(DriveTableTest, RecordOfARunningWorkerIsKeptUntilItsThreadEnds) {
  testing_support::FakeClock clock;
  DriveTable table;
  DriveRecord* record = nullptr;
  table.insertSorted(8, &record);
  framework::unique_handle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  WaitingWorker worker(release.get());
  ASSERT_TRUE(worker.CreateThread());
  record->shredThreadHandle = worker.DuplicateThreadHandle();
  record->state = DriveState::Done;  // settled, but its thread is still on its way out

  EXPECT_EQ(table.removeRecord(record), 0);
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(table.retiredCount(), 1);
  table.resetExtraFieldControls();  // no record in the chain: nothing to do

  ::SetEvent(release.get());
  ::WaitForSingleObject(worker.ThreadHandle(), INFINITE);
  table.purgeStale(nullptr);
  EXPECT_EQ(table.retiredCount(), 0);
}

// A list view of real rows whose first column names the device number shown in that row.
class DriveListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, WC_STATICW, L"", WS_POPUP, RECT{0, 0, 600, 300}, nullptr, 0));
    ASSERT_TRUE(list_.Create(LVS_REPORT | WS_VISIBLE, RECT{0, 0, 600, 300}, &parent_, 1000));
    list_.InsertColumn(0, L"device", LVCFMT_LEFT, 80);
    list_.InsertColumn(1, L"volumes", LVCFMT_LEFT, 120);
  }

  void AddDrive(std::uint32_t number, bool stale, DriveState state) {
    DriveRecord* record = nullptr;
    std::int32_t position = table_.insertSorted(number, &record);
    record->stale = stale ? 1 : 0;
    record->state = state;
    list_.InsertItem(position, std::to_wstring(number));
  }

  std::vector<std::wstring> RowTexts(int column = 0) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < list_.GetItemCount(); ++i) texts.push_back(list_.GetItemText(i, column));
    return texts;
  }

  framework::CWnd parent_;
  framework::CListCtrl list_;
  DriveTable table_;
};

TEST_F(DriveListTest, PurgeRemovesStaleRecordsWithTheirRowsAndKeepsABusyOne) {
  testing_support::FakeClock clock;
  AddDrive(1, true, DriveState::Idle);
  AddDrive(2, false, DriveState::Done);
  AddDrive(3, true, DriveState::Busy);
  AddDrive(4, true, DriveState::Aborted);
  AddDrive(5, false, DriveState::Idle);

  table_.purgeStale(list_.GetSafeHwnd());
  EXPECT_EQ(Numbers(table_), (std::vector<std::uint32_t>{2, 3, 5}));
  EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"2", L"3", L"5"})) << "row i still shows record i";
  EXPECT_EQ(Rows(table_), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(clock.sleptMilliseconds(), 0);
  ExpectLinksConsistent(table_);
}

TEST_F(DriveListTest, PurgeTrimsRowsBeyondTheLastRecord) {
  AddDrive(1, false, DriveState::Idle);
  list_.InsertItem(1, L"left over");
  list_.InsertItem(2, L"left over too");
  table_.purgeStale(list_.GetSafeHwnd());
  EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"1"}));

  DriveTable empty;
  empty.purgeStale(list_.GetSafeHwnd());
  EXPECT_EQ(list_.GetItemCount(), 0);
}

TEST_F(DriveListTest, PurgeDestroysTheRemovedRowsControls) {
  AddDrive(1, true, DriveState::Idle);
  DriveRecord* record = table_.head;
  ASSERT_TRUE(record->startButton->Create(L"Start", BS_PUSHBUTTON | WS_VISIBLE, RECT{0, 20, 80, 40}, &list_, 1125));
  ASSERT_TRUE(record->progressBar->Create(WS_VISIBLE, RECT{200, 20, 300, 40}, &list_, 0));
  HWND button = record->startButton->GetSafeHwnd();
  HWND bar = record->progressBar->GetSafeHwnd();
  table_.purgeStale(list_.GetSafeHwnd());
  EXPECT_FALSE(::IsWindow(button));
  EXPECT_FALSE(::IsWindow(bar));
}

TEST_F(DriveListTest, RefreshVolumeColumnWritesChangedAndClearedTexts) {
  AddDrive(1, false, DriveState::Idle);
  AddDrive(2, false, DriveState::Idle);
  AddDrive(3, false, DriveState::Idle);
  list_.SetItemText(0, 1, L"OLD (E:)");
  list_.SetItemText(1, 1, L"same (F:)");
  list_.SetItemText(2, 1, L"case (G:)");
  table_.findByDeviceNumber(1)->volumeText = L"";  // the volume went away
  table_.findByDeviceNumber(2)->volumeText = L"same (F:)";
  table_.findByDeviceNumber(3)->volumeText = L"CASE (G:)";
  table_.refreshVolumeColumn(list_.GetSafeHwnd());
  EXPECT_EQ(RowTexts(1), (std::vector<std::wstring>{L"", L"same (F:)", L"CASE (G:)"}));
}

TEST_F(DriveListTest, ResetGivesEveryRecordAFreshFieldList) {
  AddDrive(1, false, DriveState::Idle);
  AddDrive(2, false, DriveState::Idle);
  std::vector<reports::ExtraFieldList*> before;
  for (DriveRecord* r = table_.head; r; r = r->next) before.push_back(r->extraFieldControls.get());
  table_.resetExtraFieldControls();
  size_t i = 0;
  for (DriveRecord* r = table_.head; r; r = r->next, ++i) {
    ASSERT_TRUE(r->extraFieldControls);
    EXPECT_NE(r->extraFieldControls.get(), before[i]);
    EXPECT_TRUE(r->supersededExtraFields.empty()) << "no worker: the old list is gone";
  }
}

}  // namespace
