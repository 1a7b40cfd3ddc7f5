#include "demo/demo_dialog.h"

#include "framework/trace.h"
#include "messaging/window_messages.h"

CTVRPerimoDemoDlg::CTVRPerimoDemoDlg(bool eraseAll, bool quitWhenDone)
    : eraseAll_(eraseAll), quitWhenDone_(quitWhenDone) {}

bool CTVRPerimoDemoDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const bool handled = CTVRPerimoDlg::OnWndMsg(message, wParam, lParam, result);
  // Both end a discovery pass (the table is up to date then), and a worker ends with the second.
  if (message == WM_DRIVES_PRESENT || message == WM_DRIVES_NONE) OnDrivesChanged();
  return handled;
}

void CTVRPerimoDemoDlg::OnDrivesChanged() {
  if (quitting_) return;
  if (eraseAll_ && !started_) {
    started_ = true;
    // The sticks are shown listed, with their controls, before any of them is erased.
    DriveList().PlaceRowControls();
    ::UpdateWindow(DriveList().GetSafeHwnd());
    const int started = Erasures().StartAll();
    framework::Trace(L"Demo: %d erasures started", started);
    // Nothing to erase is not a success for a script that asked for erasures.
    if (started == 0 && quitWhenDone_) Quit(1);
    return;
  }
  if (quitWhenDone_ && Erasures().StartedJobs() > 0 && Erasures().AllJobsEnded())
    Quit(Erasures().AllJobsSucceeded() ? 0 : 1);
}

void CTVRPerimoDemoDlg::Quit(int exitCode) {
  quitting_ = true;
  exitCode_ = exitCode;
  framework::Trace(L"Demo: every erasure has ended, exit code %d", exitCode);
  // Posted: the worker whose message brought us here is still waiting for the answer.
  PostMessage(WM_COMMAND, IDCANCEL);
}
