// The information dialog on its real template with the shipped English pack.
#include "ui/dialogs/info/info_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/dialogs/info/info_ids.h"
#include "ui/dialogs/info/run_info_dialog.h"
#include "ui/dialogs/settings/tests/dialog_test_support.h"

namespace {

using dialog_tests::Press;
using dialog_tests::TextOf;
using InfoDialog = dialog_tests::Scripted<CTVRInfoDlg>;

// Runs each test with a registry scope, captured prompts and the English pack in place. The pack
// is added and the languages started in the constructor, because CTVRInfoDlg asks for the language
// manager as soon as it is constructed, which happens in the test body.
class InfoDialogTest : public ::testing::Test {
 protected:
  InfoDialogTest() {
    languages_.AddShippedPack(L"ENU");
    languages_.Start();
  }

  testing_support::ScopedRegistry registry_;
  testing_support::FakePrompts prompts_;
  dialog_tests::ScratchLanguages languages_;
};

TEST_F(InfoDialogTest, ShowsTheProductNameAndTheProgramsVersionUnderItsHeading) {
  InfoDialog dialog;
  std::wstring heading, productLabel, product, versionLabel, version, close;
  LOGFONTW headingFont{};
  TEXTMETRICW headingMetrics{};
  RECT headingRect{};
  SIZE header{};
  // The script reads the live controls and copies what it finds into locals, since the windows no
  // longer exist once DoModal has returned. It must end by pressing the button, or the modal loop
  // would go on.
  dialog.script = [&](InfoDialog& d) {
    heading = TextOf(d.Item(IDC_INFO_HEADING));
    productLabel = TextOf(d.Item(IDC_PRODUCT_LABEL));
    product = TextOf(d.Item(IDC_PRODUCT_NAME));
    versionLabel = TextOf(d.Item(IDC_VERSION_LABEL));
    version = TextOf(d.Item(IDC_PROGRAM_VERSION));
    close = TextOf(d.Item(IDOK));
    auto font = reinterpret_cast<HFONT>(::SendMessageW(d.Item(IDC_INFO_HEADING), WM_GETFONT, 0, 0));
    ::GetObjectW(font, sizeof headingFont, &headingFont);
    // Text metrics describe the font selected into a device context, so the heading's font is
    // selected for the measurement and the previous object is put back before the context is
    // released.
    HDC dc = ::GetDC(d.Item(IDC_INFO_HEADING));
    HGDIOBJ previous = ::SelectObject(dc, font);
    ::GetTextMetricsW(dc, &headingMetrics);
    ::SelectObject(dc, previous);
    ::ReleaseDC(d.Item(IDC_INFO_HEADING), dc);
    ::GetClientRect(d.Item(IDC_INFO_HEADING), &headingRect);
    RECT rect{};
    ::GetWindowRect(d.Item(IDC_INFO_HEADER), &rect);
    header = {rect.right - rect.left, rect.bottom - rect.top};
    Press(d, IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), IDOK) << "its one button closes it";
  EXPECT_EQ(heading, L"Information");
  EXPECT_EQ(productLabel, L"Product:");
  EXPECT_EQ(product, L"Perimo");
  EXPECT_EQ(versionLabel, L"Version:");
  EXPECT_EQ(version, PERIMO_TEST_PROGRAM_VERSION);
  EXPECT_EQ(close, L"Close");
  EXPECT_EQ(headingFont.lfHeight, 16);
  EXPECT_EQ(headingFont.lfWeight, FW_BOLD);
  // A client rectangle starts at 0, so `bottom` is the control's height: a cell 16 pixels high in
  // a control of 14 would fail here.
  EXPECT_GE(headingRect.bottom, headingMetrics.tmHeight) << "the heading's descenders are not cut off";
  EXPECT_EQ(header.cx, 1000) << "the header picture is shown at its own size";
  EXPECT_EQ(header.cy, 56);
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(InfoDialogTest, ShowsNoneForAProgramFileWithoutVersionInformation) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring file = std::wstring(temp) + L"perimo-without-version.exe";
  // CREATE_ALWAYS empties a file left behind by an earlier run, so the file has no version
  // resource in either case.
  framework::unique_hfile created(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(created);
  // The handle was opened without sharing; it has to be closed before the dialog can open the file
  // to look for a version.
  created.reset();

  InfoDialog dialog(nullptr, file);
  std::wstring version;
  dialog.script = [&](InfoDialog& d) {
    version = TextOf(d.Item(IDC_PROGRAM_VERSION));
    Press(d, IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(version, L"none");
  EXPECT_EQ(prompts_.messages().size(), 1u) << "the operator is told why there is no version";
  ::DeleteFileW(file.c_str());
}

TEST_F(InfoDialogTest, RunInfoDialogRunsItModally) {
  bool seen = false;
  // RunInfoDialog creates its own dialog, so no script can be attached to it. The watch has to
  // exist before the call, which blocks until the OK command sent here closes the window. `seen`
  // is set only if the window found has the version control, which tells it from some other
  // dialog.
  dialog_tests::WindowWatch watch([] { return dialog_tests::OtherDialogOfThisThread(nullptr); },
                                  [&](HWND d) {
                                    seen = ::GetDlgItem(d, IDC_PROGRAM_VERSION) != nullptr;
                                    ::SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                                  });
  ui::RunInfoDialog(nullptr);
  EXPECT_TRUE(seen);
}

}  // namespace
