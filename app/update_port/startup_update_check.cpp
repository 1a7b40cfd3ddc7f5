#include "app/update_port/startup_update_check.h"

#include <memory>

#include "messaging/window_messages.h"
#include "update/startup_check.h"

bool StartupUpdateCheck::Start(UpdateService& updates, std::shared_ptr<framework::WindowMailbox> mailbox,
                               framework::WorkerRegistry::Ticket ticket) {
  if (!ticket) return false;  // the window is closing
  // A check that never started is deleted by StartWorker and gives its ticket back.
  return framework::StartWorker(
      std::unique_ptr<StartupUpdateCheck>(new StartupUpdateCheck(updates, std::move(mailbox), std::move(ticket))));
}

BOOL StartupUpdateCheck::InitInstance() {
  const int answer = CheckForUpdateIfDue(updates_);
  if (mailbox_) mailbox_->Post(WM_UPDATE_CHECK_DONE, static_cast<WPARAM>(answer), 0);
  return TRUE;
}

bool StartupUpdateCheck::PumpMessage() {
  // The whole job is done in InitInstance: the run loop ends at its first turn.
  ::PostQuitMessage(0);
  return CWinThread::PumpMessage();
}
