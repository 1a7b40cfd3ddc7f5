#include "ui/dialogs/insert_usb/insert_usb_dialog.h"

#include "localisation/language_manager.h"
#include "ui/controls/language_picture.h"
#include "ui/dialogs/insert_usb/insert_usb_ids.h"

CTVRInsertUSB::CTVRInsertUSB() : CDialog(IDD_INSERT_USB) {}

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
  // The prompt is created hidden: it must not take the keyboard focus from the main window.
  return FALSE;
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
    default:
      break;
  }
  return CDialog::OnWndMsg(message, wParam, lParam, result);
}
