#include "app/main_window_frame.h"

#include "res/resource.h"

namespace {

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
  auto* children = reinterpret_cast<std::vector<HWND>*>(param);
  children->push_back(child);
  return TRUE;
}

}  // namespace

void MainWindowFrame::Attach(HWND window) {
  window_ = window;
  RECT client{};
  ::GetClientRect(window, &client);
  baseClient_ = SIZE{client.right, client.bottom};
  // The sizing frame is wider than the modal one: the outer size grows so that the client area keeps
  // the arrangement it was laid out for.
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE) | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  ::SetWindowLongPtrW(window, GWL_STYLE, style);
  const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
  RECT outer = client;
  ::AdjustWindowRectEx(&outer, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(exStyle));
  minimum_ = SIZE{outer.right - outer.left, outer.bottom - outer.top};

  std::vector<HWND> windows;
  ::EnumChildWindows(window, &CollectChild, reinterpret_cast<LPARAM>(&windows));
  children_.clear();
  for (HWND child : windows) {
    if (::GetParent(child) != window) continue;  // the list's own children move with it
    RECT place{};
    ::GetWindowRect(child, &place);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    children_.push_back({child, place, ::GetDlgCtrlID(child)});
  }

  // Centred on the work area of the monitor the window is on.
  MONITORINFO monitor{sizeof monitor};
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcWork;
  const int left = area.left + ((area.right - area.left) - minimum_.cx) / 2;
  const int top = area.top + ((area.bottom - area.top) - minimum_.cy) / 2;
  ::SetWindowPos(window, nullptr, left > area.left ? left : area.left, top > area.top ? top : area.top, minimum_.cx,
                 minimum_.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void MainWindowFrame::OnGetMinMaxInfo(MINMAXINFO* limits) const noexcept {
  if (!window_ || !limits) return;
  limits->ptMinTrackSize.x = minimum_.cx;
  limits->ptMinTrackSize.y = minimum_.cy;
}

void MainWindowFrame::OnSize(int clientWidth, int clientHeight) {
  if (!window_ || children_.empty() || clientWidth <= 0 || clientHeight <= 0) return;  // minimised
  const int grownWidth = clientWidth > baseClient_.cx ? clientWidth - baseClient_.cx : 0;
  const int grownHeight = clientHeight > baseClient_.cy ? clientHeight - baseClient_.cy : 0;
  panelShift_ = grownHeight;
  HDWP moves = ::BeginDeferWindowPos(static_cast<int>(children_.size()));
  for (const Child& child : children_) {
    RECT place = child.place;
    switch (child.id) {
      case IDC_DRIVE_LIST:
        place.right += grownWidth;
        place.bottom += grownHeight;
        break;
      case IDC_WELCOME_TEXT:
        place.right += grownWidth;
        break;
      case IDC_SETTINGS_BUTTON:
      case IDC_ABOUT_BUTTON:
      case IDC_UPDATE_BUTTON:
        ::OffsetRect(&place, grownWidth, 0);
        break;
      case IDC_INFO_TEXT:
      case IDC_WARNING_TEXT:
        ::OffsetRect(&place, grownWidth / 2, grownHeight);
        break;
      default:
        continue;
    }
    if (moves)
      moves = ::DeferWindowPos(moves, child.window, nullptr, place.left, place.top, place.right - place.left,
                               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (moves) ::EndDeferWindowPos(moves);
  ::InvalidateRect(window_, nullptr, TRUE);
}
