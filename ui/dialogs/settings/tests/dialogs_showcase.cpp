// Not a check: shows one dialog, as the operator sees it, for a screenshot taken from outside
// (take_screenshots.sh). Disabled, so that only that script runs it. It reads
//   PERIMO_SHOWCASE            settings | settings-no-updates | info
//   PERIMO_SHOWCASE_LANGUAGE   ENU | DEU
//   PERIMO_SHOWCASE_HANDSHAKE  a folder: the dialog's screen rectangle goes to rect.txt there, and the
//                              dialog closes once a file named done appears.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/com_ptr.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/dialogs/info/info_dialog.h"
#include "ui/dialogs/settings/settings_dialog.h"
#include "ui/dialogs/settings/tests/dialog_test_support.h"
#include "ui/dialogs/settings/tests/report_component_doubles.h"

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// Tells the script where the dialog is once it has painted, and closes it when the script is done.
template <typename Dialog>
void Present(Dialog& dialog, const std::wstring& handshake) {
  HWND window = dialog.GetSafeHwnd();
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT rect{};
  ::GetWindowRect(window, &rect);
  if (FILE* file = _wfopen((handshake + L"\\rect.txt").c_str(), L"w")) {
    std::fprintf(file, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    std::fclose(file);
  }
}

}  // namespace

TEST(DialogShowcase, DISABLED_ShowForAScreenshot) {
  const std::wstring which = Environment(L"PERIMO_SHOWCASE");
  const std::wstring language = Environment(L"PERIMO_SHOWCASE_LANGUAGE");
  const std::wstring handshake = Environment(L"PERIMO_SHOWCASE_HANDSHAKE");
  ASSERT_FALSE(handshake.empty());

  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  framework::ComApartment com(COINIT_APARTMENTTHREADED);
  dialog_tests::ScratchLanguages languages;
  languages.AddShippedPack(L"ENU");
  languages.AddShippedPack(L"DEU");
  languages.StorePreference(language == L"DEU" ? L"DEU" : L"NTV");
  languages.Start();
  dialog_tests::RealReportComponent component;
  dialog_tests::FakeUpdateSchedule updates;

  const std::wstring done = handshake + L"\\done";
  auto closeWhenDone = [&](framework::CDialog& dialog) {
    return std::make_unique<dialog_tests::WindowWatch>(
        [&dialog, done] {
          return ::GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES ? dialog.GetSafeHwnd() : nullptr;
        },
        [&dialog](HWND) { dialog.EndDialog(IDCANCEL); });
  };
  std::unique_ptr<dialog_tests::WindowWatch> watch;
  if (which == L"info") {
    dialog_tests::Scripted<CTVRInfoDlg> dialog;
    dialog.script = [&](auto& d) {
      Present(d, handshake);
      watch = closeWhenDone(d);
    };
    dialog.DoModal();
  } else {
    ui::SettingsDialogContext context;
    context.updates = which == L"settings-no-updates" ? nullptr : &updates;
    context.reportFolder = [] { return std::wstring(L"C:\\"); };
    dialog_tests::Scripted<CTVRSettingsDlg> dialog(nullptr, context);
    dialog.script = [&](auto& d) {
      Present(d, handshake);
      watch = closeWhenDone(d);
    };
    dialog.DoModal();
  }
  watch.reset();
}
