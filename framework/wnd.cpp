/*
 * Ties a C++ object to a window by subclassing the window and storing the object's address in one
 * of its properties. Messages enter through SubclassProc and go to the object's WindowProc, which
 * offers them to OnWndMsg and passes the rest down the subclass chain. Notifications about a child
 * reach the child's own object before the parent's handlers. m_hWnd is set only once the whole
 * binding stands and is cleared on release or at WM_NCDESTROY; ownsWindow_ decides whether the
 * destructor destroys the window or merely lets go of it.
 */
#include "framework/wnd.h"

#include <commctrl.h>

#include <utility>

namespace framework {
namespace {

// Our subclass is told apart from any other on the same window by this id.
constexpr UINT_PTR kSubclassId = 0x46574E44;  // "FWND"
// The bound object is also kept as a window property, so it can be found from the window alone.
constexpr wchar_t kObjectProperty[] = L"framework.CWnd";

HINSTANCE resourceInstance = nullptr;

}  // namespace

// The fallback is looked up on each call, so passing null to SetResourceInstance brings back the
// program's own module.
HINSTANCE ResourceInstance() noexcept { return resourceInstance ? resourceInstance : ::GetModuleHandleW(nullptr); }

void SetResourceInstance(HINSTANCE instance) noexcept { resourceInstance = instance; }

CWnd::~CWnd() {
  // The derived parts are already gone here, so messages sent while the window is destroyed reach
  // only CWnd's own virtuals. A derived class that must see them calls DestroyWindow in its own
  // destructor.
  if (!m_hWnd) return;
  if (ownsWindow_) {
    DestroyWindow();
  } else {
    UnsubclassWindow();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND window) noexcept {
  return window ? static_cast<CWnd*>(::GetPropW(window, kObjectProperty)) : nullptr;
}

bool CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const std::wstring& text, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id) {
  if (m_hWnd) return false;
  HWND parentWindow = parent ? parent->GetSafeHwnd() : nullptr;
  // A child's menu parameter carries its control id.
  HMENU menuOrId = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr;
  // The binding is made after this call returns, so messages sent during creation, such as
  // WM_CREATE, do not reach WindowProc. Edges become sizes: left 10 and right 110 give a width of
  // 100.
  HWND window = ::CreateWindowExW(exStyle, className, text.c_str(), style, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, parentWindow, menuOrId, ::GetModuleHandleW(nullptr), nullptr);
  if (!window) return false;
  if (!SubclassWindow(window)) {
    ::DestroyWindow(window);
    return false;
  }
  // Must follow SubclassWindow, which marks the window as not owned.
  ownsWindow_ = true;
  return true;
}

bool CWnd::SubclassWindow(HWND window) {
  if (m_hWnd || !window || FromHandlePermanent(window)) return false;
  // The property goes first and is taken back if subclassing fails, so a failed call leaves m_hWnd
  // null and the window unbound.
  if (!::SetPropW(window, kObjectProperty, this)) return false;
  if (!::SetWindowSubclass(window, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
    ::RemovePropW(window, kObjectProperty);
    return false;
  }
  m_hWnd = window;
  ownsWindow_ = false;
  return true;
}

bool CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent || !parent->GetSafeHwnd()) return false;
  return SubclassWindow(::GetDlgItem(parent->GetSafeHwnd(), static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() noexcept {
  HWND window = std::exchange(m_hWnd, nullptr);
  if (window) {
    ::RemoveWindowSubclass(window, SubclassProc, kSubclassId);
    ::RemovePropW(window, kObjectProperty);
  }
  ownsWindow_ = false;
  return window;
}

bool CWnd::DestroyWindow() noexcept {
  if (!m_hWnd) return false;
  // WM_NCDESTROY ends the binding; should the window belong to another thread, the call fails and the
  // binding is dropped so that the object never points at a window it cannot manage.
  HWND window = m_hWnd;
  // WM_NCDESTROY arrives inside this call and clears m_hWnd, so an unchanged handle afterwards
  // means the binding is still there. The member is read again after the call, so on this path the
  // object has to outlive its own PostNcDestroy.
  bool destroyed = ::DestroyWindow(window) != FALSE;
  if (m_hWnd == window) UnsubclassWindow();
  return destroyed;
}

LRESULT CALLBACK CWnd::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR selfValue) {
  CWnd* self = reinterpret_cast<CWnd*>(selfValue);
  if (message == WM_NCDESTROY) {
    // The object gets its last message while m_hWnd is still set, because DefWindowProc only
    // returns 0 without it. PostNcDestroy comes last, and the object is not touched after it.
    LRESULT result = self->WindowProc(message, wParam, lParam);
    ::RemoveWindowSubclass(window, SubclassProc, kSubclassId);
    ::RemovePropW(window, kObjectProperty);
    self->m_hWnd = nullptr;
    self->ownsWindow_ = false;
    self->PostNcDestroy();
    return result;
  }
  return self->WindowProc(message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

bool CWnd::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  HWND child = nullptr;
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_HSCROLL:
    case WM_VSCROLL:
      // lParam is the control's handle here. It is 0 for menu and accelerator commands and for the
      // window's own scroll bars, so those are not reflected.
      child = reinterpret_cast<HWND>(lParam);
      break;
    case WM_NOTIFY:
      child = reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
      break;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType != ODT_MENU) child = item->hwndItem;
      break;
    }
    case WM_MEASUREITEM: {
      const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
      // This structure carries no window handle, so the control is found by its id.
      if (item->CtlType != ODT_MENU) child = GetDlgItem(static_cast<int>(item->CtlID));
      break;
    }
    default:
      return false;
  }
  if (!child || child == m_hWnd) return false;
  CWnd* object = FromHandlePermanent(child);
  return object && object->OnChildNotify(message, wParam, lParam, result);
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // When the child's object handles the message, the parent's OnCommand or OnNotify is not called.
  if (ReflectToChild(message, wParam, lParam, result)) return true;
  switch (message) {
    case WM_COMMAND:
      if (OnCommand(wParam, lParam)) {
        *result = 0;
        return true;
      }
      return false;
    case WM_NOTIFY:
      return OnNotify(wParam, lParam, result);
    default:
      return false;
  }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  // A handler may have released the window before falling through to here; there is then no chain
  // to call.
  return m_hWnd ? ::DefSubclassProc(m_hWnd, message, wParam, lParam) : 0;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const noexcept {
  return m_hWnd ? ::SendMessageW(m_hWnd, message, wParam, lParam) : 0;
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const noexcept {
  return m_hWnd && ::PostMessageW(m_hWnd, message, wParam, lParam);
}

bool CWnd::ShowWindow(int command) const noexcept { return m_hWnd && ::ShowWindow(m_hWnd, command); }

bool CWnd::IsWindowVisible() const noexcept { return m_hWnd && ::IsWindowVisible(m_hWnd); }

bool CWnd::EnableWindow(bool enable) const noexcept { return m_hWnd && ::EnableWindow(m_hWnd, enable); }

bool CWnd::IsWindowEnabled() const noexcept { return m_hWnd && ::IsWindowEnabled(m_hWnd); }

bool CWnd::SetWindowText(const std::wstring& text) const noexcept {
  return m_hWnd && ::SetWindowTextW(m_hWnd, text.c_str());
}

std::wstring CWnd::GetWindowText() const {
  if (!m_hWnd) return {};
  int length = ::GetWindowTextLengthW(m_hWnd);
  if (length <= 0) return {};
  // The extra place takes the terminator: a title of 5 characters needs a buffer of 6. The title
  // may change between the two calls, so the string is cut to what was really copied.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int copied = ::GetWindowTextW(m_hWnd, text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

bool CWnd::MoveWindow(int x, int y, int width, int height, bool repaint) const noexcept {
  return m_hWnd && ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

RECT CWnd::GetWindowRect() const noexcept {
  RECT rect{};
  if (m_hWnd) ::GetWindowRect(m_hWnd, &rect);
  return rect;
}

RECT CWnd::GetClientRect() const noexcept {
  RECT rect{};
  if (m_hWnd) ::GetClientRect(m_hWnd, &rect);
  return rect;
}

HWND CWnd::GetDlgItem(int id) const noexcept { return m_hWnd ? ::GetDlgItem(m_hWnd, id) : nullptr; }

int CWnd::GetDlgCtrlID() const noexcept { return m_hWnd ? ::GetDlgCtrlID(m_hWnd) : 0; }

HWND CWnd::GetParent() const noexcept { return m_hWnd ? ::GetParent(m_hWnd) : nullptr; }

void CWnd::SetFont(HFONT font, bool redraw) const noexcept {
  // The window does not take ownership of the font; the caller keeps it alive while the window
  // uses it.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

void CWnd::Invalidate(bool erase) const noexcept {
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, erase);
}

}  // namespace framework
