// What the main window's header buttons open: the settings dialog (1002), the information dialog (1004)
// and the updater (1005). The window reaches them through this; `program_header_commands.h` is the
// program's own, tests put in their own.
#pragma once

#include "framework/wnd.h"

class HeaderCommands {
 public:
  virtual ~HeaderCommands() = default;
  // The settings dialog over the main window, run modally.
  virtual void RunSettingsDialog(framework::CWnd& owner) = 0;
  // The information dialog over the main window, run modally.
  virtual void RunInformationDialog(framework::CWnd& owner) = 0;
  // The updater's installation run (mode 0).
  virtual void RunUpdate() = 0;
};
