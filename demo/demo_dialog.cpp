#include "demo/demo_dialog.h"

#include <cstdio>

#include "framework/trace.h"
#include "messaging/window_messages.h"

namespace {

constexpr UINT_PTR kAbortTimer = 0x5044;  // "PD"
// The scripted plugs and pulls, and the end of a scripted run.
constexpr UINT_PTR kScriptTimer = 3;
constexpr UINT kScriptTickMs = 100;

void Tell(const std::wstring& line) {
  framework::Trace(L"Demo: %ls", line.c_str());
  std::fwprintf(stderr, L"PerimoDemo: %ls\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

CTVRPerimoDemoDlg::CTVRPerimoDemoDlg(DemoRun run) : run_(std::move(run)) {
  // A person closing the window is no failure; an unattended run must show its success.
  exitCode_ = run_.quitWhenDone ? 1 : 0;
}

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
  if (!run_.quitWhenDone || quitting_) return;
  // Done once every plug and pull has happened, every stick that arrived has been looked at and
  // started (or not), and every erasure has ended with its report.
  if (!script_.Finished() || (run_.eraseAll && !started_) || !DiscoveryIdle() || !Station().Idle() ||
      !Erasures().AllJobsEnded())
    return;
  bool allErased = !namedSerials_.empty();
  for (const std::wstring& serial : namedSerials_) allErased = allErased && Erasures().ErasedStick(serial);
  if (!allErased) Tell(L"not every stick the command line named was erased with its report written");
  Quit(allErased ? 0 : 1);
}

bool CTVRPerimoDemoDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_TIMER && wParam == kAbortTimer) {
    ::KillTimer(m_hWnd, kAbortTimer);
    AbortRunning();
    *result = 0;
    return true;
  }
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

bool CTVRPerimoDemoDlg::EveryGivenStickListed() {
  discovery::DriveTable* table = GetDriveTable();
  bool all = table != nullptr;
  for (std::uint32_t deviceNumber : run_.givenSticks) {
    if (table && table->findByDeviceNumber(deviceNumber)) continue;
    Tell(L"the stick with device number " + std::to_wstring(deviceNumber) + L" was not listed: not erased");
    all = false;
  }
  return all;
}

void CTVRPerimoDemoDlg::OnDrivesChanged() {
  if (quitting_) return;
  if (run_.eraseAll && !started_) {
    started_ = true;
    allListed_ = EveryGivenStickListed();
    // The sticks are shown listed, with their controls, before any of them is erased.
    DriveList().PlaceRowControls();
    ::UpdateWindow(DriveList().GetSafeHwnd());
    const int started = Erasures().StartAll();
    framework::Trace(L"Demo: %d erasures started", started);
    if (started < static_cast<int>(run_.givenSticks.size()))
      Tell(std::to_wstring(started) + L" of " + std::to_wstring(run_.givenSticks.size()) + L" sticks started");
    // Nothing to erase is not a success for a script that asked for erasures.
    if (started == 0 && run_.quitWhenDone && !script_.HasEvents()) Quit(1);
    if (started > 0 && run_.abortAfterSeconds)
      ::SetTimer(m_hWnd, kAbortTimer, static_cast<UINT>(*run_.abortAfterSeconds) * 1000u, nullptr);
    return;
  }
  // A scripted run ends from its own timer, once every stick it named has had its turn.
  if (script_.HasEvents()) return;
  if (run_.quitWhenDone && Erasures().StartedJobs() > 0 && Erasures().AllJobsEnded()) {
    const bool allErased = Erasures().AllJobsSucceeded();
    if (!allErased) Tell(L"not every erasure succeeded with its report written");
    const bool everyStick = allListed_ && Erasures().StartedJobs() >= static_cast<int>(run_.givenSticks.size());
    Quit(allErased && everyStick ? 0 : 1);
  }
}

void CTVRPerimoDemoDlg::AbortRunning() {
  discovery::DriveTable* table = GetDriveTable();
  if (!table) return;
  std::vector<discovery::DriveRecordPtr> running;
  {
    framework::CriticalSectionGuard guard(table->lock);
    for (const discovery::DriveRecordPtr& record : table->records()) {
      if (record->state.load() == discovery::DriveState::Busy && !record->abortRequested) running.push_back(record);
    }
  }
  Tell(L"aborting " + std::to_wstring(running.size()) + L" running erasures");
  // The same command as the row's Abort button.
  for (const discovery::DriveRecordPtr& record : running) Erasures().OnRowButton(record);
}

void CTVRPerimoDemoDlg::Quit(int exitCode) {
  quitting_ = true;
  exitCode_ = exitCode;
  ::KillTimer(GetSafeHwnd(), kScriptTimer);
  framework::Trace(L"Demo: every erasure has ended, exit code %d", exitCode);
  // Posted: the worker whose message brought us here is still waiting for the answer.
  PostMessage(WM_COMMAND, IDCANCEL);
}
