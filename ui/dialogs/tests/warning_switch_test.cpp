// The warning before an erasure, switched off in the warning itself and brought back in the settings:
// both dialogs on their real templates, the real (scratch) registry between them.
#include <gtest/gtest.h>

#include "framework/com_ptr.h"
#include "settings/settings_store.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/dialogs/settings/settings_dialog.h"
#include "ui/dialogs/settings/settings_ids.h"
#include "ui/dialogs/settings/tests/dialog_test_support.h"
#include "ui/dialogs/shred_warning/shred_warning_dialog.h"
#include "ui/dialogs/shred_warning/shred_warning_ids.h"

namespace {

using dialog_tests::Checked;
using dialog_tests::Click;
using dialog_tests::Press;

TEST(WarningSwitch, OffInTheWarningBackOnInTheSettings) {
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  framework::ComApartment com(COINIT_APARTMENTTHREADED);
  dialog_tests::ScratchLanguages languages;
  languages.AddShippedPack(L"ENU");
  languages.Start();
  settings::SettingsStore* store = settings::GetSettingsStore();
  ASSERT_NE(store, nullptr);
  // The stored value is inverted: true means the warning is switched off, so a fresh store reads
  // false.
  ASSERT_FALSE(store->GetShredWarning()) << "a fresh installation warns";

  discovery::DriveIdentity stick;
  stick.deviceName = L"Generic Flash Disk";
  dialog_tests::Scripted<CTVRShredWarningDlg> warning(nullptr, stick, "E");
  // The script runs inside DoModal and has to end the dialog itself; the press of OK does that and
  // gives the result checked below.
  warning.script = [](auto& d) {
    Click(d.Item(IDC_DO_NOT_WARN_AGAIN));
    Press(d, IDOK);
  };
  EXPECT_EQ(warning.DoModal(), IDOK);
  EXPECT_TRUE(store->GetShredWarning()) << "switched off for good by the warning";

  // Starts as true so that the check after the run fails if the script never read the box.
  bool tickedAtOpening = true;
  dialog_tests::Scripted<CTVRSettingsDlg> settingsDialog(nullptr, ui::SettingsDialogContext{});
  settingsDialog.script = [&](auto& d) {
    tickedAtOpening = Checked(d.Item(IDC_WARN_BEFORE_ERASURE));
    // The box reads the other way round from the store: it is unticked while the store holds true.
    // One click ticks it, and OK then has to bring the stored value back to false.
    Click(d.Item(IDC_WARN_BEFORE_ERASURE));
    Press(d, IDOK);
  };
  EXPECT_EQ(settingsDialog.DoModal(), IDOK);
  EXPECT_FALSE(tickedAtOpening) << "the settings show the warning switched off";
  EXPECT_FALSE(store->GetShredWarning()) << "and bring it back";
}

}  // namespace
