// CTVRUpdater decides when the outside updater TVRUpdate.dll runs: at start when a check is due by the
// operator's schedule, and whenever the operator asks. It keeps the four update values of the registry
// and loads the library only for the length of one call. One instance per process.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class CTVRUpdater {
 public:
  // The process-wide updater, created on the first call (which probes the library once); none when it
  // cannot be allocated. Nobody deletes it: it lives to the end of the process.
  static CTVRUpdater* Instance();

  // Probes the library: available when it loads and has its export. Tests build their own.
  CTVRUpdater();
  // Lets the next Instance call build a new updater.
  ~CTVRUpdater();
  CTVRUpdater(const CTVRUpdater&) = delete;
  CTVRUpdater& operator=(const CTVRUpdater&) = delete;

  // The library was usable when the updater was created.
  bool IsAvailable() const { return available_; }
  // "HideUpdate" (local machine) is 1: the whole update feature is hidden.
  bool IsHidden() const;
  // "NotActivate" (current user) is 1.
  bool IsDeactivated() const;
  // 0 when scheduled checks are switched off, else "DayCheck": 1 daily, 2 weekly (also for a missing or
  // zero value), 3 monthly, or whatever else is stored (never due).
  int GetSchedule() const;
  // Stores "NotActivate" (0 when activated, else 1) and "DayCheck".
  void SaveSchedule(bool activate, int schedule) const;
  // True when the schedule's period has passed since "LastUpdate" (or none is stored). Stores nothing.
  bool IsCheckDue(int schedule) const;
  // Loads the library, calls it with the mode (kModeCheck, kModeInstall), unloads it and returns its
  // answer; 0 when it cannot be loaded. A check that ran with a feed set ("FeedUrl") makes the current
  // time "LastUpdate". What the library tells the operator goes through the program's prompts; that no
  // feed is set reads "update_managed_by_administrator", the library's text (with the registry key) goes
  // to the trace.
  int RunUpdate(int mode) const;

  // The registry key of the four values: the settings key followed by "\Settings\Update".
  std::wstring KeyPath() const;

  // The library's modes and answers (TVRUPDATE_MODE_INSTALL, _MODE_CHECK, _AVAILABLE, _NOTHING). The
  // start-up check made of them is update/startup_check.h.
  static constexpr int kModeInstall = 0;
  static constexpr int kModeCheck = 1;
  static constexpr int kUpdateAvailable = 2;
  static constexpr int kNothingStarted = 0;
  // The product number the program hands to the library, and that a feed's manifest must name.
  static constexpr std::uint32_t kProductNumber = 0x50524D4F;

 private:
  bool available_ = false;
};
