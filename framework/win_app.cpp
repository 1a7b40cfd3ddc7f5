#include "framework/win_app.h"

namespace framework {
namespace {

CWinApp* theApplication = nullptr;

}  // namespace

CWinApp::CWinApp() noexcept { theApplication = this; }

CWinApp::~CWinApp() {
  if (theApplication == this) theApplication = nullptr;
}

int CWinApp::Run() {
  MSG message;
  BOOL got;
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  exitCode_ = got == 0 ? static_cast<int>(message.wParam) : -1;
  return ExitInstance();
}

CWinApp* CurrentApp() noexcept { return theApplication; }

int RunApplication(HINSTANCE instance) {
  CWinApp* app = CurrentApp();
  if (!app) return 1;
  app->m_hInstance = instance;
  // InitInstance false means the program's work is done (a modal main dialog has ended): no loop.
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

}  // namespace framework
