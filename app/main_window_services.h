// The services the main window holds for its whole life: the process-wide settings store, system
// utilities and language manager (taken from their accessors), and the report component's instance,
// which keeps the component loaded for the erasures' reports. One owner: each service is deleted here,
// and its destructor empties its accessor's slot, so a late caller gets a fresh object instead of a
// deleted one. The updater is not among them: it lives to the end of the process.
//
// The COM apartment must outlive this owner (the report component is released here).
#pragma once

#include <memory>

#include "framework/com_ptr.h"
#include "localisation/language_manager.h"
#include "settings/settings_store.h"
#include "settings/system_utilities.h"

class MainWindowServices {
 public:
  MainWindowServices();
  MainWindowServices(const MainWindowServices&) = delete;
  MainWindowServices& operator=(const MainWindowServices&) = delete;

  // Each may be none (an allocation that failed).
  settings::SettingsStore* Settings() const noexcept { return settings_.get(); }
  settings::SystemUtilities* Utilities() const noexcept { return utilities_.get(); }
  CTVRLanguageManager* Languages() const noexcept { return languages_.get(); }

  // Creates the report component's instance (in the window's apartment); none when it is not
  // installed.
  void CreateReportComponent();
  bool HasReportComponent() const noexcept { return static_cast<bool>(reportComponent_); }

 private:
  // Torn down in reverse, each before what it uses: the language manager asks the system utilities for
  // its library's folder.
  std::unique_ptr<settings::SettingsStore> settings_;
  std::unique_ptr<settings::SystemUtilities> utilities_;
  std::unique_ptr<CTVRLanguageManager> languages_;
  framework::com_ptr<IUnknown> reportComponent_;
};
