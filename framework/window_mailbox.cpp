#include "framework/window_mailbox.h"

namespace framework {

WindowMailbox::WindowMailbox(HWND window) noexcept
    : window_(window),
      windowThread_(window ? ::GetWindowThreadProcessId(window, nullptr) : 0),
      noSends_(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

bool WindowMailbox::IsOpen() const noexcept {
  CriticalSectionGuard guard(lock_);
  return window_ != nullptr;
}

bool WindowMailbox::Post(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  // Under the lock: the window cannot be cleared (and so destroyed) between reading the handle and
  // posting to it. Posting never waits for the window's thread.
  CriticalSectionGuard guard(lock_);
  return window_ && ::PostMessageW(window_, message, wParam, lParam) != FALSE;
}

bool WindowMailbox::Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) noexcept {
  HWND window = nullptr;
  bool counted = false;
  {
    CriticalSectionGuard guard(lock_);
    if (!window_) return false;
    window = window_;
    // The window's own thread calls its window procedure directly: nothing to wait for. Every other
    // thread is on its way until SendMessageW returns, and Clear waits for it.
    if (::GetCurrentThreadId() != windowThread_) {
      if (sending_++ == 0) ::ResetEvent(noSends_.get());
      counted = true;
    }
  }
  ::SetLastError(ERROR_SUCCESS);
  const LRESULT answer = ::SendMessageW(window, message, wParam, lParam);
  // A window destroyed behind the mailbox's back (never cleared) is not reported as reached. Only for
  // another thread's window: on the window's own thread the last error is its handler's.
  const bool reached = !counted || answer != 0 || ::GetLastError() != ERROR_INVALID_WINDOW_HANDLE;
  if (counted) SendEnded();
  if (reached && result) *result = answer;
  return reached;
}

void WindowMailbox::SendEnded() noexcept {
  CriticalSectionGuard guard(lock_);
  if (--sending_ == 0) ::SetEvent(noSends_.get());
}

void WindowMailbox::Clear() noexcept {
  {
    CriticalSectionGuard guard(lock_);
    if (!window_) return;
    window_ = nullptr;
  }
  const bool onWindowThread = ::GetCurrentThreadId() == windowThread_;
  const DWORD handling = onWindowThread ? ::InSendMessageEx(nullptr) : ISMEX_NOSEND;
  if ((handling & (ISMEX_SEND | ISMEX_REPLIED)) == ISMEX_SEND) {
    // The message this thread is handling may be one of ours, whose sender waits for us: answer what is
    // queued, and wait for nobody.
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    return;
  }
  WaitForSends(onWindowThread);
}

void WindowMailbox::WaitForSends(bool answering) noexcept {
  HANDLE noSends = noSends_.get();
  if (!answering) {
    ::WaitForSingleObject(noSends, INFINITE);
    return;
  }
  for (;;) {
    // Only sent messages wake the wait and are dispatched: the posted ones stay queued for the
    // window's own loop.
    const DWORD woke = ::MsgWaitForMultipleObjectsEx(1, &noSends, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (woke != WAIT_OBJECT_0 + 1) return;  // every send has ended (or the wait failed)
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace framework
