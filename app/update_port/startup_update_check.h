// StartupUpdateCheck runs the first step of the start-up update check (update/startup_check.h) on a
// thread of its own, so that a feed that answers slowly or not at all never holds up the window: the
// library may wait for its feed for seconds. The window is shown and answers the operator meanwhile;
// the answer arrives as a WM_UPDATE_CHECK_DONE posted to the window's mailbox, and the window then runs
// the second step (OfferUpdateInstall: the operator's question and the installation) on its own thread.
//
// The worker holds a ticket of the window's worker registry to its very end, so a window that closes
// while the check runs waits for it. It shows nothing to the operator itself.
#pragma once

#include <windows.h>

#include <memory>
#include <utility>

#include "app/update_port/update_service.h"
#include "framework/win_thread.h"
#include "framework/window_mailbox.h"
#include "framework/worker_registry.h"

class StartupUpdateCheck final : public framework::CWinThread {
 public:
  // On the window's thread: starts the check for the window of `mailbox` when the ticket is valid (the
  // window is not closing). The thread asks the library when the feature is offered and a check is due
  // by the schedule (CheckForUpdateIfDue); it then posts WM_UPDATE_CHECK_DONE with the answer as the
  // first parameter (CTVRUpdater::kNothingStarted when no check was due). False when no thread started:
  // then nothing is posted.
  static bool Start(UpdateService& updates, std::shared_ptr<framework::WindowMailbox> mailbox,
                    framework::WorkerRegistry::Ticket ticket);

 protected:
  BOOL InitInstance() override;
  bool PumpMessage() override;

 private:
  StartupUpdateCheck(UpdateService& updates, std::shared_ptr<framework::WindowMailbox> mailbox,
                     framework::WorkerRegistry::Ticket ticket) noexcept
      : ticket_(std::move(ticket)), updates_(updates), mailbox_(std::move(mailbox)) {}

  // First member, so given back last, after the answer was posted.
  framework::WorkerRegistry::Ticket ticket_;
  UpdateService& updates_;
  std::shared_ptr<framework::WindowMailbox> mailbox_;
};
