// The shred warning on its real template with the shipped language packs: what it names, how each way
// out answers, when the "do not show again" box is stored, and that a hasty Enter does not erase.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "localisation/language_manager.h"
#include "settings/settings_store.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/dialogs/shred_warning/shred_warning_dialog.h"
#include "ui/dialogs/shred_warning/shred_warning_ids.h"
#include "ui/dialogs/shred_warning/warning_drive_line.h"

namespace {

// The settings store, with the language manager that names its keys.
settings::SettingsStore* Settings() {
  // Called only so that the manager is there before the store is fetched; the result is dropped.
  CTVRLanguageManager::Instance();
  return settings::GetSettingsStore();
}

// The expected strings in the tests below repeat these texts, so a change here must be made there
// too.
discovery::DriveIdentity Stick() {
  discovery::DriveIdentity drive;
  drive.deviceNumber = 2;
  drive.deviceName = L"Generic Flash Disk";
  drive.sizeText = L"7.45 GB";
  drive.serialNumber = L"ABC123";
  return drive;
}

TEST(WarningDriveLineTest, NamesTheDiskInThePacksWording) {
  // The wording differs from the built-in pattern in its words and brackets, so a match shows that
  // the pack's pattern was used.
  auto english = [](const wchar_t* key) -> std::wstring {
    if (std::wstring(key) == L"shred_warning_drive") return L"Erase {name} ({size}, {serial}) at {letters}?";
    if (std::wstring(key) == L"shred_warning_no_letter") return L"no letter";
    return L"";
  };
  // Answers each key with an empty text, as a pack without these entries would, which forces the
  // built-in pattern.
  auto none = [](const wchar_t*) { return std::wstring(); };
  discovery::DriveIdentity tricky = Stick();
  tricky.deviceName = L"{size} %s %n";  // a disk's texts are never read as places or formats
  struct Case {
    const char* name;
    discovery::DriveIdentity drive;
    std::string letters;
    std::function<std::wstring(const wchar_t*)> text;
    std::wstring expected;
  };
  const Case cases[] = {
      {"letters", Stick(), "EF", english, L"Erase Generic Flash Disk (7.45 GB, ABC123) at E:, F:?"},
      {"no letter", Stick(), "", english, L"Erase Generic Flash Disk (7.45 GB, ABC123) at no letter?"},
      {"texts of the disk", tricky, "G", english, L"Erase {size} %s %n (7.45 GB, ABC123) at G:?"},
      {"no pattern in the pack", Stick(), "E", none, L"Generic Flash Disk, 7.45 GB, ABC123, E:"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, ui::WarningDriveLine(c.drive, c.letters, c.text)) << c.name;
}

// The dialog with a script that runs once it is set up, as the operator's hands.
class ScriptedWarning : public CTVRShredWarningDlg {
 public:
  using CTVRShredWarningDlg::CTVRShredWarningDlg;
  // Runs inside OnInitDialog, before the dialog handles any input. Scripts therefore post their
  // input, and it is processed once the modal loop runs.
  std::function<void(ScriptedWarning&)> script;
  HWND focusAtStart = nullptr;
  std::wstring title, driveText, boxText, abortText, continueText;

 protected:
  BOOL OnInitDialog() override {
    // The base call comes first because it sets the texts and the focus that are recorded below.
    BOOL result = CTVRShredWarningDlg::OnInitDialog();
    // Read before the script runs, so that nothing the script does can change what is recorded.
    focusAtStart = ::GetFocus();
    title = GetWindowText();
    auto textOf = [this](int id) {
      // Zeroed, so a control that is missing or has no text gives an empty string; longer texts
      // are cut at 511 characters.
      wchar_t buffer[512] = {};
      ::GetWindowTextW(GetDlgItem(id), buffer, 512);
      return std::wstring(buffer);
    };
    driveText = textOf(IDC_SHRED_WARNING_DRIVE);
    boxText = textOf(IDC_DO_NOT_WARN_AGAIN);
    abortText = textOf(IDCANCEL);
    continueText = textOf(IDOK);
    if (script) script(*this);
    // Hands on the base's FALSE, so the focus it chose is kept.
    return result;
  }
};

// Posts a key press and its release to the window that has the focus at the time of the call,
// which at the start is Abort. In the release, the two top bits say that the key was down and is
// now going up, and the low bit is a repeat count of one.
void PostKey(WPARAM key) {
  HWND focus = ::GetFocus();
  ::PostMessageW(focus, WM_KEYDOWN, key, 1);
  ::PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}

// BM_CLICK toggles the box as a mouse click would. Posted messages keep their order, so a Tick
// followed by a Click changes the box before the dialog closes.
void Tick(ScriptedWarning& dialog) { ::PostMessageW(dialog.GetDlgItem(IDC_DO_NOT_WARN_AGAIN), BM_CLICK, 0, 0); }
void Click(ScriptedWarning& dialog, int id) { ::PostMessageW(dialog.GetDlgItem(id), BM_CLICK, 0, 0); }

// A new fixture is made for each test, but the cases looped over inside one test share it.
class ShredWarningTest : public ::testing::Test {
 protected:
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
};

// Each case checks two things: the modal result, and whether the setting was written. The three
// ways of leaving with the box ticked show that the tick alone stores nothing.
TEST_F(ShredWarningTest, OnlyContinueErasesAndOnlyContinueStoresTheBox) {
  struct Case {
    const char* name;
    std::function<void(ScriptedWarning&)> act;
    INT_PTR expectedResult;
    bool expectStored;
  };
  const Case cases[] = {
      {"Continue with the box ticked", [](ScriptedWarning& d) { Tick(d), Click(d, IDOK); }, IDOK, true},
      {"Continue", [](ScriptedWarning& d) { Click(d, IDOK); }, IDOK, false},
      {"Abort with the box ticked", [](ScriptedWarning& d) { Tick(d), Click(d, IDCANCEL); }, IDCANCEL, false},
      {"Escape with the box ticked", [](ScriptedWarning& d) { Tick(d), PostKey(VK_ESCAPE); }, IDCANCEL, false},
      {"Enter at once", [](ScriptedWarning&) { PostKey(VK_RETURN); }, IDCANCEL, false},
      // Continue has no mnemonic: neither its letter nor Alt with it erases; Escape then closes.
      {"its letter, then Escape",
       [](ScriptedWarning&) {
         // Bit 29 in the WM_SYSCHAR message marks Alt as held down. Had any of these letters
         // pressed Continue, the result would be IDOK and the case would fail.
         HWND focus = ::GetFocus();
         ::PostMessageW(focus, WM_CHAR, L'c', 1);
         ::PostMessageW(focus, WM_SYSCHAR, L'c', 1 << 29);
         ::PostMessageW(focus, WM_CHAR, L'f', 1);
         // Needed to end the case: the letters leave the dialog open, and DoModal would not return
         // without it.
         PostKey(VK_ESCAPE);
       },
       IDCANCEL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for every case, since the first one stores 1 and the following "Continue" case would
    // otherwise find it still set.
    Settings()->SetShredWarning(0);
    ScriptedWarning dialog(nullptr, Stick(), "E");
    dialog.script = c.act;
    // Blocks until the posted input closes the dialog, so the setting is read only after the
    // answer has been handled.
    EXPECT_EQ(c.expectedResult, dialog.DoModal());
    EXPECT_EQ(c.expectStored, Settings()->GetShredWarning());
  }
}

TEST_F(ShredWarningTest, ShowsItsTextsAndTheDiskWithAbortInFocus) {
  ScriptedWarning dialog(nullptr, Stick(), "EF");
  // The handle has to be taken while the dialog is open. After DoModal it serves only as a value
  // to compare with focusAtStart, as the window is gone by then.
  HWND abortButton = nullptr;
  dialog.script = [&abortButton](ScriptedWarning& d) {
    abortButton = d.GetDlgItem(IDCANCEL);
    PostKey(VK_ESCAPE);
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ(abortButton, dialog.focusAtStart);
  EXPECT_EQ(L"Warning", dialog.title);
  EXPECT_EQ(L"Do &not show this warning again", dialog.boxText);
  // The ampersand marks the letter that works with Alt, so Abort has a keyboard shortcut while
  // Continue has none.
  EXPECT_EQ(L"&Abort", dialog.abortText);
  EXPECT_EQ(L"Continue", dialog.continueText) << "no mnemonic: one stray letter never starts an erasure";
  EXPECT_EQ(L"Drive to be erased: Generic Flash Disk, 7.45 GB, serial number ABC123, E:, F:", dialog.driveText);
  // Compares the text read from the control with the string the dialog keeps, which is still there
  // after the window has closed.
  EXPECT_EQ(dialog.driveText, dialog.DriveLine());
}

}  // namespace
