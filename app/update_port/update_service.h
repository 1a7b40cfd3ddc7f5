// What the main window needs of the updater: whether the Update button is offered, the start-up check,
// and the update itself. The updater (CTVRUpdater) implements it; the window works without one (the
// button then shows the program's own blank tile and is disabled, and no check runs).
//
// Only this header is offered to the updater (target perimo_update_port), so that it sees nothing else
// of the window.
#pragma once

class UpdateService {
 public:
  virtual ~UpdateService() = default;

  // The update library could be loaded when the updater was made.
  virtual bool IsAvailable() = 0;
  // The administrator hid the whole update feature.
  virtual bool IsHidden() = 0;
  // The schedule of checks: 0 switched off, 1 daily, 2 weekly, 3 monthly.
  virtual int GetSchedule() = 0;
  // True when a check is due by the schedule. Stores nothing: a check that ran records its time.
  virtual bool IsCheckDue(int schedule) = 0;
  // Runs the update library with CTVRUpdater's modes: kModeCheck asks (kUpdateAvailable: a newer version
  // is out), kModeInstall updates (not kNothingStarted: the program must close so that the update can go
  // on).
  virtual int RunUpdate(int mode) = 0;
};
