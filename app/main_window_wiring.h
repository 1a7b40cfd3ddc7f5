// Wires a main window to the program's own outside world: its header's Settings and About open the
// real settings and information dialogs, and its update service is the process's updater (none when
// the updater cannot be made). Perimo.exe and the demo host both wire their window with this, before
// DoModal; the wiring must outlive the window's modal run. (The report component is the window's own:
// its services create it when it opens.)
#pragma once

#include <memory>

#include "app/header_commands_impl.h"
#include "app/perimo_dlg.h"

class MainWindowWiring {
 public:
  explicit MainWindowWiring(CTVRPerimoDlg& window);
  MainWindowWiring(const MainWindowWiring&) = delete;
  MainWindowWiring& operator=(const MainWindowWiring&) = delete;

 private:
  std::unique_ptr<UpdaterService> updates_;
  ProgramHeaderCommands commands_;
};
