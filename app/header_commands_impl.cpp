/*
 * Opens the real dialogs with the main window as parent and runs the updater, ignoring the owner
 * handles passed in. A missing updater leaves the settings dialog without an update schedule and
 * makes RunUpdate return false.
 */
#include "app/header_commands_impl.h"

#include "app/perimo_dlg.h"
#include "reports/report_naming.h"
#include "ui/dialogs/info/run_info_dialog.h"
#include "ui/dialogs/settings/run_settings_dialog.h"
#include "ui/dialogs/settings/updater_schedule.h"

void ProgramHeaderCommands::RunSettingsDialog(HWND) {
  ui::SettingsDialogContext context;
  CTVRUpdater* updater = CTVRUpdater::Instance();
  // Declared outside the `if` because the context keeps only a raw pointer to it, which must stay
  // valid until the dialog returns.
  std::unique_ptr<ui::UpdaterSchedule> schedule;
  if (updater) {
    schedule = std::make_unique<ui::UpdaterSchedule>(*updater);
    context.updates = schedule.get();
  }
  discovery::DriveTable* table = window_.GetDriveTable();
  context.anyErasureRunning = [table] { return table && table->anyBusy(); };
  context.reportFolder = [] { return reports::GetReportFolder(); };
  ui::RunSettingsDialog(&window_, context);
}

void ProgramHeaderCommands::RunInformationDialog(HWND) { ui::RunInfoDialog(&window_); }

bool ProgramHeaderCommands::RunUpdate() {
  CTVRUpdater* updater = CTVRUpdater::Instance();
  return updater && updater->RunUpdate(CTVRUpdater::kModeInstall) != 0;
}
