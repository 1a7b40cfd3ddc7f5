// WindowMailbox: where a window's workers post and send their messages, instead of to the window's raw
// handle, which may name another window once this one is destroyed. The window and its workers share
// it (std::shared_ptr); the window clears it as it is destroyed (in its WM_DESTROY), and from then on
// Post and Send deliver nothing and say so, on every thread.
//
// What it guarantees:
// - Post holds the lock while it posts: a post either reaches the window while it still exists, or it
//   sees the cleared mailbox and touches no handle.
// - Send holds the lock only to read the handle and count itself on its way; the message is sent
//   without it, so the window's thread may clear the mailbox while a worker waits in SendMessage. Clear
//   waits for the sends already on their way and, on the window's thread, answers them meanwhile (it
//   dispatches sent messages only): each of them is handled by the window while it still exists, and
//   none reaches the handle after the window has gone. A send after Clear reads no handle.
// - Clear never waits for its own caller: a send from the window's own thread is not waited for, and a
//   Clear on a thread that is itself handling a message whose sender on another thread waits for the
//   answer (the window destroyed from inside such a message, which may be one of ours) only answers
//   the sends that are queued and does not wait for the rest. Those are then left to the system, which drops a message
//   for a destroyed window; that is as far as the API allows.
#pragma once

#include <windows.h>

#include "framework/critical_section.h"
#include "framework/unique_resource.h"

namespace framework {

class WindowMailbox {
 public:
  // `window` on the thread that owns it (the one that will clear the mailbox).
  explicit WindowMailbox(HWND window) noexcept;
  WindowMailbox(const WindowMailbox&) = delete;
  WindowMailbox& operator=(const WindowMailbox&) = delete;

  // As PostMessageW; false once the mailbox is cleared (or when the post fails).
  bool Post(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  // As SendMessageW; false once the mailbox is cleared, and then `result` is left as it was.
  bool Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr) noexcept;
  // Nothing is delivered from now on; returns once the sends already on their way have been handled
  // (see above). Meant for the window's thread; on another thread it only waits, so the window's
  // thread must be answering meanwhile. Later calls do nothing.
  void Clear() noexcept;
  bool IsOpen() const noexcept;

 private:
  void SendEnded() noexcept;
  void WaitForSends(bool answering) noexcept;

  // The handle and the count of sends on their way change under `lock_`; `noSends_` is signalled
  // exactly while that count is zero.
  mutable CriticalSection lock_;
  HWND window_ = nullptr;
  DWORD windowThread_ = 0;
  long sending_ = 0;
  unique_handle noSends_;  // manual-reset event
};

}  // namespace framework
