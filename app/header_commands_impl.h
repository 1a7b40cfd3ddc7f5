// The real targets of the header buttons: the settings and information dialogs, and the updater; and the
// updater as the window's update service.
#pragma once

#include "app/header_commands.h"
#include "app/update_port/update_service.h"
#include "update/updater.h"

class CTVRPerimoDlg;

// CTVRUpdater as the main window sees it.
class UpdaterService final : public UpdateService {
 public:
  explicit UpdaterService(CTVRUpdater& updater) : updater_(updater) {}
  bool IsAvailable() override { return updater_.IsAvailable(); }
  bool IsHidden() override { return updater_.IsHidden(); }
  int GetSchedule() override { return updater_.GetSchedule(); }
  bool IsCheckDue(int schedule) override { return updater_.IsCheckDue(schedule); }
  int RunUpdate(int mode) override { return updater_.RunUpdate(mode); }

 private:
  CTVRUpdater& updater_;
};

class ProgramHeaderCommands final : public HeaderCommands {
 public:
  explicit ProgramHeaderCommands(CTVRPerimoDlg& window) : window_(window) {}
  void RunSettingsDialog(HWND owner) override;
  void RunInformationDialog(HWND owner) override;
  bool RunUpdate() override;

 private:
  CTVRPerimoDlg& window_;
};
