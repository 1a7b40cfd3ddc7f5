// The start-up update check on its worker: what it asks the updater, on which thread, what it posts, and
// that the window's registry counts it until its end. (The check's steps with the real updater, and the
// installation offered with its answer, are the updater's tests.)
#include "app/update_port/startup_update_check.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "framework/unique_resource.h"
#include "framework/window_mailbox.h"
#include "messaging/window_messages.h"
#include "update/updater.h"

namespace {

// Answers as told; a check can be held until the test lets it go, as a feed that does not answer.
class ScriptedUpdates final : public UpdateService {
 public:
  bool due = true;
  int checkAnswer = CTVRUpdater::kUpdateAvailable;
  framework::unique_handle release{::CreateEventW(nullptr, TRUE, TRUE, nullptr)};  // set: not held
  std::vector<int> runs;
  std::atomic<DWORD> checkThread{0};

  bool IsAvailable() override { return true; }
  bool IsHidden() override { return false; }
  int GetSchedule() override { return 2; }
  bool IsCheckDue(int) override { return due; }
  int RunUpdate(int mode) override {
    runs.push_back(mode);
    if (mode != CTVRUpdater::kModeCheck) return CTVRUpdater::kNothingStarted;
    checkThread = ::GetCurrentThreadId();
    ::WaitForSingleObject(release.get(), 10000);
    return checkAnswer;
  }
};

// A message-only window's queue stands in for the main window's: waits (bounded) for the check's
// answer and returns it, or -1 when none came.
int WaitForAnswer(HWND window, DWORD timeoutMs) {
  const DWORD until = ::GetTickCount() + timeoutMs;
  MSG message;
  while (static_cast<LONG>(until - ::GetTickCount()) > 0) {
    if (::PeekMessageW(&message, window, WM_UPDATE_CHECK_DONE, WM_UPDATE_CHECK_DONE, PM_REMOVE)) {
      return static_cast<int>(message.wParam);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_POSTMESSAGE);
  }
  return -1;
}

class StartupUpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window_);
    mailbox_ = std::make_shared<framework::WindowMailbox>(window_);
  }
  void TearDown() override {
    registry_.WaitPumping();  // no worker outlives the test's objects
    mailbox_->Clear();
    ::DestroyWindow(window_);
  }
  HWND window_ = nullptr;
  std::shared_ptr<framework::WindowMailbox> mailbox_;
  framework::WorkerRegistry registry_;
};

TEST_F(StartupUpdateCheckTest, AsksOnItsOwnThreadAndPostsTheAnswer) {
  struct Case {
    const char* name;
    bool due;
    int checkAnswer;
    std::vector<int> runs;
    int posted;
  };
  const Case cases[] = {
      {"not due", false, CTVRUpdater::kUpdateAvailable, {}, CTVRUpdater::kNothingStarted},
      {"nothing new", true, CTVRUpdater::kNothingStarted, {CTVRUpdater::kModeCheck}, CTVRUpdater::kNothingStarted},
      {"a newer version",
       true,
       CTVRUpdater::kUpdateAvailable,
       {CTVRUpdater::kModeCheck},
       CTVRUpdater::kUpdateAvailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUpdates updates;
    updates.due = c.due;
    updates.checkAnswer = c.checkAnswer;
    ASSERT_TRUE(StartupUpdateCheck::Start(updates, mailbox_, registry_.Enter()));
    EXPECT_EQ(c.posted, WaitForAnswer(window_, 5000));
    registry_.WaitPumping();
    EXPECT_EQ(c.runs, updates.runs);
    if (c.due) {
      EXPECT_NE(0u, updates.checkThread.load());
      EXPECT_NE(::GetCurrentThreadId(), updates.checkThread.load());
    }
  }
}

// A check whose feed does not answer: the caller goes on at once, the registry counts the worker until
// its answer is posted, and the answer comes when the feed gives up.
TEST_F(StartupUpdateCheckTest, AHeldCheckKeepsItsTicketUntilItHasPosted) {
  ScriptedUpdates updates;
  ::ResetEvent(updates.release.get());
  ASSERT_TRUE(StartupUpdateCheck::Start(updates, mailbox_, registry_.Enter()));
  EXPECT_EQ(-1, WaitForAnswer(window_, 300)) << "no answer while the feed is silent";
  EXPECT_EQ(1, registry_.Running());
  ::SetEvent(updates.release.get());
  EXPECT_EQ(CTVRUpdater::kUpdateAvailable, WaitForAnswer(window_, 5000));
  registry_.WaitPumping();
  EXPECT_EQ(0, registry_.Running());
}

TEST_F(StartupUpdateCheckTest, AClosingWindowsEmptyTicketStartsNothing) {
  ScriptedUpdates updates;
  EXPECT_FALSE(StartupUpdateCheck::Start(updates, mailbox_, framework::WorkerRegistry::Ticket()));
  EXPECT_EQ(-1, WaitForAnswer(window_, 200));
  EXPECT_TRUE(updates.runs.empty());
}

}  // namespace
