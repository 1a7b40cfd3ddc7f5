// What the main window's header buttons open: the settings dialog (1002), the information dialog (1004)
// and the updater (1005). They are built with their own code; the window reaches them through this.
#pragma once

#include <windows.h>

class HeaderCommands {
 public:
  virtual ~HeaderCommands() = default;
  // CTVRSettingsDlg with the main window as parent, run modally.
  virtual void RunSettingsDialog(HWND owner) = 0;
  // CTVRInfoDlg with the main window as parent, run modally.
  virtual void RunInformationDialog(HWND owner) = 0;
  // The updater's RunUpdate with mode 0. True when it started the installer: the program must close
  // so that the installation can go on.
  virtual bool RunUpdate() = 0;
};
