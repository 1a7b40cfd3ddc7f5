#include "framework/dialog.h"

#include <vector>

namespace framework {

CDialog::CDialog(UINT templateId, CWnd* parent) noexcept : templateId_(templateId), parent_(parent) {}

CDialog::~CDialog() {
  // A modeless dialog's window belongs to its object: it cannot outlive it.
  if (m_hWnd && !modal_) {
    // Detaching first keeps the messages of the destruction away from an object whose derived part
    // is already gone.
    HWND window = UnsubclassWindow();
    ::DestroyWindow(window);
  }
}

INT_PTR CDialog::DoModal() {
  if (m_hWnd) return -1;
  // Set before the call, since OnInitDialog runs inside it and may already call EndDialog.
  modal_ = true;
  HWND owner = parent_ ? parent_->GetSafeHwnd() : nullptr;
  INT_PTR result = ::DialogBoxParamW(ResourceInstance(), MAKEINTRESOURCEW(templateId_), owner, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
  modal_ = false;
  return result;
}

bool CDialog::Create(CWnd* parent) {
  if (m_hWnd) return false;
  // A null parent keeps the one given to the constructor.
  if (parent) parent_ = parent;
  modal_ = false;
  HWND owner = parent_ ? parent_->GetSafeHwnd() : nullptr;
  HWND window = ::CreateDialogParamW(ResourceInstance(), MAKEINTRESOURCEW(templateId_), owner, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
  return window != nullptr;
}

void CDialog::EndDialog(INT_PTR result) {
  if (!m_hWnd) return;
  if (modal_) {
    ::EndDialog(m_hWnd, result);
  } else {
    // The system's EndDialog is meant for modal dialogs only, so a modeless window is destroyed
    // and the result is dropped.
    DestroyWindow();
  }
}

bool CDialog::UpdateData(bool saveAndValidate) {
  if (!m_hWnd) return false;
  CDataExchange dx{this, saveAndValidate};
  DoDataExchange(&dx);
  return true;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(false);
  return TRUE;
}

void CDialog::OnOK() {
  // Must come before EndDialog, while the controls can still be read. OnCancel skips this step, so
  // the members keep their values.
  UpdateData(true);
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // IDOK and IDCANCEL arrive as clicks, or from the keyboard with code 0 as well.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDOK:
        OnOK();
        *result = 0;
        return true;
      case IDCANCEL:
        OnCancel();
        *result = 0;
        return true;
      default:
        break;
    }
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only WM_INITDIALOG is answered here; from then on the object's subclass sees every message first
  // and hands the rest to the system's dialog procedure, which calls this one and gets FALSE.
  if (message != WM_INITDIALOG) return FALSE;
  auto* self = reinterpret_cast<CDialog*>(lParam);
  if (!self->SubclassWindow(window)) return FALSE;
  // Returning TRUE lets the system set the focus to the first control; an override that sets it
  // itself returns FALSE.
  return self->OnInitDialog();
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Data exchange runs on every UpdateData, but a control is bound only the first time.
  if (control.GetSafeHwnd()) return;
  control.SubclassDlgItem(static_cast<UINT>(id), dx->dialog);
}

void DDX_Text(CDataExchange* dx, int id, std::wstring& value) {
  HWND item = dx->dialog->GetDlgItem(id);
  if (!item) return;
  if (dx->saveAndValidate) {
    int length = ::GetWindowTextLengthW(item);
    // One extra character holds the terminator, so an empty field still has a valid buffer.
    std::vector<wchar_t> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    ::GetWindowTextW(item, buffer.data(), static_cast<int>(buffer.size()));
    value = buffer.data();
  } else {
    ::SetWindowTextW(item, value.c_str());
  }
}

// The value is a button state rather than a bool: a three-state box can also give 2,
// BST_INDETERMINATE.
void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND item = dx->dialog->GetDlgItem(id);
  if (!item) return;
  if (dx->saveAndValidate) {
    value = static_cast<int>(::SendMessageW(item, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessageW(item, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

namespace {

HWND VisibleOwner(HWND window) {
  HWND owner = ::GetWindow(window, GW_OWNER);
  if (!owner) owner = ::GetParent(window);
  if (!owner || !::IsWindowVisible(owner) || ::IsIconic(owner)) return nullptr;
  return owner;
}

LONG Clamp(LONG place, LONG size, LONG low, LONG high) {
  if (place + size > high) place = high - size;
  return place < low ? low : place;
}

}  // namespace

void CenterOnOwner(HWND window) {
  RECT rect{};
  if (!window || !::GetWindowRect(window, &rect)) return;
  HWND owner = VisibleOwner(window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  HMONITOR handle = owner ? ::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                          : ::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
  if (!::GetMonitorInfoW(handle, &monitor)) return;
  const RECT& work = monitor.rcWork;
  RECT around = work;
  if (owner) ::GetWindowRect(owner, &around);
  const LONG width = rect.right - rect.left;
  const LONG height = rect.bottom - rect.top;
  const LONG left = Clamp(around.left + (around.right - around.left - width) / 2, width, work.left, work.right);
  const LONG top = Clamp(around.top + (around.bottom - around.top - height) / 2, height, work.top, work.bottom);
  ::SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT WindowDpi(HWND window) {
  // GetDpiForWindow exists from Windows 10 1607 on; older systems have one DPI for everything.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow && window) {
    if (const UINT dpi = getDpiForWindow(window)) return dpi;
  }
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace framework
