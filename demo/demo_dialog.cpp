#include "demo/demo_dialog.h"

#include "framework/trace.h"
#include "messaging/window_messages.h"

namespace {

// The scripted plugs and pulls, and the end of a scripted run.
constexpr UINT_PTR kScriptTimer = 3;
constexpr UINT kScriptTickMs = 100;

}  // namespace

CTVRPerimoDemoDlg::CTVRPerimoDemoDlg(bool eraseAll, bool quitWhenDone)
    : eraseAll_(eraseAll), quitWhenDone_(quitWhenDone) {}

void CTVRPerimoDemoDlg::SetScript(demo::DemoScript script, std::vector<std::wstring> namedSerials) {
  script_ = std::move(script);
  namedSerials_ = std::move(namedSerials);
}

BOOL CTVRPerimoDemoDlg::OnInitDialog() {
  const BOOL result = CTVRPerimoDlg::OnInitDialog();
  startedAt_ = ::GetTickCount64();
  if (script_.HasEvents() && GetSafeHwnd()) ::SetTimer(GetSafeHwnd(), kScriptTimer, kScriptTickMs, nullptr);
  return result;
}

void CTVRPerimoDemoDlg::OnScriptTick() {
  script_.Run(::GetTickCount64() - startedAt_);
  if (!quitWhenDone_ || quitting_) return;
  // Done once every plug and pull has happened, every stick that arrived has been looked at and
  // started (or not), and every erasure has ended with its report.
  if (!script_.Finished() || (eraseAll_ && !started_) || !DiscoveryIdle() || !Station().Idle() ||
      !Erasures().AllJobsEnded())
    return;
  bool allErased = !namedSerials_.empty();
  for (const std::wstring& serial : namedSerials_) allErased = allErased && Erasures().ErasedStick(serial);
  Quit(allErased ? 0 : 1);
}
bool CTVRPerimoDemoDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_TIMER && wParam == kScriptTimer) {
    OnScriptTick();
    *result = 0;
    return true;
  }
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
    // Nothing to erase is not a success for a script that asked for erasures (unless sticks come later).
    if (started == 0 && quitWhenDone_ && !script_.HasEvents()) Quit(1);
    return;
  }
  // A scripted run ends from its own timer, once every stick it named has had its turn.
  if (script_.HasEvents()) return;
  if (quitWhenDone_ && Erasures().StartedJobs() > 0 && Erasures().AllJobsEnded())
    Quit(Erasures().AllJobsSucceeded() ? 0 : 1);
}

void CTVRPerimoDemoDlg::Quit(int exitCode) {
  quitting_ = true;
  exitCode_ = exitCode;
  ::KillTimer(GetSafeHwnd(), kScriptTimer);
  framework::Trace(L"Demo: every erasure has ended, exit code %d", exitCode);
  // Posted: the worker whose message brought us here is still waiting for the answer.
  PostMessage(WM_COMMAND, IDCANCEL);
}
