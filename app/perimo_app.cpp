#include "app/perimo_app.h"

#include <commctrl.h>
#include <shlobj.h>

#include "app/main_window_wiring.h"
#include "framework/trace.h"
#include "framework/unique_resource.h"

namespace {

// The program's trace lines also go to %LOCALAPPDATA%\Perimo\Perimo.log, the user's own data folder.
void UseTraceFileInTheDataFolder() {
  wchar_t* folder = nullptr;
  if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
    ::CoTaskMemFree(folder);
    return;
  }
  std::wstring path(folder);
  ::CoTaskMemFree(folder);
  path += L"\\Perimo";
  ::CreateDirectoryW(path.c_str(), nullptr);
  framework::SetTraceFile(path + L"\\Perimo.log");
}

}  // namespace

BOOL CTVRPerimoApp::InitInstance() {
  ::InitCommonControls();
  UseTraceFileInTheDataFolder();
  framework::CWinApp::InitInstance();
  {
    CTVRPerimoDlg dialog;
    dialog.SetBringToFrontMessage(bringToFrontMessage);
    // The header buttons open the real dialogs and the real updater.
    MainWindowWiring wiring(dialog);
    m_pMainWnd = &dialog;
    if (dialog.DoModal() == -1) {
      // Without a window nothing can be erased or told; the caller learns it from the exit code.
      framework::Trace(L"The main window could not be created (error %lu)", ::GetLastError());
      exitCode_ = 1;
    }
    m_pMainWnd = nullptr;
  }
  // The dialog has ended: no message loop of the application's own, the process ends.
  return FALSE;
}
