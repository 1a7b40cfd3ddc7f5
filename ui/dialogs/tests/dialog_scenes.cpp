/*
 * Runs one named dialog modally and hands it, while it is up, to the caller's function. RunScene
 * first builds the surroundings as locals, then picks the dialog by scene name in an inner block,
 * so the dialog is destroyed before the registry, languages and doubles it was run with.
 * RunScripted is the step all scenes share: it installs the script and blocks until the dialog
 * ends.
 */
#include "ui/dialogs/tests/dialog_scenes.h"

#include "discovery/drive_identity.h"
#include "framework/com_ptr.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/dialogs/info/info_dialog.h"
#include "ui/dialogs/settings/settings_dialog.h"
#include "ui/dialogs/settings/tests/dialog_test_support.h"
#include "ui/dialogs/settings/tests/report_component_doubles.h"
#include "ui/dialogs/shred_warning/shred_warning_dialog.h"

namespace dialog_tests {
namespace {

discovery::DriveIdentity SampleStick() {
  discovery::DriveIdentity drive;
  drive.deviceNumber = 2;
  drive.deviceName = L"Generic Flash Disk USB Device";
  drive.sizeText = L"7.45 GB";
  drive.serialNumber = L"4C530001230815117282";
  return drive;
}

// Capturing `shown` by reference holds because DoModal returns only when the dialog has ended. Its
// result is dropped.
template <typename Dialog>
void RunScripted(Dialog& dialog, const std::function<void(framework::CDialog&)>& shown) {
  dialog.script = [&shown](framework::CDialog& d) { shown(d); };
  dialog.DoModal();
}

}  // namespace

bool RunScene(const std::wstring& scene, const std::wstring& language,
              const std::function<void(framework::CDialog& dialog)>& shown) {
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  framework::ComApartment com(COINIT_APARTMENTTHREADED);
  ScratchLanguages languages;
  languages.AddShippedPack(L"ENU");
  languages.AddShippedPack(L"DEU");
  // Every name but DEU is stored as NTV, so ENU and an unknown language give the same run instead
  // of a failure.
  languages.StorePreference(language == L"DEU" ? L"DEU" : L"NTV");
  languages.Start();
  RealReportComponent component;  // the settings offer its set-up
  FakeUpdateSchedule updates;

  if (scene == L"info") {
    Scripted<CTVRInfoDlg> dialog;
    RunScripted(dialog, shown);
  } else if (scene == L"warning") {
    Scripted<CTVRShredWarningDlg> dialog(nullptr, SampleStick(), "E");
    RunScripted(dialog, shown);
  } else if (scene == L"settings" || scene == L"settings-no-updates") {
    ui::SettingsDialogContext context;
    // The null pointer is the only difference between the two settings scenes.
    context.updates = scene == L"settings-no-updates" ? nullptr : &updates;
    context.reportFolder = [] { return std::wstring(L"C:\\"); };
    Scripted<CTVRSettingsDlg> dialog(nullptr, context);
    RunScripted(dialog, shown);
  } else {
    // The set-up above has already run by now, but `shown` has not been called.
    return false;
  }
  return true;
}

}  // namespace dialog_tests
