// What the settings dialog needs of the updater: whether the update feature is there at all and the
// schedule of its checks. UpdaterSchedule (updater_schedule.h) answers it from the process's
// CTVRUpdater, whose operations carry the same names.
#pragma once

namespace ui {

class UpdateSchedule {
 public:
  virtual ~UpdateSchedule() = default;

  // The update library could be used when the program started.
  virtual bool IsAvailable() const = 0;
  // An administrator hid the update feature.
  virtual bool IsHidden() const = 0;
  // The operator switched the scheduled checks off.
  virtual bool IsDeactivated() const = 0;
  // 1 daily, 2 weekly, 3 monthly; 0 while the checks are switched off.
  virtual int GetSchedule() const = 0;
  // Switches the checks on or off and stores the schedule (0 when none is chosen).
  virtual void SaveSchedule(bool activate, int schedule) = 0;
};

}  // namespace ui
