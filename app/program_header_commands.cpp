/*
 * Opens the settings and information dialogs over the owner window and starts the updater's
 * installation run. When there is no updater instance, the settings dialog gets no schedule and
 * RunUpdate does nothing.
 */
#include "app/program_header_commands.h"

#include <optional>

#include "reports/report_naming.h"
#include "ui/dialogs/info/run_info_dialog.h"
#include "ui/dialogs/settings/run_settings_dialog.h"
#include "ui/dialogs/settings/updater_schedule.h"
#include "update/updater.h"

void ProgramHeaderCommands::RunSettingsDialog(framework::CWnd& owner) {
  ui::SettingsDialogContext context;
  // Declared outside the `if` so that it outlives the dialog: the context holds only its address.
  std::optional<ui::UpdaterSchedule> schedule;
  if (CTVRUpdater* updater = CTVRUpdater::Instance()) {
    schedule.emplace(*updater);
    context.updates = &*schedule;
  }
  context.anyErasureRunning = anyErasureRunning_;
  context.reportFolder = [] { return reports::GetReportFolder(); };
  ui::RunSettingsDialog(&owner, context);
}

void ProgramHeaderCommands::RunInformationDialog(framework::CWnd& owner) { ui::RunInfoDialog(&owner); }

void ProgramHeaderCommands::RunUpdate() {
  if (CTVRUpdater* updater = CTVRUpdater::Instance()) updater->RunUpdate(CTVRUpdater::kModeInstall);
}
