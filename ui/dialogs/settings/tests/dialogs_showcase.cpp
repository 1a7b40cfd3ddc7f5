// Not a check: shows one dialog, as the operator sees it, for a screenshot taken from outside
// (take_screenshots.sh). Disabled, so that only that script runs it. It reads
//   PERIMO_SHOWCASE            settings | settings-no-updates | info | warning
//   PERIMO_SHOWCASE_LANGUAGE   ENU | DEU
//   PERIMO_SHOWCASE_HANDSHAKE  a folder: the dialog's screen rectangle goes to rect.txt there, and the
//                              dialog closes once a file named done appears.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ui/dialogs/settings/tests/dialog_test_support.h"
#include "ui/dialogs/tests/dialog_scenes.h"

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// Tells the script where the dialog is once it has painted.
void Present(framework::CDialog& dialog, const std::wstring& handshake) {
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
  const std::wstring handshake = Environment(L"PERIMO_SHOWCASE_HANDSHAKE");
  ASSERT_FALSE(handshake.empty());
  const std::wstring done = handshake + L"\\done";
  std::unique_ptr<dialog_tests::WindowWatch> watch;
  const bool known = dialog_tests::RunScene(
      Environment(L"PERIMO_SHOWCASE"), Environment(L"PERIMO_SHOWCASE_LANGUAGE"), [&](framework::CDialog& dialog) {
        Present(dialog, handshake);
        watch = std::make_unique<dialog_tests::WindowWatch>(
            [&dialog, done] {
              return ::GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES ? dialog.GetSafeHwnd() : nullptr;
            },
            [&dialog](HWND) { dialog.EndDialog(IDCANCEL); });
      });
  watch.reset();
  EXPECT_TRUE(known);
}
