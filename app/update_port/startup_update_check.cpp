#include "app/update_port/startup_update_check.h"

#include <memory>

#include "messaging/window_messages.h"
#include "platform/operator_prompts.h"

namespace {

constexpr int kModeInstall = 0;
constexpr int kModeCheck = 1;

}  // namespace

bool StartupUpdateCheck::Start(UpdateService& updates, std::shared_ptr<framework::WindowMailbox> mailbox,
                               framework::WorkerRegistry::Ticket ticket) {
  if (!ticket) return false;  // the window is closing
  std::unique_ptr<StartupUpdateCheck> check(new StartupUpdateCheck(updates, std::move(mailbox), std::move(ticket)));
  if (!check->CreateThread(CREATE_SUSPENDED)) return false;  // it never ran: deleted here, ticket given back
  check->m_bAutoDelete = true;
  StartupUpdateCheck* running = check.release();  // deletes itself as its thread ends
  running->ResumeThread();
  return true;
}

BOOL StartupUpdateCheck::InitInstance() {
  const int answer = updates_.IsCheckDue(updates_.GetSchedule()) ? updates_.RunUpdate(kModeCheck) : 0;
  if (mailbox_) mailbox_->Post(WM_UPDATE_CHECK_DONE, static_cast<WPARAM>(answer), 0);
  return TRUE;
}

bool StartupUpdateCheck::PumpMessage() {
  // The whole job is done in InitInstance: the run loop ends at its first turn.
  ::PostQuitMessage(0);
  return CWinThread::PumpMessage();
}

bool StartupUpdateCheck::OfferInstall(UpdateService& updates, int answer, HWND owner, const std::wstring& question,
                                      const std::wstring& caption) {
  if (answer != kUpdateAvailable) return false;
  if (platform::Prompts().ShowMessage(owner, question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  return updates.RunUpdate(kModeInstall) != 0;
}
