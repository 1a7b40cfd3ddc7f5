// The real main window driven from a thread of the test: `script` runs once the window is set up and
// its first discovery pass has ended, the window closes when the script returns. Work that must run on
// the window's thread goes through onWindowThread (or postToWindowThread, for work that opens a modal
// dialog). The window also notes every message 0 (a row button's click) it receives, and counts the
// passes' end messages. DrivenDialog drives the program's window; DrivenWindow<W> drives any window
// class made of it (the demo's), with W's constructor arguments.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <dbt.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/perimo_dlg.h"
#include "framework/controls.h"
#include "messaging/window_messages.h"

namespace window_test {

// Runs the std::function in the second parameter on the window's thread.
constexpr UINT kRunOnWindowThread = WM_APP + 91;
// Answered by noting whether the window is open and visible, and whether a new worker could register.
constexpr UINT kProbe = WM_APP + 77;

template <typename Window>
class DrivenWindow : public Window {
 public:
  template <typename... Args>
  explicit DrivenWindow(Args&&... args) : Window(std::forward<Args>(args)...) {}

  std::function<void(DrivenWindow&)> script;
  // Runs on the window's thread as the window is set up, before its message loop (keys and messages it
  // posts are handled by the modal loop).
  std::function<void(DrivenWindow&)> atInit;
  // Off for a window that is expected to end from OnInitDialog, or that `atInit` alone drives.
  bool drive = true;
  int probesWhileVisible = 0;  // kProbe messages answered while the window was visible
  int workersRefused = 0;      // kProbe messages during which a new worker could not register
  std::atomic<int> passesEnded{0};
  std::atomic<int> noneMessages{0};      // WM_DRIVES_NONE
  std::atomic<int> presentMessages{0};   // WM_DRIVES_PRESENT
  std::atomic<int> updateChecksDone{0};  // WM_UPDATE_CHECK_DONE, counted once handled

  ~DrivenWindow() override {
    if (driver_.joinable()) driver_.join();
  }

  // Blocks until the window's thread has run `work`.
  void onWindowThread(const std::function<void()>& work) {
    ::SendMessageW(this->GetSafeHwnd(), kRunOnWindowThread, 0, reinterpret_cast<LPARAM>(&work));
  }
  // Runs `work` on the window's thread later, without waiting.
  void postToWindowThread(std::function<void()> work) {
    ::PostMessageW(this->GetSafeHwnd(), kRunOnWindowThread, 1,
                   reinterpret_cast<LPARAM>(new std::function<void()>(std::move(work))));
  }
  // Blocks until the window has handled every message posted before this call, and those that these
  // posted in turn (the window writes its rows in slices it posts itself).
  void drainPosted() {
    for (int round = 0; round < 1000; ++round) {
      std::atomic<bool> reached{false};
      bool more = false;
      std::function<void()> mark = [&] {
        more = (HIWORD(::GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0;
        reached = true;
      };
      ::PostMessageW(this->GetSafeHwnd(), kRunOnWindowThread, 0, reinterpret_cast<LPARAM>(&mark));
      while (!reached) ::Sleep(2);
      if (!more) return;
    }
  }
  // Waits (up to 10 s) until the start-up update check's answer has been handled.
  bool waitForUpdateCheck() {
    for (int i = 0; i < 2000 && updateChecksDone == 0; ++i) ::Sleep(5);
    return updateChecksDone > 0;
  }
  bool waitForPasses(int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
      if (passesEnded >= count) {
        bool idle = false;
        onWindowThread([&] { idle = this->DiscoveryIdle(); });
        if (idle) return true;
      }
      ::Sleep(5);
    }
    return false;
  }
  // The list painted now (every row in view gets its controls).
  void paintList() {
    onWindowThread([this] { ::UpdateWindow(this->DriveList().GetSafeHwnd()); });
  }
  // The message-0 notes: (wParam, lParam) of each, in order.
  std::vector<std::pair<WPARAM, LPARAM>> rowClicks() {
    std::lock_guard guard(mutex_);
    return rowClicks_;
  }

  std::vector<UINT> notificationsAsMessages() {
    std::lock_guard guard(mutex_);
    return notificationsAsMessages_;
  }

  // Windows sends device notifications (their header is a pointer, so they cannot be posted); the
  // handler only starts a pass, so this returns at once.
  void deviceChange(WPARAM event, const void* header) {
    ::SendMessageW(this->GetSafeHwnd(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(header));
  }
  void arrival() { deviceChange(DBT_DEVICEARRIVAL, &volumeHeader_); }
  void removal() { deviceChange(DBT_DEVICEREMOVECOMPLETE, &volumeHeader_); }
  bool promptVisible() { return ::IsWindowVisible(this->InsertPrompt()->GetSafeHwnd()) != FALSE; }

  HWND list() { return this->DriveList().GetSafeHwnd(); }
  int rows() { return static_cast<int>(::SendMessageW(list(), LVM_GETITEMCOUNT, 0, 0)); }
  std::wstring cell(int row, int column) { return framework::ListViewItemText(list(), row, column); }
  // A child's rectangle in the client coordinates of `parent`.
  static RECT placeIn(HWND child, HWND parent) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

 protected:
  BOOL OnInitDialog() override {
    BOOL result = Window::OnInitDialog();
    if (atInit) atInit(*this);
    if (!drive) return result;
    driver_ = std::thread([this] {
      if (waitForPasses(1)) {
        if (script) script(*this);
      } else {
        ADD_FAILURE() << "the first pass did not end";
      }
      this->PostMessage(WM_COMMAND, IDCANCEL);
    });
    return result;
  }
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == kProbe) {
      if (this->IsWindowVisible()) ++probesWhileVisible;
      if (!this->RegisterWorker()) ++workersRefused;
      *result = 0;
      return true;
    }
    if (message == kRunOnWindowThread) {
      auto* work = reinterpret_cast<std::function<void()>*>(lParam);
      (*work)();
      if (wParam == 1) delete work;  // posted: the window owns it
      *result = 0;
      return true;
    }
    if (message == 0 && wParam != 0) {
      std::lock_guard guard(mutex_);
      rowClicks_.emplace_back(wParam, lParam);
    }
    // The edit boxes' notification codes are numbers of real messages: one arriving with a row child's
    // id would be a notification passed on as a message.
    if ((message == WM_KEYDOWN || message == WM_MOUSEMOVE || message == WM_CUT || message == WM_USER) &&
        this->DriveList().RowOfControl(static_cast<UINT>(wParam)) >= 0) {
      std::lock_guard guard(mutex_);
      notificationsAsMessages_.push_back(message);
    }
    const bool handled = Window::OnWndMsg(message, wParam, lParam, result);
    if (message == WM_LIST_THREAD_DONE) ++passesEnded;
    if (message == WM_DRIVES_NONE) ++noneMessages;
    if (message == WM_DRIVES_PRESENT) ++presentMessages;
    if (message == WM_UPDATE_CHECK_DONE) ++updateChecksDone;
    return handled;
  }

 private:
  DEV_BROADCAST_VOLUME volumeHeader_{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 0, 0};
  std::thread driver_;
  std::mutex mutex_;
  std::vector<std::pair<WPARAM, LPARAM>> rowClicks_;
  std::vector<UINT> notificationsAsMessages_;
};

using DrivenDialog = DrivenWindow<CTVRPerimoDlg>;

}  // namespace window_test
