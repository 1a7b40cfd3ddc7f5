// The information dialog on its real template with the shipped English pack.
#include "ui/dialogs/info/info_dialog.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "framework/com_ptr.h"
#include "framework/unique_resource.h"
#include "settings/system_utilities.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/dialogs/info/info_ids.h"
#include "ui/dialogs/info/run_info_dialog.h"
#include "ui/dialogs/settings/tests/dialog_test_support.h"
#include "ui/dialogs/settings/tests/report_component_doubles.h"

namespace {

using dialog_tests::Press;
using dialog_tests::TextOf;
using InfoDialog = dialog_tests::Scripted<CTVRInfoDlg>;

// Gives each test its own registry, recorded prompts and languages, so the dialog can be compared
// with the English texts of the shipped pack.
class InfoDialogTest : public ::testing::Test {
 protected:
  InfoDialogTest() {
    languages_.AddShippedPack(L"ENU");
    languages_.Start();
  }

  // Declared first and so destroyed last: the prompts and the languages begin and end while it is
  // in place.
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
  SIZE header{}, client{};
  // The script runs while DoModal has the dialog open. It copies what it reads into locals,
  // because the controls are gone by the time the checks run.
  dialog.script = [&](InfoDialog& d) {
    heading = TextOf(d.Item(IDC_INFO_HEADING));
    productLabel = TextOf(d.Item(IDC_PRODUCT_LABEL));
    product = TextOf(d.Item(IDC_PRODUCT_NAME));
    versionLabel = TextOf(d.Item(IDC_VERSION_LABEL));
    version = TextOf(d.Item(IDC_PROGRAM_VERSION));
    close = TextOf(d.Item(IDOK));
    // The dialog owns this font, so its description is copied out before the dialog closes.
    auto font = reinterpret_cast<HFONT>(::SendMessageW(d.Item(IDC_INFO_HEADING), WM_GETFONT, 0, 0));
    ::GetObjectW(font, sizeof headingFont, &headingFont);
    HDC dc = ::GetDC(d.Item(IDC_INFO_HEADING));
    {
      // Text metrics describe the font selected into the DC, so the heading's font goes in first.
      // The inner block ends the selection before the DC is released.
      framework::select_object selected(dc, font);
      ::GetTextMetricsW(dc, &headingMetrics);
    }
    ::ReleaseDC(d.Item(IDC_INFO_HEADING), dc);
    ::GetClientRect(d.Item(IDC_INFO_HEADING), &headingRect);
    RECT rect{};
    ::GetWindowRect(d.Item(IDC_INFO_HEADER), &rect);
    header = {rect.right - rect.left, rect.bottom - rect.top};
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    const RECT inner = d.GetClientRect();
    client = {inner.right, inner.bottom};
    // Ends the modal loop; without it DoModal would wait for a user.
    Press(d, IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), IDOK) << "its one button closes it";
  EXPECT_EQ(heading, L"Information");
  EXPECT_EQ(productLabel, L"Product:");
  EXPECT_EQ(product, L"Perimo");
  EXPECT_EQ(versionLabel, L"Version:");
  EXPECT_EQ(version, PERIMO_TEST_PROGRAM_VERSION);
  EXPECT_EQ(close, L"Close");
  // Worked out from the DPI in force, so the test holds on a scaled display too: 16 at 96 DPI, 20
  // at 120 DPI.
  EXPECT_EQ(headingFont.lfHeight, MulDiv(16, static_cast<int>(framework::WindowDpi(nullptr)), 96))
      << "16 pixels at 96 DPI, as much larger as the dialog";
  EXPECT_EQ(headingFont.lfWeight, FW_BOLD);
  // tmHeight is ascent plus descent, the room one line needs.
  EXPECT_GE(headingRect.bottom, headingMetrics.tmHeight) << "the heading's descenders are not cut off";
  EXPECT_EQ(header.cx, client.cx) << "the header picture runs the dialog's whole width";
  // The header has to stay a band: its height is held to a quarter of the dialog's.
  EXPECT_LE(header.cy, client.cy / 4);
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(InfoDialogTest, ShowsNoneForAProgramFileWithoutVersionInformation) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring file = std::wstring(temp) + L"perimo-without-version.exe";
  // CREATE_ALWAYS empties a file left by an earlier run, and an empty file holds no version
  // resource.
  framework::unique_hfile created(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(created);
  // The file was opened without sharing, so the handle must be closed before the dialog can read
  // it.
  created.reset();

  InfoDialog dialog(nullptr, file);
  std::wstring version;
  dialog.script = [&](InfoDialog& d) {
    version = TextOf(d.Item(IDC_PROGRAM_VERSION));
    Press(d, IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(version, L"none");
  // The program's file goes straight to the version reader, which reports what it cannot read.
  // Component files are first checked for existence, so a missing one raises no prompt.
  EXPECT_EQ(prompts_.messages().size(), 1u) << "the operator is told why there is no version";
  ::DeleteFileW(file.c_str());
}

// Each outside component with the version of the file the program would load, "not installed" where it
// is missing; the report folder and the copyright from the pack.
TEST_F(InfoDialogTest, ListsTheComponentsVersionsTheReportFolderAndTheCopyright) {
  const std::wstring bin = dialog_tests::BinFolder();
  // The engine is registered in a folder where it is not; the updater is found next to the program.
  HKEY key = nullptr;
  // The flag picks the 64-bit registry view whatever the bitness of the test program.
  ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, settings::kLibraryFoldersKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr));
  // A registered folder gives a path with a backslash, so LibraryVersion does not turn to the
  // program's folder. No file is there, the version comes back empty, and the dialog shows "not
  // installed".
  const std::wstring nowhere = L"C:\\perimo-no-engine-here";
  ::RegSetValueExW(key, L"TVRVelmorad.dll", 0, REG_SZ, reinterpret_cast<const BYTE*>(nowhere.c_str()),
                   static_cast<DWORD>((nowhere.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);

  // Only the report component differs between the cases; the other rows must read the same in
  // both.
  struct Case {
    const char* what;
    bool component;
    std::wstring componentVersion;
  };
  const Case cases[] = {{"without the report component", false, L"not installed"},
                        {"with the report component", true, PERIMO_TEST_PROGRAM_VERSION}};
  // Made before the loop, so that COM stays initialised on this thread until the component of the
  // last case is gone.
  framework::ComApartment com(COINIT_APARTMENTTHREADED);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the dialog, so the component outlives it. It stays null in the first case.
    std::unique_ptr<dialog_tests::RealReportComponent> component;
    if (c.component) component = std::make_unique<dialog_tests::RealReportComponent>();
    std::map<int, std::wstring> texts;
    InfoDialog dialog;
    dialog.script = [&](InfoDialog& d) {
      for (int id = IDC_ENGINE_LABEL; id <= IDC_COPYRIGHT; ++id) texts[id] = TextOf(d.Item(id));
      Press(d, IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(texts[IDC_ENGINE_LABEL], L"Erasure engine:");
    EXPECT_EQ(texts[IDC_ENGINE_VERSION], L"not installed");
    EXPECT_EQ(texts[IDC_LANGUAGE_LIBRARY_LABEL], L"Language library:");
    EXPECT_EQ(texts[IDC_LANGUAGE_LIBRARY_VERSION], PERIMO_TEST_PROGRAM_VERSION);
    EXPECT_EQ(texts[IDC_LANGUAGE_PACK_LABEL], L"Language pack:");
    EXPECT_EQ(texts[IDC_LANGUAGE_PACK_VERSION], PERIMO_TEST_PROGRAM_VERSION);
    EXPECT_EQ(texts[IDC_REPORT_COMPONENT_LABEL], L"Report component:");
    EXPECT_EQ(texts[IDC_REPORT_COMPONENT_VERSION], c.componentVersion);
    EXPECT_EQ(texts[IDC_UPDATER_LABEL], L"Updater:");
    EXPECT_EQ(texts[IDC_UPDATER_VERSION], PERIMO_TEST_PROGRAM_VERSION);
    EXPECT_EQ(texts[IDC_REPORT_FOLDER_LABEL], L"Report folder:");
    EXPECT_EQ(texts[IDC_REPORT_FOLDER].back(), L'\\');
    EXPECT_NE(texts[IDC_REPORT_FOLDER].find(L"\\Tavrin Security\\Perimo\\Logs\\"), std::wstring::npos)
        << "the folder reports go to";
    EXPECT_NE(texts[IDC_COPYRIGHT].find(L"Tavrin Security"), std::wstring::npos);
  }
  // The prompts are collected over both cases, so neither may raise one.
  EXPECT_TRUE(prompts_.messages().empty()) << "a missing component is no error";
}

TEST_F(InfoDialogTest, TheHeadingGrowsWithTheDpiOfTheMonitorItMovesTo) {
  InfoDialog dialog;
  LONG height = 0;
  dialog.script = [&](InfoDialog& d) {
    // WM_DPICHANGED carries a suggested window rectangle in lParam. Passing the present one
    // suggests no move.
    RECT place = d.GetWindowRect();
    // Both words carry the new DPI, as the system sends it. SendMessage returns once the dialog
    // has handled the message, so the heading's new font can be read straight after.
    d.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&place));
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(d.Item(IDC_INFO_HEADING), WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    height = font.lfHeight;
    Press(d, IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // 16 * 144 / 96 = 24.
  EXPECT_EQ(height, 24) << "16 pixels at 96 DPI";
}

TEST_F(InfoDialogTest, RunInfoDialogRunsItModally) {
  bool seen = false;
  // RunInfoDialog makes its own dialog, which leaves no place for a script. The watch is set up
  // beforehand, finds the dialog from outside and presses its button, or the call below would not
  // return.
  dialog_tests::WindowWatch watch([] { return dialog_tests::OtherDialogOfThisThread(nullptr); },
                                  [&](HWND d) {
                                    // The version control tells this dialog from another one that
                                    // might have opened.
                                    seen = ::GetDlgItem(d, IDC_PROGRAM_VERSION) != nullptr;
                                    ::SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                                  });
  ui::RunInfoDialog(nullptr);
  EXPECT_TRUE(seen);
}

}  // namespace
