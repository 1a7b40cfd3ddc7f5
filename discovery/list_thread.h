// CTVRListThread runs one discovery pass away from the window's thread, so that slow device queries
// never block the window, and ends. The pass surveys the disks on this thread, hands the survey to the
// window, which brings its table and list up to date, and then tells the window the outcome.
//
// The thread holds the drive table's lock at no time: all it shares with the window goes through sent
// messages, so it can wait for the window without ever making the window wait for it. It reaches the
// window through the window's mailbox only: once the window is gone, the pass ends without telling
// anybody. It shows nothing to the operator itself.
#pragma once

#include <windows.h>

#include <memory>

#include "discovery/disk_queries.h"
#include "framework/win_thread.h"
#include "framework/window_mailbox.h"
#include "framework/worker_registry.h"

class CTVRListThread : public framework::CWinThread {
 public:
  // On the window's thread: `mailbox` is the window's (none: the pass tells nobody). `show` non-zero
  // lists fixed disks whatever the setting says. `engineOpen` is the engine's open function for reading
  // disk lengths (empty: the device layer's own). The ticket, when given, is held until the thread's
  // very end.
  CTVRListThread(std::shared_ptr<framework::WindowMailbox> mailbox, discovery::OpenForLength engineOpen, BYTE show,
                 framework::WorkerRegistry::Ticket ticket = {});
  ~CTVRListThread() override;

  // The whole pass: survey, hand the survey to the window, then WM_DRIVES_NONE or WM_DRIVES_PRESENT
  // (neither when the window did not get the survey).
  void EnumerateDisks();

  // The number the window gave this pass; its end message carries it as the second parameter, so the
  // window can tell the end of this pass from that of an earlier one whose object had the same address.
  void SetPassNumber(UINT number) noexcept { passNumber_ = number; }

  bool ShowsFixedDrives() const noexcept { return showFixedDrives_ != 0; }

 protected:
  BOOL InitInstance() override;
  bool PumpMessage() override;
  int ExitInstance() override;

 private:
  // First member, so destroyed last: given back only after everything below has gone (the window waits
  // for it before it destroys what the worker uses).
  framework::WorkerRegistry::Ticket ticket_;
  discovery::OpenForLength engineOpen_;
  std::wstring notAvailableText_;
  std::shared_ptr<framework::WindowMailbox> mailbox_;
  BYTE showFixedDrives_ = 0;
  UINT passNumber_ = 0;
};
