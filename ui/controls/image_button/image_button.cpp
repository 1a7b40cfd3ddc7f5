#include "ui/controls/image_button/image_button.h"

#include <windowsx.h>

#include "ui/controls/scaled_bitmap.h"

bool CTVRImageButton::SetBitmaps(framework::unique_hbitmap normal, framework::unique_hbitmap hover,
                                 framework::unique_hbitmap pressed) {
  if (!normal || !hover || !pressed) return false;
  SendMessage(BM_SETSTYLE, BS_OWNERDRAW, TRUE);
  bitmaps_[Normal] = std::move(normal);
  bitmaps_[Hover] = std::move(hover);
  bitmaps_[Pressed] = std::move(pressed);
  SizeToNormalBitmap(false);
  return true;
}

bool CTVRImageButton::SetBitmapIds(UINT normal, UINT hover, UINT pressed, UINT dpi) {
  auto load = [dpi](UINT id) {
    return ui::ScaledForDpi(
        framework::unique_hbitmap(static_cast<HBITMAP>(
            ::LoadImageW(framework::ResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR))),
        dpi);
  };
  framework::unique_hbitmap normalBitmap = load(normal);
  framework::unique_hbitmap hoverBitmap = load(hover);
  framework::unique_hbitmap pressedBitmap = load(pressed);
  if (!normalBitmap || !hoverBitmap || !pressedBitmap) return false;
  bitmaps_[Normal] = std::move(normalBitmap);
  bitmaps_[Hover] = std::move(hoverBitmap);
  bitmaps_[Pressed] = std::move(pressedBitmap);
  SizeToNormalBitmap(true);
  Enter(Normal, true);
  return true;
}

void CTVRImageButton::SetNotify(UINT normalMessage, UINT hoverMessage, UINT pressedMessage, HWND window) noexcept {
  messages_[Normal] = normalMessage;
  messages_[Hover] = hoverMessage;
  messages_[Pressed] = pressedMessage;
  notified_ = window;
}

HBITMAP CTVRImageButton::CurrentBitmap() const noexcept {
  // The program never gives a disabled bitmap: a disabled button shows the tile it was given for Normal.
  const HBITMAP own = bitmaps_[state_].get();
  return own ? own : bitmaps_[Normal].get();
}

void CTVRImageButton::SizeToNormalBitmap(bool toTop) const {
  BITMAP info{};
  if (!HasWindow() || !::GetObjectW(bitmaps_[Normal].get(), sizeof info, &info)) return;
  const UINT flags = SWP_NOMOVE | SWP_NOACTIVATE | (toTop ? 0u : SWP_NOZORDER);
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, info.bmWidth, info.bmHeight, flags);
}

void CTVRImageButton::Enter(State state, bool notify) {
  previous_ = state_;
  state_ = state;
  if (notify) Notify(state);
}

void CTVRImageButton::Notify(State state) const {
  if (!notified_ || state == Disabled) return;
  // Sent also when the state stays as it was: every move over a hovered button says Hover again.
  ::SendMessageW(notified_, messages_[state], 0, 0);
}

bool CTVRImageButton::Inside(POINT point) const noexcept {
  const RECT client = GetClientRect();
  // Both edges count as inside.
  return point.x >= 0 && point.x <= client.right && point.y >= 0 && point.y <= client.bottom;
}

void CTVRImageButton::Repaint(bool erase) const noexcept {
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, erase);
}

void CTVRImageButton::OnMouseMove(POINT point) {
  const bool inside = Inside(point);
  if (state_ == Pressed) {
    if (!inside) {
      Enter(Hover, true);
      Repaint(false);
    }
  } else if (state_ == Hover && previous_ == Pressed) {
    // Dragged out with the button held: the state swings back to Pressed at the next move.
    Enter(Pressed, true);
  } else if (inside) {
    Enter(Hover, true);
    Repaint(false);
  } else {
    Enter(Normal, true);
  }
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
  ::TrackMouseEvent(&track);
}

void CTVRImageButton::OnMouseLeave() {
  // Windows (and Wine) report the pointer leaving also while the held button has the capture; the
  // drag is not over then, and dragging back in and releasing must still click.
  if (::GetCapture() == m_hWnd) return;
  Enter(Normal, true);
  Repaint(true);
}

void CTVRImageButton::OnLeftButtonDown() {
  Enter(Pressed, true);
  ::SetCapture(m_hWnd);
}

void CTVRImageButton::OnLeftButtonUp(POINT point) {
  Enter(Normal, true);
  // Released before the button's own handling sees the release: it then sends no click of its own,
  // and the click below is the only one.
  ::ReleaseCapture();
  Repaint(true);
  if (previous_ == Pressed && Inside(point)) {
    ::SendMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
  }
}

void CTVRImageButton::OnEnable(bool enabled) {
  if (enabled) {
    Enter(Normal, true);
  } else {
    Enter(Disabled, false);
  }
}

bool CTVRImageButton::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // Each event then goes on to the button's own handling.
  switch (message) {
    case WM_MOUSEMOVE:
      OnMouseMove(point);
      break;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      break;
    case WM_LBUTTONDOWN:
      OnLeftButtonDown();
      break;
    case WM_LBUTTONUP:
      OnLeftButtonUp(point);
      break;
    case WM_ENABLE:
      OnEnable(wParam != FALSE);
      break;
    case WM_UPDATEUISTATE:
      // The system keeps the state too; the focus rectangle follows it at once.
      OnUpdateUiState(LOWORD(wParam), HIWORD(wParam));
      *result = DefWindowProc(message, wParam, lParam);
      Repaint(false);
      return true;

    default:
      break;
  }
  return framework::CButton::OnWndMsg(message, wParam, lParam, result);
}

bool CTVRImageButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return false;
  DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
  *result = TRUE;
  return true;
}

void CTVRImageButton::DrawItem(const DRAWITEMSTRUCT& item) {
  const HBITMAP bitmap = CurrentBitmap();
  if (!bitmap) {
    ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  framework::unique_hdc memory(::CreateCompatibleDC(item.hDC));
  if (!memory) return;
  {
    const framework::select_object selected(memory.get(), bitmap);
    ::BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right - item.rcItem.left,
             item.rcItem.bottom - item.rcItem.top, memory.get(), 0, 0, SRCCOPY);
  }
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT) && !FocusCueHidden()) {
    RECT focus = item.rcItem;
    ::InflateRect(&focus, -3, -3);
    ::DrawFocusRect(item.hDC, &focus);
  }
}

void CTVRImageButton::OnUpdateUiState(WORD action, WORD flags) noexcept {
  if (!(flags & UISF_HIDEFOCUS)) return;
  if (action == UIS_SET) hideFocus_ = HideFocus::kHidden;
  if (action == UIS_CLEAR) hideFocus_ = HideFocus::kShown;
  if (action == UIS_INITIALIZE) hideFocus_ = HideFocus::kAskWindow;
}

bool CTVRImageButton::FocusCueHidden() const noexcept {
  // What the window last said; before that, what the system keeps for it.
  if (hideFocus_ != HideFocus::kAskWindow) return hideFocus_ == HideFocus::kHidden;
  return m_hWnd && (SendMessage(WM_QUERYUISTATE) & UISF_HIDEFOCUS) != 0;
}
