// The discovery passes' scheduler without a window: one pass at a time with one more after it when
// asked meanwhile, notifications gathered into one pass by the timer, the end messages of earlier
// passes ignored, a pass whose thread ended counted over without its message, and nothing after stop.
#include "app/discovery_schedule/pass_scheduler.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace {

DWORD WINAPI EndAtOnce(void*) { return 0; }
DWORD WINAPI WaitForEvent(void* event) { return ::WaitForSingleObject(static_cast<HANDLE>(event), INFINITE); }

class PassSchedulerTest : public ::testing::Test {
 protected:
  ~PassSchedulerTest() override {
    ::SetEvent(release_.get());
    for (const framework::unique_handle& thread : threads_) ::WaitForSingleObject(thread.get(), 5000);
  }

  app::PassScheduler::Host host() {
    return {[this](unsigned number, app::PassScheduler::StartedPass& started) {
              if (!passesStart) return false;
              started.pass = &passObjects_[number % 2];  // two passes apart may share an address
              started.thread = runningThread();
              passes.push_back(number);
              return true;
            },
            [this] {
              ++timersArmed;
              return timerAvailable;
            },
            [this] { ++timersDisarmed; }};
  }
  // A thread that runs until the test ends: the pass is over only by its end message.
  framework::unique_handle runningThread() {
    HANDLE thread = ::CreateThread(nullptr, 0, WaitForEvent, release_.get(), 0, nullptr);
    HANDLE copy = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), thread, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    threads_.emplace_back(thread);
    return framework::unique_handle(copy);
  }
  const void* passObject(unsigned number) const { return &passObjects_[number % 2]; }

  std::vector<unsigned> passes;
  int timersArmed = 0;
  int timersDisarmed = 0;
  bool timerAvailable = true;
  bool passesStart = true;

 private:
  framework::unique_handle release_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::vector<framework::unique_handle> threads_;
  int passObjects_[2] = {};
};

TEST_F(PassSchedulerTest, ARequestWhileAPassRunsGivesExactlyOneMorePassAfterIt) {
  app::PassScheduler scheduler(host());
  scheduler.Request();
  EXPECT_EQ((std::vector<unsigned>{1}), passes);
  EXPECT_FALSE(scheduler.Idle());
  scheduler.Request();
  scheduler.Request();
  EXPECT_EQ(1u, passes.size()) << "one pass at a time";

  scheduler.OnPassEnded(passObject(1), 1);
  EXPECT_EQ((std::vector<unsigned>{1, 2}), passes) << "the requests meanwhile get one pass";
  scheduler.OnPassEnded(passObject(2), 2);
  EXPECT_EQ(2u, passes.size());
  EXPECT_TRUE(scheduler.Idle());
}

TEST_F(PassSchedulerTest, OnlyTheEndOfThePassStartedLastCounts) {
  app::PassScheduler scheduler(host());
  scheduler.Request();
  scheduler.OnPassEnded(passObject(1), 1);
  scheduler.Request();  // pass 2
  scheduler.Request();  // waits for pass 2
  // Pass 1's object address with pass 2's number, and pass 2's address with an old number: neither.
  scheduler.OnPassEnded(passObject(1), 2);
  scheduler.OnPassEnded(passObject(2), 1);
  EXPECT_EQ(2u, passes.size());
  EXPECT_FALSE(scheduler.Idle());
  scheduler.OnPassEnded(passObject(2), 2);
  EXPECT_EQ(3u, passes.size());
}

TEST_F(PassSchedulerTest, NotificationsAreGatheredIntoOnePassByTheTimer) {
  app::PassScheduler scheduler(host());
  scheduler.Gather();
  scheduler.Gather();
  scheduler.Gather();
  EXPECT_EQ(1, timersArmed) << "later notifications do not move the timer on";
  EXPECT_TRUE(passes.empty());
  EXPECT_FALSE(scheduler.Idle()) << "a pass is on its way";
  scheduler.OnGatherTimer();
  EXPECT_EQ(1, timersDisarmed);
  EXPECT_EQ((std::vector<unsigned>{1}), passes);
  scheduler.Gather();
  EXPECT_EQ(2, timersArmed) << "a new interval begins after the timer fired";

  // Without a timer the pass is asked for at once.
  app::PassScheduler untimed(host());
  timerAvailable = false;
  untimed.Gather();
  EXPECT_EQ(2u, passes.size());
}

TEST_F(PassSchedulerTest, APassWhoseThreadEndedIsOverWithoutItsMessage) {
  app::PassScheduler::Host ending = host();
  ending.startPass = [](unsigned, app::PassScheduler::StartedPass& started) {
    started.pass = &started;
    started.thread.reset(::CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr));
    return static_cast<bool>(started.thread);
  };
  app::PassScheduler scheduler(std::move(ending));
  scheduler.Request();
  ASSERT_EQ(1u, scheduler.PassNumber());
  for (int i = 0; i < 500 && scheduler.Running(); ++i) ::Sleep(10);
  EXPECT_TRUE(scheduler.Idle());
  scheduler.Request();
  EXPECT_EQ(2u, scheduler.PassNumber()) << "the next request starts a pass at once";
}

TEST_F(PassSchedulerTest, AStickWaitingForAPurgeIsLookedForOnceAndNothingStartsAfterStop) {
  app::PassScheduler scheduler(host());
  scheduler.OnRecordsPurged();
  EXPECT_EQ(0, timersArmed) << "nobody waited";
  scheduler.WaitForPurge();
  scheduler.OnRecordsPurged();
  scheduler.OnRecordsPurged();
  EXPECT_EQ(1, timersArmed);

  scheduler.Stop();
  scheduler.OnGatherTimer();
  scheduler.Request();
  scheduler.Gather();
  EXPECT_TRUE(passes.empty());
  EXPECT_EQ(1, timersArmed);
}

TEST_F(PassSchedulerTest, APassThatCouldNotStartLeavesTheSchedulerIdle) {
  passesStart = false;
  app::PassScheduler scheduler(host());
  scheduler.Request();
  EXPECT_TRUE(scheduler.Idle());
  EXPECT_EQ(0u, scheduler.PassNumber());
  scheduler.DropTimer();
  scheduler.Gather();
  EXPECT_EQ(0, timersArmed) << "without a window the timer is not asked for";
}

}  // namespace
