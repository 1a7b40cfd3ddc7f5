// The main window's frame: it can be minimised, maximised and resized, never below the size it opens
// with, and it opens centred on its monitor. As it grows the drive list follows the width and the
// height, the welcome text the width, the header buttons stay in the top right corner and the grey panel
// with its two texts stays centred below the list.
#pragma once

#include <windows.h>

#include <vector>

class MainWindowFrame {
 public:
  // Once the window is laid out as it opens: its size then is the smallest, its children's places the
  // places at that size.
  void Attach(HWND window);
  // WM_GETMINMAXINFO.
  void OnGetMinMaxInfo(MINMAXINFO* limits) const noexcept;
  // WM_SIZE with the new client size.
  void OnSize(int clientWidth, int clientHeight);
  // How far the panel below the list has moved down from its place at the smallest size.
  int PanelShift() const noexcept { return panelShift_; }

 private:
  struct Child {
    HWND window;
    RECT place;  // in the client area at the smallest size
    int id;
  };

  HWND window_ = nullptr;
  SIZE minimum_{};  // outer size
  SIZE baseClient_{};
  int panelShift_ = 0;
  std::vector<Child> children_;
};
