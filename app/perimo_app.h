// The application object: its start-up runs the main dialog modally, and the process ends with it.
#pragma once

#include "framework/win_app.h"

class CTVRPerimoApp : public framework::CWinApp {
 public:
  BOOL InitInstance() override;

  // The message a second start sends the main window to bring it to the front (0: none).
  UINT bringToFrontMessage = 0;
};
