// What the settings dialog is handed by the window that opens it: the parts of the program it works
// with but does not own.
#pragma once

#include <functional>
#include <string>

#include "ui/dialogs/settings/update_schedule.h"

namespace ui {

// How the set-up of the report component obtains the component.
enum class ReportSetupRoute {
  kBySystem,   // elevated on systems with user account control, in process on older ones
  kElevated,   // through the elevation moniker
  kInProcess,  // in process, with the operator's own rights
};

struct SettingsDialogContext {
  // The updater's schedule; none: the update group gives way to the "no updates" picture.
  UpdateSchedule* updates = nullptr;
  // Whether an erasure runs now (the set-up of the report component waits until none does); none: never.
  std::function<bool()> anyErasureRunning;
  // The report folder, made when missing; none: the report-folder button is disabled.
  std::function<std::wstring()> reportFolder;
  ReportSetupRoute setupRoute = ReportSetupRoute::kBySystem;
};

}  // namespace ui
