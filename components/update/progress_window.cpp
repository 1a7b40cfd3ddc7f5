/*
 * Shows the progress of an UpdateJob in a modeless dialog that behaves as a modal one, with the
 * owner disabled while it is open. Create comes first, then RunUntilDone pumps messages on the
 * calling thread until the job signals its end or the operator cancels. A timer redraws the
 * figures from the job, so the job never has to call the window. The dialog procedure only sets
 * cancelled_; the loop sees it and passes the cancellation on to the job.
 */
#include "components/update/progress_window.h"

#include <commctrl.h>

#include <cstdio>

#include "components/update/resource_ids.h"

// The linker's symbol for the start of this module. Its address serves as the instance handle, so
// the dialog template is found even when this code sits in a DLL.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace tvrupdate {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 100;
constexpr int kBarRange = 1000;

// Counts in units of 1024 * 1024, so 1572864 bytes read "1.5 MB".
std::wstring megabytes(std::uint64_t bytes) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

ProgressWindow::ProgressWindow(HWND owner, std::wstring caption, UpdateJob& job)
    : owner_(owner), caption_(std::move(caption)), job_(job) {}

ProgressWindow::~ProgressWindow() { Close(); }

bool ProgressWindow::Create() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  window_ = ::CreateDialogParamW(reinterpret_cast<HINSTANCE>(&__ImageBase), MAKEINTRESOURCEW(IDD_UPDATE_PROGRESS),
                                 owner_, &ProgressWindow::DialogProc, reinterpret_cast<LPARAM>(this));
  if (!window_) return false;
  // EnableWindow returns nonzero when the window was already disabled. Remembering this keeps
  // Close from enabling an owner that someone else had disabled. It runs only once the dialog
  // exists, so a failed Create leaves the owner usable.
  if (owner_) ownerWasEnabled_ = !::EnableWindow(owner_, FALSE);
  ::ShowWindow(window_, SW_SHOW);
  return true;
}

// May be called repeatedly: the destructor calls it again, and a null window_ makes that a no-op.
void ProgressWindow::Close() {
  if (!window_) return;
  // The owner gets its input back first, so that activation returns to it and not to another program.
  if (owner_ && ownerWasEnabled_) ::EnableWindow(owner_, TRUE);
  ::DestroyWindow(window_);
  window_ = nullptr;
}

// True means the job has ended by itself; false after a cancellation does not mean that the worker
// has stopped yet.
bool ProgressWindow::RunUntilDone() {
  HANDLE done = job_.Done();
  while (!cancelled_) {
    DWORD woken = ::MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) return true;
    // The wait itself failed; the job counts as done only if its handle is signalled at this
    // moment.
    if (woken != WAIT_OBJECT_0 + 1) return ::WaitForSingleObject(done, 0) == WAIT_OBJECT_0;
    MSG message;
    // Empties the queue before waiting again, because the wait wakes only for input that has
    // arrived since the queue was last looked at.
    while (!cancelled_ && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(message.wParam));  // for the caller's own loop
        // Leaving both loops is essential here: another PeekMessageW would fetch the reposted
        // WM_QUIT again.
        cancelled_ = true;
        break;
      }
      if (window_ && ::IsDialogMessageW(window_, &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  job_.Cancel();
  return false;
}

void ProgressWindow::Refresh() {
  std::wstring status;
  std::wstring bytes;
  int position = 0;
  switch (job_.Phase()) {
    case JobPhase::LookingForUpdate:
      status = L"Looking for a newer version...";
      break;
    case JobPhase::Downloading:
    case JobPhase::Verifying:
    case JobPhase::Finished: {
      status = job_.Phase() == JobPhase::Downloading ? L"Downloading version " + job_.OfferedVersion() + L"..."
                                                     : L"Checking the installer...";
      std::uint64_t received = job_.Received();
      std::uint64_t expected = job_.Expected();
      bytes = megabytes(received);
      if (expected > 0) {
        bytes += L" of " + megabytes(expected);
        // With 5 MB of 20 MB received, the position is 250 of 1000. A count at or above the
        // expected one is held at the full bar, and an unknown length leaves the bar at 0.
        position = static_cast<int>(received >= expected ? kBarRange : received * kBarRange / expected);
      }
      break;
    }
  }
  wchar_t current[256] = {};
  ::GetDlgItemTextW(window_, IDC_UPDATE_STATUS, current, 256);
  // Sets the text only when it differs, which spares a repaint at each timer tick.
  if (status != current) ::SetDlgItemTextW(window_, IDC_UPDATE_STATUS, status.c_str());
  ::GetDlgItemTextW(window_, IDC_UPDATE_BYTES, current, 256);
  if (bytes != current) ::SetDlgItemTextW(window_, IDC_UPDATE_BYTES, bytes.c_str());
  ::SendDlgItemMessageW(window_, IDC_UPDATE_BAR, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

INT_PTR CALLBACK ProgressWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<ProgressWindow*>(lParam);
    ::SetWindowLongPtrW(window, DWLP_USER, lParam);
    // CreateDialogParamW has not returned yet, so window_ is set here for anything that uses it
    // meanwhile.
    self->window_ = window;
    ::SetWindowTextW(window, self->caption_.c_str());
    ::SendDlgItemMessageW(window, IDC_UPDATE_BAR, PBM_SETRANGE32, 0, kBarRange);
    ::SetTimer(window, kRefreshTimer, kRefreshMs, nullptr);
    return TRUE;
  }
  auto* self = reinterpret_cast<ProgressWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
  // Null before WM_INITDIALOG and after WM_DESTROY, when messages can still arrive.
  if (!self) return FALSE;
  switch (message) {
    case WM_TIMER:
      if (wParam == kRefreshTimer) self->Refresh();
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        self->cancelled_ = true;
        ::EnableWindow(::GetDlgItem(window, IDCANCEL), FALSE);
      }
      return TRUE;
    case WM_CLOSE:
      // The window stays until Close destroys it, since the owner must be enabled first.
      self->cancelled_ = true;
      return TRUE;
    case WM_DESTROY:
      ::KillTimer(window, kRefreshTimer);
      ::SetWindowLongPtrW(window, DWLP_USER, 0);
      return FALSE;
  }
  return FALSE;
}

}  // namespace tvrupdate
