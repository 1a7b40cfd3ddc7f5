// The process's updater as the settings dialog sees it: the main window hands the dialog
// `ui::UpdaterSchedule schedule(*CTVRUpdater::Instance());` as the context's `updates`.
#pragma once

#include "ui/dialogs/settings/update_schedule.h"
#include "update/updater.h"

namespace ui {

class UpdaterSchedule final : public UpdateSchedule {
 public:
  // The updater must outlive this object.
  explicit UpdaterSchedule(const CTVRUpdater& updater) noexcept : updater_(updater) {}

  bool IsAvailable() const override { return updater_.IsAvailable(); }
  bool IsHidden() const override { return updater_.IsHidden(); }
  bool IsDeactivated() const override { return updater_.IsDeactivated(); }
  int GetSchedule() const override { return updater_.GetSchedule(); }
  void SaveSchedule(bool activate, int schedule) override { updater_.SaveSchedule(activate, schedule); }

 private:
  const CTVRUpdater& updater_;
};

}  // namespace ui
