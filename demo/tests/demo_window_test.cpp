// The demo's window wired as the program's and driven by the program's window driver: its Settings
// button opens the settings dialog, owned by the window, and the window goes on once the dialog is
// closed.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/main_window_wiring.h"
#include "app/tests/window_driver.h"
#include "demo/demo_dialog.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "res/resource.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/dialogs/settings/settings_ids.h"

namespace {

struct OwnedDialogSearch {
  HWND owner;
  HWND found;
};

// A visible window owned by `owner` with the settings dialog's header picture.
BOOL CALLBACK MatchSettingsDialog(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<OwnedDialogSearch*>(param);
  if (::GetWindow(window, GW_OWNER) != search->owner || !::IsWindowVisible(window) ||
      !::GetDlgItem(window, IDC_SETTINGS_HEADER))
    return TRUE;
  search->found = window;
  return FALSE;
}

// The demo's window, driven as the program's window is in its tests.
using DrivenDemoDialog = window_test::DrivenWindow<CTVRPerimoDemoDlg>;

TEST(DemoWindowTest, SettingsOpensTheSettingsDialogOwnedByTheWindow) {
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  simulated::SimulatedMachine machine;
  machine.Plug(simulated::SystemDisk());
  machine.Plug(simulated::UsbStick(2, "DEMOWIN001", 8'004'304'896, L'E'));
  DrivenDemoDialog dialog(DemoRun{});
  MainWindowWiring wiring(dialog);
  HWND settingsDialog = nullptr;
  bool windowAnsweredAfterwards = false;
  dialog.script = [&](DrivenDemoDialog& d) {
    const HWND window = d.GetSafeHwnd();
    // A click as the button sends it; the dialog runs modally on the window's thread.
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_SETTINGS_BUTTON, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(window, IDC_SETTINGS_BUTTON)));
    for (int i = 0; i < 1000 && !settingsDialog; ++i) {
      OwnedDialogSearch search{window, nullptr};
      ::EnumWindows(&MatchSettingsDialog, reinterpret_cast<LPARAM>(&search));
      settingsDialog = search.found;
      if (!settingsDialog) ::Sleep(10);
    }
    if (settingsDialog) ::PostMessageW(settingsDialog, WM_COMMAND, IDCANCEL, 0);
    // The modal dialog has ended once the window is enabled again.
    for (int i = 0; i < 1000 && !::IsWindowEnabled(window); ++i) ::Sleep(10);
    DWORD_PTR answer = 0;
    windowAnsweredAfterwards =
        ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer) != 0 && ::IsWindowEnabled(window);
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_NE(nullptr, settingsDialog) << "no settings dialog owned by the demo's window";
  EXPECT_TRUE(windowAnsweredAfterwards) << "the window is enabled and answers once the dialog is closed";
}

}  // namespace
