// The application object: its start-up runs the main dialog modally, and the process ends with it.
#pragma once

#include "framework/win_app.h"

class CTVRPerimoApp : public framework::CWinApp {
 public:
  BOOL InitInstance() override;
};
