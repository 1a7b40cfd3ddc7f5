// CTVRListThread runs one discovery pass away from the window's thread, so that slow device queries
// never block the window, and ends. The pass surveys the disks on this thread, hands the survey to the
// window, which brings its table and list up to date, and then tells the window the outcome.
//
// The thread holds the drive table's lock at no time: all it shares with the window goes through sent
// messages, so it can wait for the window without ever making the window wait for it.
#pragma once

#include <windows.h>

#include "discovery/disk_queries.h"
#include "discovery/drive_table.h"
#include "framework/controls.h"
#include "framework/win_thread.h"
#include "framework/worker_registry.h"

class CTVRLanguageManager;
namespace settings {
class SettingsStore;
class SystemUtilities;
}  // namespace settings

// The engine's open function: CreateFileW's arguments and result.
using TVRCreateFileFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);

class CTVRListThread : public framework::CWinThread {
 public:
  // On the window's thread: `show` non-zero lists fixed disks whatever the setting says. Loads the
  // engine library for its open function and tells the operator when it or the export is missing.
  // The ticket, when given, is held until the thread's very end.
  CTVRListThread(HWND dialogWindow, framework::CListCtrl* driveList, discovery::DriveTable* driveTable, BYTE show,
                 framework::WorkerRegistry::Ticket ticket = {});
  ~CTVRListThread() override;

  // The whole pass: survey, hand the survey to the window, then WM_DRIVES_NONE or WM_DRIVES_PRESENT.
  void EnumerateDisks();

  // The number the window gave this pass; its end message carries it as the second parameter, so the
  // window can tell the end of this pass from that of an earlier one whose object had the same address.
  void SetPassNumber(UINT number) noexcept { passNumber_ = number; }

  bool ShowsFixedDrives() const noexcept { return showFixedDrives != 0; }
  bool HasEngineOpenFunction() const noexcept { return createFile != nullptr; }

 protected:
  BOOL InitInstance() override;
  bool PumpMessage() override;
  int ExitInstance() override;

 private:
  discovery::OpenForLength OpenFunction() const;

  TVRCreateFileFn createFile = nullptr;
  settings::SettingsStore* settings = nullptr;
  settings::SystemUtilities* utilities = nullptr;
  CTVRLanguageManager* language = nullptr;
  discovery::DriveTable* driveTable = nullptr;
  framework::CListCtrl* driveList = nullptr;
  HWND dialogWindow = nullptr;
  BYTE showFixedDrives = 0;
  UINT passNumber_ = 0;
  framework::WorkerRegistry::Ticket ticket_;
};
