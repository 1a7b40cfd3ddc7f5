// The progress callback on a drive table without a window: what every code does to the record, the
// whole-second throttle, the speed and time estimates, the lock taken by polling, and the one repaint
// request per record on its way to the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/progress/progress_callback.h"
#include "app/progress/taskbar_progress.h"
#include "messaging/window_messages.h"
#include "testing/fake_clock.h"
#include "ui/controls/drive_list/row_texts.h"

namespace {

using discovery::DriveRecord;
using discovery::DriveRecordPtr;
using discovery::DriveState;
using discovery::ErasureStatus;

// The fixture's one record is inserted under this number, and the callback finds a record by it.
// Any other number, such as kDisk + 1, is therefore a disk without a record.
constexpr std::uint32_t kDisk = 7;

// Each test begins with one record already in a run, on a fake clock the test moves itself, so the
// test decides which second a report falls into.
class ProgressCallbackTest : public ::testing::Test {
 protected:
  // insertSorted hands the new record back through its second argument, so the tests look at the
  // very record the callback changes. The mailbox stays unset: a test that wants repaint requests
  // has to give the display one.
  ProgressCallbackTest() {
    discovery::DriveIdentity identity;
    identity.deviceNumber = kDisk;
    table.insertSorted(identity, &record);
    display.table = &table;
    // The start time goes in here because elapsed seconds are counted from it. The run also puts
    // the record in state Busy, which is what later tests see unchanged when a report is ignored.
    progress::BeginErasure(*record, clock.NowSeconds());
  }

  // The defaults suit status codes, which are sent here with no bytes and no speed. The display
  // travels as the callback's context pointer, and the fifth argument is 0 in every call.
  void call(int code, unsigned long long bytesLeft = 0, double speed = 0.0, std::uint32_t id = kDisk) {
    progress::ShredProgressCallback(&display, id, code, bytesLeft, 0, speed);
  }

  // Declared first, so the fake clock is in place before the table, record and display are built
  // and is destroyed after them.
  testing_support::FakeClock clock;
  discovery::DriveTable table;
  DriveRecordPtr record;
  progress::ProgressDisplay display;
};

// One hundred calls 100 ms apart cover ten seconds. Tick 1 is taken as the first report of the
// run, then ticks 10, 20 and so on up to 100, as each of these reaches a new second; the ticks
// between are dropped.
TEST_F(ProgressCallbackTest, ProgressEveryTenthOfASecondIsTakenOncePerSecond) {
  std::vector<int> shown;
  for (int tick = 1; tick <= 100; ++tick) {
    clock.advance(100);
    call(tick, 1'000'000, 10.0);
    // Every tick reports a different percentage, so an applied update adds exactly one entry and a
    // dropped one adds none. That is what lets the size of this list be compared with
    // speedSamples.
    if (shown.empty() || shown.back() != record->progress) shown.push_back(record->progress);
  }
  // Ten seconds of the clock: one update per new second (the first call fell into a new second too).
  EXPECT_GE(record->speedSamples, 10);
  EXPECT_LE(record->speedSamples, 11);
  EXPECT_EQ(static_cast<size_t>(record->speedSamples), shown.size()) << "samples count applied updates only";
  EXPECT_EQ(1, shown.front());
  // Tick 10 falls 1000 ms after the start; ticks 2 to 9 lay in the same second as tick 1 and left
  // no trace.
  EXPECT_EQ(10, shown[1]);
  EXPECT_EQ(100, shown.back()) << "the bar moves in jumps";
  EXPECT_EQ(10, record->elapsedSeconds);
}

// The engine reports every 250 ms; its own speed argument swings with the device's cache and is not
// what the row shows.
TEST_F(ProgressCallbackTest, SpeedAndTimeLeftAreBytesOverTime) {
  // A job is described by its size, its length and how unevenly it is written, so the expected
  // speed and time left can be worked out apart from the callback.
  struct Case {
    const char* name;
    std::uint64_t jobBytes;
    int runMs;
    double burstShare;  // share of the bytes written in the first second (a cache taking them in)
  };
  // A share of 1/14 in a run of 14 s gives the first second as much as every other one, hence
  // steady. In the last row the products come before the shift: 512 * 35 * 2 is 35840 MiB.
  const Case cases[] = {
      {"18 GiB in 14 s, steady", 18ull << 30, 14000, 1.0 / 14},
      {"18 GiB in 14 s, a cache takes a third in the first second", 18ull << 30, 14000, 1.0 / 3},
      {"512 MiB, 35 passes, in 14 s", 512ull * 35 * 2 << 20, 14000, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    progress::BeginErasure(*record, clock.NowSeconds());
    const std::int64_t startMs = clock.NowMilliseconds();
    // Bytes written follow two straight lines: up to the burst in the first second, then evenly to
    // the end. With 18 GiB and a share of 1/3, 6 GiB are done at 1000 ms, and at 7500 ms it is 6 +
    // 12 * 6500 / 13000 = 12 GiB.
    auto doneAt = [&](int ms) {
      const double burst = static_cast<double>(c.jobBytes) * c.burstShare;
      const double done = ms <= 1000
                              ? burst * ms / 1000.0
                              : burst + (static_cast<double>(c.jobBytes) - burst) * (ms - 1000) / (c.runMs - 1000);
      return static_cast<std::uint64_t>(done);
    };
    // Nothing is written yet, so the bytes left are the whole job. The callback is told no total
    // elsewhere, and needs this first report to turn later bytes left into bytes written.
    call(0, c.jobBytes, 0.0);
    std::vector<std::int64_t> timesLeft;
    for (int ms = 250; ms <= c.runMs; ms += 250) {
      clock.advance(250);
      const std::uint64_t done = doneAt(ms);
      // Both values lie far from the true speed, about 1317 MiB/s on average for 18 GiB in 14 s. A
      // row speed built from this argument would miss the 5 percent tolerance below.
      const double engineSpeed = ms <= 1000 ? 9999.0 : 3.0;  // what the device acknowledged lately
      const std::int64_t shownBefore = record->speedSamples;
      call(static_cast<int>(done * 100 / c.jobBytes), c.jobBytes - done, engineSpeed);
      // An unchanged sample count means the throttle dropped this report. The record then still
      // shows an earlier moment and must not be compared with the bytes of this one.
      if (record->speedSamples == shownBefore) continue;
      // The divisor 1048576 makes this MiB per second, the unit of avgSpeed.
      const double bytesOverTime = static_cast<double>(done) / (ms / 1000.0) / 1048576.0;
      EXPECT_NEAR(bytesOverTime, record->avgSpeed, bytesOverTime * 0.05) << ms << " ms";
      timesLeft.push_back(record->secondsLeft);
      // Early in a run the time left is held back and shown as dashes. From kEstimateAfterMs on it
      // is the bytes left over the average speed: in the steady case at 7 s, 9 GiB at about 1317
      // MiB/s leave 7 s.
      if (clock.NowMilliseconds() - startMs < progress::kEstimateAfterMs) {
        EXPECT_EQ(ui::kTimeLeftNotKnownYet, record->secondsLeft) << ms << " ms";
        EXPECT_EQ(L"-:--:--", ui::FormatTimeLeft(record->secondsLeft));
      } else {
        const double left = static_cast<double>(c.jobBytes - done) / (bytesOverTime * 1048576.0);
        EXPECT_NEAR(left, static_cast<double>(record->secondsLeft), 1.0) << ms << " ms";
      }
    }
    // A run of 14 s crosses 14 second boundaries; the limit of 13 leaves room for one. It guards
    // against the checks above passing because nearly every report was skipped.
    EXPECT_GE(timesLeft.size(), 13u);
    // The end code carries neither bytes nor speed, so the final mean has to come from what the
    // record gathered during the run.
    call(200);
    const double mean = static_cast<double>(c.jobBytes) / (c.runMs / 1000.0) / 1048576.0;
    EXPECT_NEAR(mean, record->avgSpeed, mean * 0.05) << "the mean of the whole run";
    EXPECT_EQ(0, record->secondsLeft);
  }
}

TEST_F(ProgressCallbackTest, ElapsedTimeOfADayAndMoreIsNotWrapped) {
  clock.advance(25LL * 3600 * 1000);
  call(3, 1, 1.0);
  EXPECT_EQ(90000, record->elapsedSeconds);
  // Hours go on past 24 instead of starting again: 25 * 3600 = 90000 seconds read as 25:00:00, not
  // as 01:00:00.
  EXPECT_EQ(L"25:00:00", ui::FormatDuration(record->elapsedSeconds));
}

TEST_F(ProgressCallbackTest, StatusCodesAreNeverDroppedAndSetTheRunsEnd) {
  // The expected fields are those of the record after the last code of the row.
  struct Case {
    const char* name;
    std::vector<int> codes;  // after one progress update in the same second
    DriveState state;
    ErasureStatus status;
    // The last code received, except that the format's progress codes 301 to 399 leave the 300
    // standing.
    std::int32_t statusCode;
    // During a format this is the code less 300, so 399 gives 99, while 300 itself leaves the 100
    // of the finished erasure. A failed or aborted erasure keeps the 40 it had reached.
    int progress;
    // 0 means finished and -1 means there is no time to show.
    std::int64_t secondsLeft;
    std::uint8_t buttonDisabled;
  };
  // Formatting follows an erasure that has already ended with 200. That is why 401, a failed
  // format, still counts as Erased and differs from 400 in the status code alone, while 500 after
  // a good erasure turns the status to Failed. An unlisted negative code such as -42 is treated as
  // a failure too.
  const std::vector<Case> cases = {
      {"erased", {200}, DriveState::Done, ErasureStatus::Erased, 200, 100, 0, 0},
      {"format started", {200, 300}, DriveState::Busy, ErasureStatus::Formatting, 300, 100, 0, 1},
      {"format at 301", {200, 300, 301}, DriveState::Busy, ErasureStatus::Formatting, 300, 1, 0, 1},
      {"format at 399", {200, 300, 350, 399}, DriveState::Busy, ErasureStatus::Formatting, 300, 99, 0, 1},
      {"format ended", {200, 300, 350, 400}, DriveState::Done, ErasureStatus::Erased, 400, 100, 0, 0},
      {"format failed", {200, 300, 350, 401}, DriveState::Done, ErasureStatus::Erased, 401, 100, 0, 0},
      {"report missing", {200, 500}, DriveState::Done, ErasureStatus::Failed, 500, 100, 0, 0},
      // An erasure that did not end well has no time left to show.
      {"aborted", {-3}, DriveState::Aborted, ErasureStatus::Aborted, -3, 40, -1, 0},
      {"media", {-4}, DriveState::Done, ErasureStatus::Failed, -4, 40, -1, 0},
      {"write error", {-5}, DriveState::Done, ErasureStatus::Failed, -5, 40, -1, 0},
      {"write-protected", {-6}, DriveState::Done, ErasureStatus::Failed, -6, 40, -1, 0},
      {"access denied", {-7}, DriveState::Done, ErasureStatus::Failed, -7, 40, -1, 0},
      {"refused disk", {-8}, DriveState::Done, ErasureStatus::Failed, -8, 40, -1, 0},
      {"unknown method", {-9}, DriveState::Done, ErasureStatus::Failed, -9, 40, -1, 0},
      {"disk not found", {-10}, DriveState::Done, ErasureStatus::Failed, -10, 40, -1, 0},
      {"volume in use", {-11}, DriveState::Done, ErasureStatus::Failed, -11, 40, -1, 0},
      {"internal error", {-12}, DriveState::Done, ErasureStatus::Failed, -12, 40, -1, 0},
      {"engine missing", {-1}, DriveState::Done, ErasureStatus::Failed, -1, 40, -1, 0},
      {"unknown negative", {-42}, DriveState::Done, ErasureStatus::Failed, -42, 40, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one record, so each needs a fresh run; otherwise the end state of the row
    // before could satisfy the checks.
    progress::BeginErasure(*record, clock.NowSeconds());
    clock.advance(1000);
    // This update uses up the new second and leaves the 40 percent that the failing rows expect to
    // find again.
    call(40, 50ull * 1048576, 10.0);
    // Everything below arrives within the same second as that update: none of it may be dropped.
    for (int code : c.codes) call(code);
    EXPECT_EQ(c.state, record->state.load());
    EXPECT_EQ(c.status, record->status);
    EXPECT_EQ(c.statusCode, record->statusCode);
    EXPECT_EQ(c.progress, record->progress);
    EXPECT_EQ(c.secondsLeft, record->secondsLeft);
    EXPECT_EQ(c.buttonDisabled, record->buttonDisabled);
    EXPECT_EQ(1, record->elapsedSeconds) << "the elapsed time keeps its last value";
  }
}

TEST_F(ProgressCallbackTest, AStaleRecordEndsDoneButKeepsItsRowsTexts) {
  clock.advance(1000);
  call(40, 1000, 5.0);
  // On a record that is not stale, -5 would set the status to Failed and the status code to -5.
  // Here the run still has to end, or the record would stay Busy after its worker had gone.
  record->stale = 1;
  call(-5);
  EXPECT_EQ(DriveState::Done, record->state.load());
  EXPECT_EQ(ErasureStatus::Processing, record->status) << "no failure text, no caption change";
  EXPECT_EQ(0, record->statusCode);
}

TEST_F(ProgressCallbackTest, ADiskWithoutRecordAndNoContextChangeNothing) {
  // Code 200 would end the run if it reached the record, so a state that is still Busy shows the
  // report was ignored.
  call(200, 0, 0.0, kDisk + 1);
  EXPECT_EQ(DriveState::Busy, record->state.load());
  progress::ShredProgressCallback(nullptr, kDisk, 200, 0, 0, 0.0);
  // A display without a table is turned away just as a null context is.
  progress::ProgressDisplay noTable;
  progress::ShredProgressCallback(&noTable, kDisk, 200, 0, 0, 0.0);
  EXPECT_EQ(DriveState::Busy, record->state.load());
}

TEST_F(ProgressCallbackTest, StartAndAbortCommandsGiveTheRowAFreshRun) {
  clock.advance(1000);
  call(40, 1000, 5.0);
  // The failed run leaves a percentage, a speed sample, times and an error status behind, so the
  // checks below show that BeginErasure clears them and do not merely find a new record's values.
  call(-7);
  progress::BeginErasure(*record, clock.NowSeconds());
  EXPECT_EQ(DriveState::Busy, record->state.load());
  EXPECT_EQ(ErasureStatus::Processing, record->status);
  EXPECT_EQ(0, record->progress);
  EXPECT_EQ(0, record->speedSamples);
  EXPECT_EQ(-1, record->elapsedSeconds);
  EXPECT_EQ(-1, record->secondsLeft);
  // An abort flag left over from an earlier run would stop a worker that watches it as soon as the
  // new run began.
  EXPECT_EQ(0, record->abortRequested);
  // The request sets the flag and shows Aborting. The run has not ended yet: the status becomes
  // Aborted when the worker reports -3.
  progress::RequestAbort(*record);
  EXPECT_EQ(1, record->abortRequested);
  EXPECT_EQ(ErasureStatus::Aborting, record->status);
  call(-3);
  EXPECT_EQ(ErasureStatus::Aborted, record->status);
}

// The callback waits for a lock that another thread holds by polling, with its priority lowered, and
// carries on once it is free; its thread is back at the priority it came with afterwards (a worker that
// reports its outcome raised).
TEST_F(ProgressCallbackTest, AHeldLockIsWaitedForByPollingAtLowPriority) {
  // Starting at normal priority alone could not tell a restored priority from one simply set to
  // normal; the raised start can.
  for (const int startPriority : {THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_HIGHEST}) {
    SCOPED_TRACE(startPriority);
    progress::BeginErasure(*record, clock.NowSeconds());
    // The clock's total of slept time carries over from the first round, so the wait below is
    // measured from here.
    const std::int64_t sleptBefore = clock.sleptMilliseconds();
    std::atomic<bool> done{false};
    // The error value is no real thread priority, so a reading that was never made cannot pass for
    // one.
    std::atomic<int> priorityWhileWaiting{THREAD_PRIORITY_ERROR_RETURN};
    std::atomic<int> priorityAfter{THREAD_PRIORITY_ERROR_RETURN};
    std::atomic<DWORD> workerId{0};
    // Taken before the worker exists, so its callback is certain to find the lock held.
    table.lock.Enter();
    std::thread worker([&] {
      ::SetThreadPriority(::GetCurrentThread(), startPriority);
      workerId = ::GetCurrentThreadId();
      call(200);
      priorityAfter = ::GetThreadPriority(::GetCurrentThread());
      done = true;
    });
    while (clock.sleptMilliseconds() < sleptBefore + 300) ::Sleep(1);
    // The callback has slept 300 ms of the fake clock by now. The worker has therefore stored its
    // id and is inside the polling loop, where its priority is lowered.
    framework::unique_handle workerHandle(::OpenThread(THREAD_QUERY_INFORMATION, FALSE, workerId.load()));
    priorityWhileWaiting = ::GetThreadPriority(workerHandle.get());
    // A fatal assertion here would leave the function with the lock held and the thread not
    // joined, and destroying a joinable std::thread ends the program.
    EXPECT_FALSE(done.load());
    // The lock has to be released before the join: the worker polls for it and could not finish
    // while this thread waited.
    table.lock.Leave();
    worker.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(THREAD_PRIORITY_LOWEST, priorityWhileWaiting.load());
    EXPECT_EQ(startPriority, priorityAfter.load());
    EXPECT_EQ(DriveState::Done, record->state.load());
  }
}

// A message-only window of the test thread stands in for the main window.
class RepaintRequests {
 public:
  // HWND_MESSAGE as the parent gives a window that is never shown but still has posted messages
  // queued for the thread that made it.
  RepaintRequests() {
    window_ = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~RepaintRequests() { ::DestroyWindow(window_); }
  HWND window() const { return window_; }
  // The requests waiting in the queue (taken out).
  std::vector<WPARAM> take() {
    // The filter lets nothing but repaint requests through, and their wParam is the disk number.
    // Because they are removed, the next call returns only what was posted since. Must run on the
    // thread that made the window.
    std::vector<WPARAM> requests;
    MSG message;
    while (::PeekMessageW(&message, window_, WM_DRIVE_PROGRESS, WM_DRIVE_PROGRESS, PM_REMOVE))
      requests.push_back(message.wParam);
    return requests;
  }

 private:
  HWND window_;
};

TEST_F(ProgressCallbackTest, OneRepaintRequestPerRecordIsOnItsWayAndTheRecordHoldsTheLastState) {
  RepaintRequests window;
  // With a mailbox the callback can post to the window; the other tests of this fixture run
  // without one.
  display.mailbox = std::make_shared<framework::WindowMailbox>(window.window());
  for (int second = 1; second <= 5; ++second) {
    clock.advance(1000);
    call(second * 10, 1000, 5.0);
  }
  call(200);
  // The braces make a list with the single element 7, not seven elements. The first change marked
  // the record as posted, and as nobody cleared the mark, the other five asked for nothing.
  EXPECT_EQ(std::vector<WPARAM>{kDisk}, window.take()) << "six changes, one request";
  EXPECT_EQ(ErasureStatus::Erased, record->status) << "the request shows the last state";
  // The window repaints and clears the mark (under the lock): the next change asks again.
  {
    framework::CriticalSectionGuard guard(table.lock);
    record->repaintPosted = 0;
  }
  call(300);
  EXPECT_EQ(std::vector<WPARAM>{kDisk}, window.take());
  // A dropped progress update (same second) asks for nothing.
  {
    framework::CriticalSectionGuard guard(table.lock);
    record->repaintPosted = 0;
  }
  progress::BeginErasure(*record, clock.NowSeconds());
  clock.advance(1000);
  call(10, 1000, 5.0);
  window.take();
  {
    framework::CriticalSectionGuard guard(table.lock);
    // If the mark stayed set, the empty queue below would prove nothing, since even an applied
    // update would not post.
    record->repaintPosted = 0;
  }
  call(11, 1000, 5.0);
  EXPECT_TRUE(window.take().empty());

  // The window cleared its mailbox as it went: nothing reaches its handle, and no request is left
  // marked as on its way.
  display.mailbox->Clear();
  call(-3);
  EXPECT_TRUE(window.take().empty());
  EXPECT_EQ(DriveState::Aborted, record->state.load()) << "the record still changes";
  // A mark left set without a message on its way would hold back every later request for this
  // record, as nobody would come to clear it.
  EXPECT_EQ(0, record->repaintPosted);
}

// The summary holds the number of running erasures, their mean percentage, and whether one failed
// or was aborted since the last start.
TEST(ErasureSummaryTest, MeanOfTheRunningAndFailuresSinceTheLastStart) {
  testing_support::FakeClock clock;
  discovery::DriveTable table;
  std::vector<DriveRecordPtr> records(3);
  for (std::uint32_t i = 0; i < 3; ++i) {
    discovery::DriveIdentity identity;
    // Device numbers run from 1, so call(1, ...) reports for records[0].
    identity.deviceNumber = i + 1;
    table.insertSorted(identity, &records[i]);
  }
  progress::ProgressDisplay display{&table, nullptr};
  auto call = [&](std::uint32_t id, int code) { progress::ShredProgressCallback(&display, id, code, 100, 0, 1.0); };
  EXPECT_EQ((progress::ErasureSummary{0, 0, false}), progress::SummariseErasures(table)) << "nothing runs";

  progress::BeginErasure(*records[0], clock.NowSeconds());
  progress::BeginErasure(*records[1], clock.NowSeconds());
  // A new second, so that the throttle lets both percentages through: (20 + 60) / 2 gives the mean
  // of 40.
  clock.advance(1000);
  call(1, 20);
  call(2, 60);
  EXPECT_EQ((progress::ErasureSummary{2, 40, false}), progress::SummariseErasures(table));
  call(2, -5);
  // The failed disk leaves the mean as well as the count, so 20 remains, not 40.
  EXPECT_EQ((progress::ErasureSummary{1, 20, true}), progress::SummariseErasures(table)) << "one failed";
  clock.advance(1000);
  progress::BeginErasure(*records[2], clock.NowSeconds());
  // The new run counts with 0 percent, so (20 + 0) / 2 = 10, and its start wipes out the earlier
  // failure.
  EXPECT_EQ((progress::ErasureSummary{2, 10, false}), progress::SummariseErasures(table)) << "a start since";
  clock.advance(1000);
  call(1, 200);
  call(3, -3);
  EXPECT_EQ((progress::ErasureSummary{0, 0, false, true}), progress::SummariseErasures(table))
      << "none runs; the last one started was aborted";
}

// What the taskbar is told: a recording stand-in for the shell's taskbar object.
class RecordingTaskbar final : public ITaskbarList3 {
 public:
  std::vector<std::wstring> calls;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Counts but does not delete, because the object lives on the test's stack.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG done, ULONGLONG total) override {
    calls.push_back(L"value " + std::to_wstring(done) + L"/" + std::to_wstring(total));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG flags) override {
    calls.push_back(flags == TBPF_NOPROGRESS ? L"none"
                    : flags == TBPF_ERROR    ? L"error"
                    : flags == TBPF_NORMAL   ? L"normal"
                    : flags == TBPF_PAUSED   ? L"paused"
                                             : L"other");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }

 private:
  // The first reference belongs to the test itself, so the count does not reach zero when the
  // display lets go of its own.
  ULONG references_ = 1;
};

TEST(TaskbarProgressTest, ShowsTheMeanAndHowTheLastErasuresEnded) {
  RecordingTaskbar taskbar;
  taskbar.AddRef();  // the pointer below holds one reference
  // The recording object ignores the window handle, so this one need not belong to a real window.
  progress::TaskbarProgress shown(reinterpret_cast<HWND>(1), framework::com_ptr<ITaskbarList3>(&taskbar));
  shown.Show({2, 40, false});
  shown.Show({2, 40, false});  // unchanged: not told again
  shown.Show({1, 20, true});
  shown.Show({0, 0, false});
  shown.Show({0, 0, true, false});
  shown.Show({0, 0, false, true});
  // A value is told before its state. With nothing running, a failure or an abort still fills the
  // bar to 100, because its colour needs a bar to show on; only a summary without either clears
  // it.
  const std::vector<std::wstring> expected = {L"value 40/100",  L"normal", L"value 20/100",  L"error", L"none",
                                              L"value 100/100", L"error",  L"value 100/100", L"paused"};
  EXPECT_EQ(expected, taskbar.calls);
}

// Whatever taskbar the system has (Wine's may have none), the display uses it when the system gives
// one, asks again when the button is made anew, and without one every call is harmless.
TEST(TaskbarProgressTest, TheSystemsTaskbarIsOptional) {
  // COM must be set up on this thread before the taskbar object is asked for. Being declared
  // first, the apartment is also closed last, after the interface pointers are gone.
  framework::ComApartment apartment(COINIT_APARTMENTTHREADED);
  ASSERT_TRUE(SUCCEEDED(apartment.result()));
  framework::com_ptr<ITaskbarList3> offered;
  // The test finds out for itself whether the system has a usable taskbar, and expects the display
  // to agree. The order of the && matters: HrInit is called only on an object that was really
  // created.
  const bool systemHasOne = SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                                         IID_ITaskbarList3, offered.put_void())) &&
                            SUCCEEDED(offered->HrInit());
  offered.reset();
  const HWND window =
      ::CreateWindowExW(0, L"STATIC", L"taskbar", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    // Given a window alone, the display asks the system for the taskbar. The inner block ends both
    // displays before the window is destroyed.
    progress::TaskbarProgress shown(window);
    EXPECT_EQ(systemHasOne, shown.Available());
    shown.Show({1, 50, false});
    shown.OnButtonCreated();
    EXPECT_EQ(systemHasOne, shown.Available()) << "asked again when the button is made anew";
    shown.Show({0, 0, false});

    // An empty pointer handed in means no taskbar even where the system has one, so this path is
    // tested on every machine.
    progress::TaskbarProgress without(window, framework::com_ptr<ITaskbarList3>());
    EXPECT_FALSE(without.Available());
    without.Show({1, 50, true});
    without.Show({0, 0, false});
  }
  ::DestroyWindow(window);
}

}  // namespace
