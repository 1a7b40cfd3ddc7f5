// The main window's frame: it can be minimised, maximised and resized, never below the size it opens
// with, and it opens centred on its monitor. It opens at the size its template has at the window's DPI,
// or, where that is larger than the monitor's work area, at the work area's size. As the window is
// larger or smaller than the template, the drive list follows the width and the height, the welcome
// text the width, the header buttons stay in the top right corner, the header picture is cut at the
// right edge, and the grey panel with its two texts stays centred below the list (a panel wider than
// the window is shown narrower, and its texts with it).
#pragma once

#include <windows.h>

#include <vector>

class MainWindowFrame {
 public:
  // Once the window is laid out at its template's size at `dpi`: its children's places are the places at
  // that size. `panelPicture` is the panel picture's size at that DPI.
  void Attach(HWND window, SIZE panelPicture, UINT dpi);
  // WM_GETMINMAXINFO.
  void OnGetMinMaxInfo(MINMAXINFO* limits) const noexcept;
  // WM_SIZE with the new client size.
  void OnSize(int clientWidth, int clientHeight);
  // The window's DPI is `dpi` now, on the monitor of `place` (screen coordinates): every place the frame
  // keeps scales with it, and the panel picture has the size `panelPicture`. The children move with the
  // next OnSize.
  void Rescale(UINT dpi, SIZE panelPicture, const RECT& place);
  // Where the grey panel lies in a client area of that width (before Attach: at the template's size).
  RECT PanelRect(int clientWidth) const;
  // Sets the panel's picture size and the DPI before Attach, for painting while the window is set up.
  void SetPanel(SIZE panelPicture, UINT dpi) noexcept {
    panelPicture_ = panelPicture;
    dpi_ = dpi;
  }

 private:
  struct Child {
    HWND window;
    RECT place;  // in the client area at the template's size
    int id;
  };
  // The smallest outer size: the template's at the DPI, no larger than the work area of the monitor
  // `place` is on.
  void SetMinimum(const RECT& place);
  RECT BasePanel() const;

  HWND window_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  SIZE minimum_{};  // outer size
  SIZE baseClient_{};
  SIZE client_{};  // as last laid out
  SIZE panelPicture_{};
  std::vector<Child> children_;
};
