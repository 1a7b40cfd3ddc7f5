// The application object: its start-up runs the main dialog modally, and the process ends with it.
#pragma once

#include "framework/win_app.h"

class CTVRPerimoApp : public framework::CWinApp {
 public:
  BOOL InitInstance() override;
  // 0, or 1 when the main window could not be created (no display, no dialog template).
  int ExitInstance() override { return exitCode_; }

  // The message a second start sends the main window to bring it to the front (0: none).
  UINT bringToFrontMessage = 0;

 private:
  int exitCode_ = 0;
};
