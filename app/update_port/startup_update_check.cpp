#include "app/update_port/startup_update_check.h"

#include <memory>

#include "messaging/window_messages.h"
#include "update/startup_check.h"

bool StartupUpdateCheck::Start(UpdateService& updates, HWND window, framework::WorkerRegistry::Ticket ticket) {
  if (!ticket) return false;  // the window is closing
  std::unique_ptr<StartupUpdateCheck> check(new StartupUpdateCheck(updates, window, std::move(ticket)));
  if (!check->CreateThread(CREATE_SUSPENDED)) return false;  // it never ran: deleted here, ticket given back
  check->m_bAutoDelete = true;
  StartupUpdateCheck* running = check.release();  // deletes itself as its thread ends
  running->ResumeThread();
  return true;
}

BOOL StartupUpdateCheck::InitInstance() {
  const int answer = CheckForUpdateIfDue(updates_);
  ::PostMessageW(window_, WM_UPDATE_CHECK_DONE, static_cast<WPARAM>(answer), 0);
  return TRUE;
}

bool StartupUpdateCheck::PumpMessage() {
  // The whole job is done in InitInstance: the run loop ends at its first turn.
  ::PostQuitMessage(0);
  return CWinThread::PumpMessage();
}
