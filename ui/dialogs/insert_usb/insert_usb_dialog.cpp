#include "ui/dialogs/insert_usb/insert_usb_dialog.h"

#include <algorithm>
#include <vector>

#include "localisation/language_manager.h"
#include "ui/controls/language_picture.h"
#include "ui/dialogs/insert_usb/insert_usb_ids.h"

namespace {

// The prompts of this thread whose hook watches its keys (one, as the program has it).
thread_local std::vector<CTVRInsertUSB*> watchingPrompts;

bool IsDismissKey(const MSG& message) {
  return (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) &&
         (message.wParam == VK_ESCAPE || message.wParam == VK_PAUSE);
}

}  // namespace

CTVRInsertUSB::CTVRInsertUSB() : CDialog(IDD_INSERT_USB) {}

CTVRInsertUSB::~CTVRInsertUSB() { StopWatchingKeys(); }

void CTVRInsertUSB::DoDataExchange(framework::CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  framework::DDX_Control(dx, IDC_INSERT_USB_PICTURE, picture_);
}

BOOL CTVRInsertUSB::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CTVRLanguageManager* languages = CTVRLanguageManager::Instance()) {
    LoadLanguagePicture(picture_, *languages, L"insert_usb", L"JPG");
  }
  FitToPicture();
  if (!keyHook_) {
    keyHook_ = ::SetWindowsHookExW(WH_GETMESSAGE, OnThreadMessage, nullptr, ::GetCurrentThreadId());
    if (keyHook_) watchingPrompts.push_back(this);
  }
  // The prompt is created hidden: it must not take the keyboard focus from the main window.
  return FALSE;
}

void CTVRInsertUSB::StopWatchingKeys() noexcept {
  if (!keyHook_) return;
  ::UnhookWindowsHookEx(keyHook_);
  keyHook_ = nullptr;
  watchingPrompts.erase(std::remove(watchingPrompts.begin(), watchingPrompts.end(), this), watchingPrompts.end());
}

LRESULT CALLBACK CTVRInsertUSB::OnThreadMessage(int code, WPARAM wParam, LPARAM lParam) {
  // Only a message taken off the queue: a peek that leaves it there sees it again later.
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    for (CTVRInsertUSB* prompt : watchingPrompts) {
      if (prompt->HidesOnKey(*message)) {
        message->message = WM_NULL;  // the key has done its work: no one else acts on it
        break;
      }
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

bool CTVRInsertUSB::HidesOnKey(const MSG& message) {
  if (!IsDismissKey(message) || !m_hWnd || !::IsWindowVisible(m_hWnd) || !message.hwnd) return false;
  // Either key for the prompt itself; Pause also for its owner while the owner takes input (a dialog
  // over the owner keeps its keys). Escape in the owner stays the owner's: it closes an idle window.
  HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  const bool forOwner = owner && root == owner && ::IsWindowEnabled(owner) && message.wParam == VK_PAUSE;
  if (root != m_hWnd && !forOwner) return false;
  ShowWindow(SW_HIDE);
  return true;
}

// The template's size in dialog units depends on the system font; the prompt is the picture, so the
// window takes the picture's size (plus its thin border) instead.
void CTVRInsertUSB::FitToPicture() {
  const SIZE picture = picture_.GetPictureSize();
  if (picture.cx <= 0 || picture.cy <= 0) return;
  RECT frame{0, 0, picture.cx, picture.cy};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(GetSafeHwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(GetSafeHwnd(), GWL_EXSTYLE)));
  ::SetWindowPos(GetSafeHwnd(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTVRInsertUSB::OnOK() { ShowWindow(SW_HIDE); }

void CTVRInsertUSB::OnCancel() { ShowWindow(SW_HIDE); }

bool CTVRInsertUSB::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (wParam == VK_PAUSE) {
        ShowWindow(SW_HIDE);
        *result = 0;
        return true;
      }
      break;
    case WM_MOUSEACTIVATE:
      // A click on the picture leaves the main window active.
      *result = MA_NOACTIVATE;
      return true;
    case WM_WINDOWPOSCHANGING:
      // Shown by whatever call (the main window's plain SW_SHOW too), never activated.
      reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOACTIVATE;
      break;
    case WM_DESTROY:
      StopWatchingKeys();
      break;
    default:
      break;
  }
  return CDialog::OnWndMsg(message, wParam, lParam, result);
}
