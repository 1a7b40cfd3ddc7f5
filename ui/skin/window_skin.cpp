/*
 * Answers a window's erase and control-colour messages. An erase fills the client area and then
 * lets the window paint over it; a colour message is first turned into a look, which decides the
 * DC's colours and the brush returned. The solid brushes stay the skin's own, so the skin has to
 * outlive their use by the window.
 */
#include "ui/skin/window_skin.h"

namespace ui {

WindowSkin::WindowSkin(LookOf lookOf, PaintOver paintOver)
    : lookOf_(std::move(lookOf)),
      paintOver_(std::move(paintOver)),
      white_(::CreateSolidBrush(kBackground)),
      panel_(::CreateSolidBrush(kPanel)) {}

bool WindowSkin::OnWndMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_ERASEBKGND:
      OnEraseBackground(window, reinterpret_cast<HDC>(wParam));
      *result = TRUE;
      return true;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      *result = reinterpret_cast<LRESULT>(
          OnControlColour(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
      return true;
    default:
      return false;
  }
}

// The old panel brush is destroyed here, and nothing is redrawn: a control shows the new colour
// once it asks again.
void WindowSkin::SetPanelColour(COLORREF colour) {
  panelColour_ = colour;
  panel_.reset(::CreateSolidBrush(colour));
}

WindowSkin::Look WindowSkin::DefaultLook(UINT message) {
  if (message == WM_CTLCOLOREDIT) return Look::TextBox;
  if (message == WM_CTLCOLORSTATIC) return Look::TextOnWhite;
  return Look::White;
}

void WindowSkin::OnEraseBackground(HWND window, HDC dc) const {
  RECT client{};
  ::GetClientRect(window, &client);
  ::FillRect(dc, &client, White());
  // Calling an empty std::function would throw.
  if (paintOver_) paintOver_(dc, client);
}

HBRUSH WindowSkin::OnControlColour(UINT message, HDC dc, HWND control) const {
  // A window's own function replaces the default completely and has to call DefaultLook itself for
  // controls it does not name.
  const Look look = lookOf_ ? lookOf_(message, control) : DefaultLook(message);
  const auto hollow = static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
  switch (look) {
    case Look::TextBox:
      ::SetTextColor(dc, kText);
      ::SetBkColor(dc, kBackground);
      ::SetBkMode(dc, OPAQUE);
      return White();
    // OPAQUE fills only the cells behind the characters with white; the hollow brush leaves the
    // rest of the control as it was.
    case Look::TextOnWhite:
      ::SetTextColor(dc, kText);
      ::SetBkColor(dc, kBackground);
      ::SetBkMode(dc, OPAQUE);
      return hollow;
    case Look::Transparent:
      ::SetBkMode(dc, TRANSPARENT);
      return hollow;
    case Look::Panel:
      ::SetTextColor(dc, kText);
      ::SetBkColor(dc, panelColour_);
      ::SetBkMode(dc, OPAQUE);
      // The stock grey stands in when the panel's brush could not be created.
      return panel_ ? panel_.get() : static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH));
    case Look::White:
    default:
      return White();
  }
}

HBRUSH WindowSkin::White() const { return white_ ? white_.get() : static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)); }

}  // namespace ui
