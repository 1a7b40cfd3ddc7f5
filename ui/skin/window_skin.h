// The program's skin for one window: a white background and black texts. Every window of the program
// (the main window and its dialogs) hands WM_ERASEBKGND and WM_CTLCOLOR* to its skin, so the colours
// are written once. A window says per control how it looks (the default: edit boxes white and opaque,
// static texts drawn over what lies behind them, everything else on white); a window with a picture
// over its background paints it after the skin has filled the client area.
#pragma once

#include <windows.h>

#include <functional>

#include "framework/unique_resource.h"

namespace ui {

class WindowSkin {
 public:
  enum class Look {
    TextBox,      // black text on opaque white (edit boxes, check boxes on white)
    TextOnWhite,  // black text over whatever lies behind it: no background of its own
    Transparent,  // the control's own colours, over a picture: no background of its own
    Panel,        // black text on the panel's colour (grey unless set)
    White,        // a white background, the control's own text colours
  };
  // How the control that sent `message` (a WM_CTLCOLOR* message) looks.
  using LookOf = std::function<Look(UINT message, HWND control)>;
  // Paints over the white background (the window's pictures), into the erased DC.
  using PaintOver = std::function<void(HDC dc, const RECT& client)>;

  static constexpr COLORREF kText = RGB(0, 0, 0);
  static constexpr COLORREF kBackground = RGB(255, 255, 255);
  static constexpr COLORREF kPanel = RGB(233, 233, 233);

  explicit WindowSkin(LookOf lookOf = {}, PaintOver paintOver = {});
  WindowSkin(const WindowSkin&) = delete;
  WindowSkin& operator=(const WindowSkin&) = delete;

  // Answers WM_ERASEBKGND and every WM_CTLCOLOR* message of `window`; false for any other message.
  bool OnWndMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // The panel's colour (grey unless a window's picture gives its own).
  void SetPanelColour(COLORREF colour);
  COLORREF PanelColour() const noexcept { return panelColour_; }

  // The default look: edit boxes TextBox, static texts TextOnWhite, the rest White.
  static Look DefaultLook(UINT message);

 private:
  void OnEraseBackground(HWND window, HDC dc) const;
  HBRUSH OnControlColour(UINT message, HDC dc, HWND control) const;
  HBRUSH White() const;

  LookOf lookOf_;
  PaintOver paintOver_;
  framework::unique_hbrush white_;
  COLORREF panelColour_ = kPanel;
  framework::unique_hbrush panel_;
};

}  // namespace ui
