// CWinApp: the one application object of the process. The program defines a single global object of a
// class derived from it; the entry point calls RunApplication, which runs InitInstance and, when that
// returns true, the application's message loop until WM_QUIT.
#pragma once

#include <windows.h>

#include "framework/wnd.h"

namespace framework {

class CWinApp {
 public:
  CWinApp() noexcept;
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // The framework's own start-up: nothing to do; derived classes call it and add theirs.
  virtual BOOL InitInstance() { return TRUE; }
  // Pumps messages until WM_QUIT, then runs ExitInstance.
  virtual int Run();
  virtual int ExitInstance() { return exitCode_; }

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;

 private:
  int exitCode_ = 0;
};

// The application object, or none before it is constructed.
CWinApp* CurrentApp() noexcept;

// The body of the program's entry point.
int RunApplication(HINSTANCE instance);

}  // namespace framework
