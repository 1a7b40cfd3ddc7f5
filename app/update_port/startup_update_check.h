// StartupUpdateCheck asks the updater on a thread of its own whether a newer version is out, so that a
// feed that answers slowly or not at all never holds up the window: the library may wait for its feed
// for seconds. The window is shown and answers the operator meanwhile; the answer arrives as a
// WM_UPDATE_CHECK_DONE posted to the window's mailbox, and the window then asks the operator whether to install
// (OfferInstall).
//
// The worker holds a ticket of the window's worker registry to its very end, so a window that closes
// while the check runs waits for it. It shows nothing to the operator itself.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "app/update_port/update_service.h"
#include "framework/win_thread.h"
#include "framework/window_mailbox.h"
#include "framework/worker_registry.h"

class StartupUpdateCheck final : public framework::CWinThread {
 public:
  // On the window's thread: starts the check for the window of `mailbox` when the ticket is valid (the window is not
  // closing). The thread asks whether a check is due by the schedule and, when it is, asks the library;
  // it then posts WM_UPDATE_CHECK_DONE with the library's answer as the first parameter (0 when no
  // check was due). False when no thread started: then nothing is posted.
  static bool Start(UpdateService& updates, std::shared_ptr<framework::WindowMailbox> mailbox,
                    framework::WorkerRegistry::Ticket ticket);

  // On the window's thread, with the check's answer: when it offers a newer version, asks the operator
  // (a box owned by `owner`) and on Yes runs the installation. True when the installer was started and
  // the program must close so that it can go on.
  static bool OfferInstall(UpdateService& updates, int answer, HWND owner, const std::wstring& question,
                           const std::wstring& caption);

  // The library's answer to a check when a newer version is out.
  static constexpr int kUpdateAvailable = 2;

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
