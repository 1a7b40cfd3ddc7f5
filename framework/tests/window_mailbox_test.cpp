// The mailbox against a real window on a thread of its own and real worker threads: what reaches the
// window before and after it is cleared, and a window destroyed (and the mailbox cleared in its
// WM_DESTROY) while workers send to it.
#include "framework/window_mailbox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr UINT kProbe = WM_APP + 20;  // counted and answered with kAnswer
constexpr LRESULT kAnswer = 42;
// Posted: the handler waits until a message sent from another thread is queued, then destroys the window.
constexpr UINT kDestroyOnceSent = WM_APP + 21;
// Posted: the handler sends kProbe through the mailbox from the window's own thread.
constexpr UINT kSendFromOwnThread = WM_APP + 22;
constexpr UINT kFlush = WM_APP + 23;         // posted: every message posted before it was handled
constexpr WPARAM kDestroyWhileHandling = 1;  // kProbe's first parameter: the handler destroys the window
constexpr DWORD kNoDeadlockMs = 10000;

// What the window saw, shared with its thread (which a deadlocked test leaves behind).
struct WindowState {
  HWND window = nullptr;
  std::shared_ptr<framework::WindowMailbox> mailbox;
  std::atomic<int> sentProbes{0};
  std::atomic<int> postedProbes{0};
  std::atomic<bool> flushed{false};
  std::atomic<bool> destroyed{false};  // WM_DESTROY has returned
  std::atomic<int> probesAfterDestroy{0};
  std::atomic<bool> sendFromOwnThreadReached{false};
  LRESULT ownThreadAnswer = 0;
  framework::unique_handle ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

LRESULT CALLBACK MailboxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* state = reinterpret_cast<WindowState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!state) return ::DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case kProbe:
      if (state->destroyed) ++state->probesAfterDestroy;
      ++(::InSendMessage() ? state->sentProbes : state->postedProbes);
      if (wParam == kDestroyWhileHandling) ::DestroyWindow(window);
      return kAnswer;
    case kDestroyOnceSent:
      for (int waited = 0; waited < 5000 && !(HIWORD(::GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE); ++waited)
        ::Sleep(1);
      ::DestroyWindow(window);
      return 0;
    case kSendFromOwnThread:
      state->sendFromOwnThreadReached = state->mailbox->Send(kProbe, kDestroyWhileHandling, 0, &state->ownThreadAnswer);
      return 0;
    case kFlush:
      state->flushed = true;
      return 0;
    case WM_DESTROY:
      // As the main window does: nothing reaches the handle once the window has gone.
      state->mailbox->Clear();
      state->destroyed = true;
      return 0;
    case WM_NCDESTROY:
      ::PostQuitMessage(0);
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// A window with its mailbox on a thread of its own, which ends once the window is destroyed.
class MailboxWindow {
 public:
  MailboxWindow() : state_(std::make_shared<WindowState>()) {
    std::promise<void> created;
    std::future<void> ready = created.get_future();
    thread_ = std::thread([state = state_, &created] {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = &MailboxWindowProc;
      windowClass.hInstance = ::GetModuleHandleW(nullptr);
      windowClass.lpszClassName = L"MailboxTestWindow";
      ::RegisterClassW(&windowClass);
      state->window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        windowClass.hInstance, state.get());
      state->mailbox = std::make_shared<framework::WindowMailbox>(state->window);
      created.set_value();
      MSG message;
      while (state->window && ::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
      ::SetEvent(state->ended.get());
    });
    ready.wait();
  }
  ~MailboxWindow() {
    if (!Ended(0)) ::PostMessageW(state_->window, WM_CLOSE, 0, 0);
    // A thread that deadlocked is left behind with its state; the test has failed already.
    if (Ended(kNoDeadlockMs))
      thread_.join();
    else
      thread_.detach();
  }
  MailboxWindow(const MailboxWindow&) = delete;
  MailboxWindow& operator=(const MailboxWindow&) = delete;

  WindowState& state() { return *state_; }
  HWND window() const { return state_->window; }
  framework::WindowMailbox& mailbox() { return *state_->mailbox; }
  bool Ended(DWORD waitMs) const { return ::WaitForSingleObject(state_->ended.get(), waitMs) == WAIT_OBJECT_0; }
  // Every message posted so far has been handled.
  void Flush() {
    state_->flushed = false;
    ASSERT_TRUE(::PostMessageW(state_->window, kFlush, 0, 0));
    for (int waited = 0; waited < 5000 && !state_->flushed; ++waited) ::Sleep(1);
    ASSERT_TRUE(state_->flushed);
  }

 private:
  std::shared_ptr<WindowState> state_;
  std::thread thread_;
};

// Runs `job` on a worker thread; false when it has not ended within the deadlock limit.
template <typename Job>
bool OnWorker(Job job) {
  std::packaged_task<void()> task(job);
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  if (done.wait_for(std::chrono::milliseconds(kNoDeadlockMs)) != std::future_status::ready) {
    worker.detach();
    return false;
  }
  worker.join();
  return true;
}

TEST(WindowMailboxTest, PostAndSendReachTheWindowUntilTheMailboxIsCleared) {
  MailboxWindow window;
  framework::WindowMailbox& mailbox = window.mailbox();
  LRESULT answer = 0;
  bool sent = false;
  bool posted = false;
  ASSERT_TRUE(OnWorker([&] {
    sent = mailbox.Send(kProbe, 0, 0, &answer);
    posted = mailbox.Post(kProbe, 0, 0);
  }));
  EXPECT_TRUE(sent);
  EXPECT_EQ(answer, kAnswer) << "the window's answer comes back";
  EXPECT_TRUE(posted);
  window.Flush();
  EXPECT_EQ(window.state().sentProbes, 1);
  EXPECT_EQ(window.state().postedProbes, 1);
  EXPECT_TRUE(mailbox.IsOpen());

  // Cleared while the window still exists (here from another thread): the handle is not used again.
  mailbox.Clear();
  answer = 7;
  ASSERT_TRUE(OnWorker([&] {
    sent = mailbox.Send(kProbe, 0, 0, &answer);
    posted = mailbox.Post(kProbe, 0, 0);
  }));
  EXPECT_FALSE(sent);
  EXPECT_FALSE(posted);
  EXPECT_EQ(answer, 7) << "no answer is made up";
  EXPECT_FALSE(mailbox.IsOpen());
  window.Flush();
  EXPECT_EQ(window.state().sentProbes, 1);
  EXPECT_EQ(window.state().postedProbes, 1);
  mailbox.Clear();  // a second time changes nothing
}

TEST(WindowMailboxTest, ASendOnItsWayWhenTheWindowIsDestroyedIsAnsweredBeforeTheWindowGoes) {
  MailboxWindow window;
  std::shared_ptr<framework::WindowMailbox> mailbox = window.state().mailbox;
  // The window's thread waits until the worker's message is queued, then destroys the window; the
  // mailbox is cleared in WM_DESTROY while the worker waits in SendMessage.
  ASSERT_TRUE(::PostMessageW(window.window(), kDestroyOnceSent, 0, 0));
  LRESULT answer = 0;
  bool sent = false;
  bool sentAfterwards = true;
  bool postedAfterwards = true;
  ASSERT_TRUE(OnWorker([&] {
    sent = mailbox->Send(kProbe, 0, 0, &answer);
    // The window's thread may still be inside DestroyWindow: the mailbox says no at once either way.
    sentAfterwards = mailbox->Send(kProbe, 0, 0);
    postedAfterwards = mailbox->Post(kProbe, 0, 0);
  })) << "the worker is not left waiting";
  ASSERT_TRUE(window.Ended(kNoDeadlockMs)) << "clearing does not wait for ever";
  EXPECT_TRUE(sent);
  EXPECT_EQ(answer, kAnswer) << "handled by the window, not dropped with it";
  EXPECT_EQ(window.state().sentProbes, 1);
  EXPECT_EQ(window.state().probesAfterDestroy, 0);
  EXPECT_FALSE(sentAfterwards);
  EXPECT_FALSE(postedAfterwards);
}

TEST(WindowMailboxTest, TheWindowDestroyedWhileItHandlesASendOfTheMailboxDoesNotWaitForItself) {
  for (bool fromOwnThread : {false, true}) {
    SCOPED_TRACE(fromOwnThread ? "sent from the window's own thread" : "sent from a worker");
    MailboxWindow window;
    std::shared_ptr<framework::WindowMailbox> mailbox = window.state().mailbox;
    LRESULT answer = 0;
    bool sent = false;
    if (fromOwnThread) {
      ASSERT_TRUE(::PostMessageW(window.window(), kSendFromOwnThread, 0, 0));
    } else {
      ASSERT_TRUE(OnWorker([&] { sent = mailbox->Send(kProbe, kDestroyWhileHandling, 0, &answer); }));
    }
    ASSERT_TRUE(window.Ended(kNoDeadlockMs)) << "no deadlock";
    if (fromOwnThread) {
      sent = window.state().sendFromOwnThreadReached;
      answer = window.state().ownThreadAnswer;
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(answer, kAnswer);
    EXPECT_FALSE(mailbox->IsOpen());
    EXPECT_FALSE(mailbox->Post(kProbe, 0, 0));
  }
}

TEST(WindowMailboxTest, WorkersSendingAndPostingWhileTheWindowIsDestroyedNeitherDeadlockNorLoseAnAnswer) {
  constexpr int kWorkers = 4;
  for (DWORD destroyAfterMs : {0u, 5u, 30u}) {
    SCOPED_TRACE(destroyAfterMs);
    MailboxWindow window;
    std::shared_ptr<framework::WindowMailbox> mailbox = window.state().mailbox;
    std::atomic<int> sendsReached{0};
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
      workers.emplace_back([&, mailbox] {
        for (int round = 0;; ++round) {
          LRESULT answer = 0;
          if (!mailbox->Send(kProbe, 0, 0, &answer)) break;
          ++sendsReached;
          if (answer != kAnswer) ++wrongAnswers;
          // Now and then a post too: not so many that the window's close waits long behind them.
          if (round % 16 == 0) mailbox->Post(kProbe, 0, 0);
        }
        EXPECT_FALSE(mailbox->Post(kProbe, 0, 0)) << "closed for good";
      });
    }
    ::Sleep(destroyAfterMs);
    // Among the sent messages, which come before every posted one; nobody waits for its answer.
    ASSERT_TRUE(::SendNotifyMessageW(window.window(), WM_CLOSE, 0, 0));
    const bool ended = window.Ended(kNoDeadlockMs);
    for (std::thread& worker : workers) ended ? worker.join() : worker.detach();
    ASSERT_TRUE(ended) << "no deadlock";
    EXPECT_EQ(wrongAnswers, 0);
    EXPECT_EQ(sendsReached.load(), window.state().sentProbes.load()) << "every send said reached was handled";
    EXPECT_EQ(window.state().probesAfterDestroy, 0);
  }
}

}  // namespace
