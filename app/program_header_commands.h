// The header commands as the program has them: CTVRSettingsDlg with the process's updater schedule, the
// report folder and whether an erasure runs; CTVRInfoDlg; the updater's installation run.
#pragma once

#include <functional>

#include "app/header_commands.h"

class ProgramHeaderCommands final : public HeaderCommands {
 public:
  // `anyErasureRunning` answers whether an erasure runs now (the window's table knows).
  explicit ProgramHeaderCommands(std::function<bool()> anyErasureRunning)
      : anyErasureRunning_(std::move(anyErasureRunning)) {}

  void RunSettingsDialog(framework::CWnd& owner) override;
  void RunInformationDialog(framework::CWnd& owner) override;
  void RunUpdate() override;

 private:
  std::function<bool()> anyErasureRunning_;
};
