#include "app/main_window_frame.h"

#include <algorithm>

#include "app/main_window_layout.h"
#include "framework/dialog.h"
#include "res/resource.h"
#include "ui/controls/scaled_bitmap.h"

namespace {

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
  auto* children = reinterpret_cast<std::vector<HWND>*>(param);
  children->push_back(child);
  return TRUE;
}

RECT Scaled(const RECT& rect, UINT from, UINT to) {
  auto scale = [&](LONG value) { return static_cast<LONG>(ui::RescaleForDpi(value, from, to)); };
  return RECT{scale(rect.left), scale(rect.top), scale(rect.right), scale(rect.bottom)};
}

// The outer rectangle of that client rectangle, with the frame's metrics at `dpi` where the system
// has them per DPI.
RECT OuterOf(HWND window, RECT client, UINT dpi) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (!adjustForDpi || !adjustForDpi(&client, style, FALSE, exStyle, dpi))
    ::AdjustWindowRectEx(&client, style, FALSE, exStyle);
  return client;
}

RECT WorkAreaOf(const RECT& place) {
  MONITORINFO monitor{sizeof monitor};
  ::GetMonitorInfoW(::MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

}  // namespace

void MainWindowFrame::Attach(HWND window, SIZE panelPicture, UINT dpi) {
  window_ = window;
  dpi_ = dpi;
  panelPicture_ = panelPicture;
  RECT client{};
  ::GetClientRect(window, &client);
  baseClient_ = SIZE{client.right, client.bottom};
  client_ = baseClient_;
  // The sizing frame is wider than the modal one: the outer size grows so that the client area keeps
  // the arrangement it was laid out for.
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE) | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  ::SetWindowLongPtrW(window, GWL_STYLE, style);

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

  RECT frame{};
  ::GetWindowRect(window, &frame);
  SetMinimum(frame);
  ::SetWindowPos(window, nullptr, 0, 0, minimum_.cx, minimum_.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // Without an owner: centred on the work area of the monitor the window is on.
  framework::CenterOnOwner(window);
  // A window as large as it was laid out gets no WM_SIZE: its children are in place already, unless the
  // work area made it smaller.
  ::GetClientRect(window, &client);
  OnSize(client.right, client.bottom);
}

void MainWindowFrame::SetMinimum(const RECT& place) {
  const RECT outer = OuterOf(window_, RECT{0, 0, baseClient_.cx, baseClient_.cy}, dpi_);
  const RECT area = WorkAreaOf(place);
  minimum_ = SIZE{std::min<LONG>(outer.right - outer.left, area.right - area.left),
                  std::min<LONG>(outer.bottom - outer.top, area.bottom - area.top)};
}

void MainWindowFrame::Rescale(UINT dpi, SIZE panelPicture, const RECT& place) {
  if (dpi == 0 || dpi == dpi_) return;
  const UINT from = dpi_;
  dpi_ = dpi;
  panelPicture_ = panelPicture;
  if (!window_) return;
  const RECT base = Scaled(RECT{0, 0, baseClient_.cx, baseClient_.cy}, from, dpi);
  baseClient_ = SIZE{base.right, base.bottom};
  for (Child& child : children_) child.place = Scaled(child.place, from, dpi);
  SetMinimum(place);
}

void MainWindowFrame::OnGetMinMaxInfo(MINMAXINFO* limits) const noexcept {
  if (!window_ || !limits) return;
  limits->ptMinTrackSize.x = minimum_.cx;
  limits->ptMinTrackSize.y = minimum_.cy;
}

RECT MainWindowFrame::BasePanel() const {
  return layout::PanelRect(baseClient_.cx, panelPicture_, layout::PanelTop(dpi_));
}

RECT MainWindowFrame::PanelRect(int clientWidth) const {
  // The panel moves down as the window grows and up as it is lower than its template.
  const int shift = window_ ? client_.cy - baseClient_.cy : 0;
  return layout::PanelRect(clientWidth, panelPicture_, layout::PanelTop(dpi_) + shift);
}

void MainWindowFrame::OnSize(int clientWidth, int clientHeight) {
  if (!window_ || children_.empty() || clientWidth <= 0 || clientHeight <= 0) return;  // minimised
  client_ = SIZE{clientWidth, clientHeight};
  const int dx = clientWidth - baseClient_.cx;
  const int dy = clientHeight - baseClient_.cy;
  const RECT basePanel = BasePanel();
  const RECT panel = PanelRect(clientWidth);
  auto sizeOf = [](HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  };
  auto widthOf = [&](int id) { return static_cast<int>(sizeOf(::GetDlgItem(window_, id)).cx); };
  const layout::HeaderButtonPlaces header = layout::PlaceHeaderButtons(
      clientWidth, widthOf(IDC_SETTINGS_BUTTON), widthOf(IDC_ABOUT_BUTTON), widthOf(IDC_UPDATE_BUTTON));
  // At the top, as large as their pictures are now (the pictures follow the DPI).
  auto headerButton = [&](HWND button, int left) {
    const SIZE size = sizeOf(button);
    return RECT{left, 0, left + size.cx, size.cy};
  };
  HDWP moves = ::BeginDeferWindowPos(static_cast<int>(children_.size()));
  for (const Child& each : children_) {
    RECT place = each.place;
    switch (each.id) {
      case IDC_DRIVE_LIST:
        place.right += dx;
        place.bottom += dy;
        break;
      case IDC_WELCOME_TEXT:
        place.right += dx;
        break;
      case IDC_HEADER_PICTURE:
        // The picture is cut at the client's right edge, never stretched.
        place.right = std::min<LONG>(place.right, clientWidth);
        break;
      case IDC_SETTINGS_BUTTON:
        place = headerButton(each.window, header.settingsX);
        break;
      case IDC_ABOUT_BUTTON:
        place = headerButton(each.window, header.aboutX);
        break;
      case IDC_UPDATE_BUTTON:
        place = headerButton(each.window, header.updateX);
        break;
      case IDC_INFO_TEXT:
      case IDC_WARNING_TEXT:
        place = layout::FollowPanel(place, basePanel, panel, dpi_);
        break;
      default:
        continue;
    }
    if (moves)
      moves = ::DeferWindowPos(moves, each.window, nullptr, place.left, place.top, place.right - place.left,
                               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (moves) ::EndDeferWindowPos(moves);
  ::InvalidateRect(window_, nullptr, TRUE);
}
