#include "discovery/list_thread.h"

#include "discovery/disk_survey.h"
#include "localisation/language_manager.h"
#include "messaging/window_messages.h"
#include "platform/device_io.h"
#include "settings/settings_store.h"

CTVRListThread::CTVRListThread(std::shared_ptr<framework::WindowMailbox> mailbox, discovery::OpenForLength engineOpen,
                               BYTE show, framework::WorkerRegistry::Ticket ticket)
    : ticket_(std::move(ticket)), mailbox_(std::move(mailbox)), showFixedDrives_(show) {
  // The engine opens real disks only: the disks of a simulated machine are opened through it.
  if (platform::UsingWindowsDevices()) engineOpen_ = std::move(engineOpen);
  settings::SettingsStore* settings = settings::GetSettingsStore();
  if (show == 0 && settings) showFixedDrives_ = settings->GetShowFixedDrives() ? 1 : 0;
  if (CTVRLanguageManager* language = CTVRLanguageManager::Instance()) notAvailableText_ = language->GetText(L"N/A");
}

CTVRListThread::~CTVRListThread() = default;

void CTVRListThread::EnumerateDisks() {
  discovery::SurveyOptions options;
  options.showFixedDrives = showFixedDrives_ != 0;
  options.openForLength = engineOpen_;
  options.notAvailableText = notAvailableText_;
  std::optional<discovery::DiskSurvey> survey = discovery::SurveyDisks(platform::Devices(), options);
  if (!survey || !mailbox_) return;  // the disks cannot be enumerated: the table stays as it is, and no message

  // The window applies the survey on its own thread: it owns the list, and it alone links records in.
  // The survey lives on this thread's stack: the send returns only once the window is done with it.
  LRESULT any = 0;
  if (!mailbox_->Send(WM_APPLY_DISK_SURVEY, 0, reinterpret_cast<LPARAM>(&*survey), &any))
    return;  // the window has gone
  mailbox_->Send(any != 0 ? WM_DRIVES_PRESENT : WM_DRIVES_NONE, 0, 0);
}

BOOL CTVRListThread::InitInstance() {
  EnumerateDisks();
  return TRUE;
}

bool CTVRListThread::PumpMessage() {
  // The whole job is done in InitInstance: the run loop ends at its first turn.
  ::PostQuitMessage(0);
  return CWinThread::PumpMessage();
}

int CTVRListThread::ExitInstance() {
  if (mailbox_) mailbox_->Post(WM_LIST_THREAD_DONE, reinterpret_cast<WPARAM>(this), passNumber_);
  return CWinThread::ExitInstance();
}
