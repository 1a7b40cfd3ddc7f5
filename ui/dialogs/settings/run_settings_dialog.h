// How the main window runs the settings dialog: one call, and what it has to bring up to date after it.
#pragma once

#include "framework/wnd.h"
#include "ui/dialogs/settings/settings_dialog_context.h"

namespace ui {

struct SettingsDialogOutcome {
  // The operator closed the dialog with OK.
  bool accepted = false;
  // A setting the main window shows or erasures use is stored differently now: the erasure method,
  // formatting after an erasure, the warning before each erasure, starting automatically, or the update
  // checks (on or off, schedule).
  bool settingsChanged = false;
  // Another language was recorded for the next start (nothing shown changes before then).
  bool languageChanged = false;
  // The extra report fields that administrators define differ from those when the dialog opened.
  bool extraFieldsChanged = false;
};

// Runs CTVRSettingsDlg modally over `parent` and compares what is stored before and after it.
SettingsDialogOutcome RunSettingsDialog(framework::CWnd* parent, const SettingsDialogContext& context);

}  // namespace ui
