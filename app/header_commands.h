// What the main window's header buttons Settings (1002) and About (1004) open: the settings dialog and
// the information dialog. They are built with their own code; the header bar reaches them through this.
// (Update, 1005, runs the window's update service.)
#pragma once

#include <windows.h>

class HeaderCommands {
 public:
  virtual ~HeaderCommands() = default;
  // CTVRSettingsDlg with the main window as parent, run modally.
  virtual void RunSettingsDialog(HWND owner) = 0;
  // CTVRInfoDlg with the main window as parent, run modally.
  virtual void RunInformationDialog(HWND owner) = 0;
};
