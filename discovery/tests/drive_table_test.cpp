// The drive table: its order, lookups, pass bookkeeping, and records shared with the workers that use
// them.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "discovery/drive_table.h"
#include "framework/critical_section.h"
#include "testing/fake_clock.h"

namespace {

using discovery::DriveIdentity;
using discovery::DriveRecord;
using discovery::DriveRecordPtr;
using discovery::DriveState;
using discovery::DriveTable;

// The serial follows from the number, "S2" for 2, so two records made for the same number have
// equal identities and can be told apart only by their pointers.
DriveIdentity Disk(std::uint32_t number) {
  DriveIdentity identity;
  identity.deviceNumber = number;
  identity.serialNumber = L"S" + std::to_wstring(number);
  return identity;
}

// Reads the numbers in row order, so a comparison checks the order of the table as well as its
// content.
std::vector<std::uint32_t> Numbers(DriveTable& table) {
  std::vector<std::uint32_t> numbers;
  for (const DriveRecordPtr& r : table.records()) numbers.push_back(r->deviceNumber());
  return numbers;
}

// Positions are the rows at the moment of insertion, and later inserts may shift them. For 5, 1,
// 5, 0, 9: 5 goes to row 0, 1 before it to row 0, the second 5 behind the first to row 2, 0 to row
// 0 and 9 to row 4.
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
    // A new table per case, since the expected positions assume an empty start.
    DriveTable table;
    std::vector<std::int32_t> positions;
    for (std::uint32_t number : c.inserted) positions.push_back(table.insertSorted(Disk(number)));
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(Numbers(table), c.order);
    EXPECT_EQ(table.count(), static_cast<std::int32_t>(c.order.size()));
  }
}

TEST(DriveTableTest, LookupsByRowNumberAndRecord) {
  DriveTable table;
  DriveRecordPtr first, second;
  table.insertSorted(Disk(2), &first);
  table.insertSorted(Disk(1));
  EXPECT_EQ(table.insertSorted(Disk(2), &second), 2);
  ASSERT_NE(first, second);
  EXPECT_EQ(table.findByDeviceNumber(2), first) << "lookup finds the older record first";
  EXPECT_EQ(table.findByDeviceNumber(25), nullptr);
  EXPECT_EQ(table.findByRow(2), second);
  EXPECT_EQ(table.findByRow(3), nullptr);
  EXPECT_EQ(table.findByRow(-1), nullptr);
  EXPECT_EQ(table.rowOf(second.get()), 2);
  EXPECT_EQ(first->identity.serialNumber, L"S2");
  EXPECT_EQ(first->state.load(), DriveState::Idle);
  EXPECT_EQ(first->stale, 0);
  EXPECT_EQ(first->abortRequested, 0);

  DriveTable other;
  DriveRecordPtr foreign;
  other.insertSorted(Disk(1), &foreign);
  EXPECT_EQ(table.rowOf(foreign.get()), -1);
}

TEST(DriveTableTest, PassBookkeepingMarksStaleClearsVolumesAndSeesBusy) {
  DriveTable table;
  DriveRecordPtr record;
  table.insertSorted(Disk(4), &record);
  table.insertSorted(Disk(5));
  record->volumeText = L"STICK (E:)";
  // Two letters are set, so that clearing has more than one character to deal with.
  record->driveLetters[0] = 'E';
  record->driveLetters[1] = 'F';
  table.markAllStale();
  for (const DriveRecordPtr& r : table.records()) EXPECT_EQ(r->stale, 1);
  table.clearVolumeTexts();
  EXPECT_EQ(record->volumeText, L"");
  EXPECT_STREQ(record->driveLetters, "");

  EXPECT_FALSE(table.anyBusy());
  // Row 1 is disk 5, so the search has to look past the idle first record.
  table.findByRow(1)->state = DriveState::Busy;
  EXPECT_TRUE(table.anyBusy());
  table.abortAll();
  // The request reaches idle records too, not only the busy one.
  for (const DriveRecordPtr& r : table.records()) EXPECT_EQ(r->abortRequested, 1);
}

TEST(DriveTableTest, PurgingUnlinksAtOnceAndAsksTheEngineToStop) {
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
    for (std::uint32_t n : c.numbers) table.insertSorted(Disk(n));
    DriveRecordPtr record = table.findByDeviceNumber(c.removed);
    record->stale = 1;
    EXPECT_EQ(table.purgeStale(), std::vector<std::int32_t>{c.formerRow});
    EXPECT_EQ(Numbers(table), c.left);
    EXPECT_EQ(record->abortRequested, 1);
  }
  EXPECT_EQ(clock.sleptMilliseconds(), 0) << "nothing waits for a worker";
}

TEST(DriveTableTest, PurgeRemovesStaleRecordsThatAreNotBusyAndReportsTheirRowsHighestFirst) {
  DriveTable table;
  const struct {
    std::uint32_t number;
    bool stale;
    DriveState state;
  } drives[] = {{1, true, DriveState::Idle},    {2, false, DriveState::Done}, {3, true, DriveState::Busy},
                {4, true, DriveState::Aborted}, {5, false, DriveState::Idle}, {6, true, DriveState::Lost}};
  for (const auto& d : drives) {
    DriveRecordPtr record;
    table.insertSorted(Disk(d.number), &record);
    record->stale = d.stale ? 1 : 0;
    record->state = d.state;
  }
  // Disks 1, 4 and 6 are stale and not busy, at rows 0, 3 and 5. Highest first lets a list delete
  // row by row without moving the rows still to be deleted. Disk 3 is stale but busy, so it stays.
  EXPECT_EQ(table.purgeStale(), (std::vector<std::int32_t>{5, 3, 0}));
  EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{2, 3, 5}));
  // Disk 3 is still stale and busy, so a second purge takes nothing.
  EXPECT_TRUE(table.purgeStale().empty());
}

// Every trace line passes through OutputDebugStringW, which raises a debug-print exception that a
// vectored handler sees first: there the probe asks, from another thread, whether the table's lock is
// free.
class TracesUnderTheLock {
 public:
  explicit TracesUnderTheLock(DriveTable& table) : handler_(::AddVectoredExceptionHandler(1, &Handler)) {
    probed_ = &table;
    thread_ = ::GetCurrentThreadId();
  }
  ~TracesUnderTheLock() {
    ::RemoveVectoredExceptionHandler(handler_);
    probed_ = nullptr;
  }
  TracesUnderTheLock(const TracesUnderTheLock&) = delete;
  TracesUnderTheLock& operator=(const TracesUnderTheLock&) = delete;

  int traces() const { return traces_; }
  int underTheLock() const { return underTheLock_; }

 private:
  static constexpr DWORD kDebugPrint = 0x40010006;      // DBG_PRINTEXCEPTION_C
  static constexpr DWORD kDebugPrintWide = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C

  static LONG CALLBACK Handler(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if ((code != kDebugPrint && code != kDebugPrintWide) || !probed_ || ::GetCurrentThreadId() != thread_)
      return EXCEPTION_CONTINUE_SEARCH;
    ++traces_;
    bool free = false;
    std::thread probe([&free] {
      free = probed_->lock.TryEnter();
      if (free) probed_->lock.Leave();
    });
    probe.join();
    if (!free) ++underTheLock_;
    return EXCEPTION_CONTINUE_SEARCH;
  }

  static inline DriveTable* probed_ = nullptr;
  static inline DWORD thread_ = 0;
  static inline int traces_ = 0;
  static inline int underTheLock_ = 0;
  PVOID handler_;
};

// Tracing writes a file: the purge traces what it removed only after it has left the table's lock.
TEST(DriveTableTest, PurgeTracesOnlyOutsideTheLock) {
  DriveTable table;
  for (std::uint32_t number : {1, 2, 3}) {
    DriveRecordPtr record;
    table.insertSorted(Disk(number), &record);
    record->stale = number != 2 ? 1 : 0;
  }
  TracesUnderTheLock probe(table);
  const std::vector<std::int32_t> rows = table.purgeStale();
  EXPECT_EQ(rows, (std::vector<std::int32_t>{2, 0}));
  EXPECT_GT(probe.traces(), 0) << "the probe sees the purge's traces";
  EXPECT_EQ(probe.underTheLock(), 0);
}

// A record is freed when its last user lets go: the table, or the worker that still holds it.
TEST(DriveTableTest, RemovedRecordLivesUntilItsLastUserLetsGo) {
  // The count covers records outside this table as well, so it is compared with its value at the
  // start and not with zero.
  const long before = DriveRecord::LiveCount();
  DriveTable table;
  DriveRecordPtr held;
  table.insertSorted(Disk(1), &held);
  table.insertSorted(Disk(2));
  EXPECT_EQ(DriveRecord::LiveCount(), before + 2);

  held->stale = 1;
  // Watches the record without keeping it alive.
  std::weak_ptr<DriveRecord> watch = held;
  // The test's own pointer moves into the worker, which leaves the table and the worker as the
  // only owners. The lambda is mutable because it resets its captured pointer.
  std::thread worker([record = std::move(held)]() mutable {
    // The worker writes its record after the table has let go of it.
    ::Sleep(200);
    record->progress = 50;
    record.reset();
  });
  // The record is stale and idle, so the purge may take it while the worker is still sleeping.
  EXPECT_EQ(table.purgeStale(), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(table.count(), 1);
  EXPECT_FALSE(watch.expired()) << "the worker still holds it";
  // Only after the join is it certain that the worker has let go, so the pointer is checked behind
  // it.
  worker.join();
  EXPECT_TRUE(watch.expired());
  // The record of disk 2 is still in the table; destroyAll frees that one.
  EXPECT_EQ(DriveRecord::LiveCount(), before + 1);
  table.destroyAll();
  EXPECT_EQ(DriveRecord::LiveCount(), before);
}

TEST(DriveTableTest, LockIsTakenByPollingWithoutBlocking) {
  testing_support::FakeClock clock;
  DriveTable table;
  // A progress update holds the lock until the poller has tried three times; the hook between tries
  // runs once per failed try (a worker lowers its priority there).
  static std::atomic<int> hookCalls{0};
  std::atomic<bool> held{false};
  std::thread holder([&] {
    framework::CriticalSectionGuard guard(table.lock);
    held = true;
    while (hookCalls < 3) ::Sleep(1);
  });
  while (!held) ::Sleep(1);
  // The wait above ensures that the holder already has the lock, so the first tries must fail and
  // the hook runs.
  table.enterLockPolling([] { ++hookCalls; });
  // Polling ends with the lock taken and no guard to release it, so it is left by hand.
  table.lock.Leave();
  holder.join();
  // At least three, not exactly: the holder needs a moment to notice the third call and let go,
  // and further tries may fail meanwhile.
  EXPECT_GE(hookCalls.load(), 3);
  // The sleeps of the poller are counted by the fake clock: three failed tries at 100 ms each make
  // 300.
  EXPECT_GE(clock.sleptMilliseconds(), 300);
  EXPECT_EQ(clock.sleptMilliseconds() % 100, 0) << "polled in steps of 100 ms";
}

}  // namespace
