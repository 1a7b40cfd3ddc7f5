#include "app/perimo_app.h"

#include <commctrl.h>

#include "app/perimo_dlg.h"

BOOL CTVRPerimoApp::InitInstance() {
  ::InitCommonControls();
  framework::CWinApp::InitInstance();
  {
    CTVRPerimoDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
  }
  // The dialog has ended: no message loop of the application's own, the process ends.
  return FALSE;
}
