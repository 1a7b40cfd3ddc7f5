// The main window's layout and skin on its real template: the header buttons in the top right corner,
// the grey panel with the info texts, the bottom strip hidden, the header buttons' tiles and the
// updater's start-up check, the bottom picture following the header buttons' hover, the extra-field
// columns.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdlib>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/header_commands.h"
#include "app/main_window_layout.h"
#include "app/tests/window_driver.h"
#include "localisation/language_manager.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "reports/extra_field_list.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"
#include "ui/controls/drive_list/drive_list_columns.h"
#include "update/updater.h"

// Rectangles compare and print as such in the expectations below.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// GoogleTest finds this function and the comparison above by argument-dependent lookup in the
// namespace of RECT, which is the global one. Both must therefore stand outside the unnamed
// namespace below.
void PrintTo(const RECT& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

using window_test::DrivenDialog;

// An updater that answers as told and notes what it was asked.
class FakeUpdater final : public UpdateService {
 public:
  bool available = true;
  bool hidden = false;
  bool due = true;
  int askAnswer = CTVRUpdater::kUpdateAvailable;  // the check's answer
  int updateAnswer = 1;                           // the installation's: started
  std::vector<int> runs;
  std::vector<int> schedulesAsked;

  bool IsAvailable() override { return available; }
  bool IsHidden() override { return hidden; }
  int GetSchedule() override { return 2; }
  bool IsCheckDue(int schedule) override {
    schedulesAsked.push_back(schedule);
    return due;
  }
  int RunUpdate(int mode) override {
    runs.push_back(mode);
    return mode == CTVRUpdater::kModeCheck ? askAnswer : updateAnswer;
  }
};

class MainWindowTest : public ::testing::Test {
 protected:
  // The disks are plugged in before a test body creates its dialog, so they are there when the
  // window opens.
  MainWindowTest() {
    machine.Plug(simulated::SystemDisk());
    // One stick, so the insert prompt stays hidden.
    machine.Plug(simulated::UsbStick(2, "MW00000001", 8'004'304'896, L'E'));
  }

  // The pixel of the window's client area at `point`, as it is on the screen.
  static COLORREF Pixel(HWND window, POINT point) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // RDW_UPDATENOW has the painting done before RedrawWindow returns, so the pixel read here
    // belongs to the finished picture and not to an earlier one.
    HDC dc = ::GetDC(window);
    const COLORREF colour = ::GetPixel(dc, point.x, point.y);
    ::ReleaseDC(window, dc);
    return colour;
  }

  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  simulated::SimulatedMachine machine;
};

TEST_F(MainWindowTest, HeaderButtonsStandSideBySideInTheTopRightCornerAndTheBottomStripIsHidden) {
  DrivenDialog dialog;
  RECT client{}, settings{}, about{}, update{};
  SIZE outer{}, templateOuter{};
  std::vector<int> visibleStrip;
  std::wstring captions;
  dialog.script = [&](DrivenDialog& d) {
    d.onWindowThread([&] {
      HWND window = d.GetSafeHwnd();
      ::GetClientRect(window, &client);
      captions = d.SettingsButton().GetWindowText() + L"|" + d.AboutButton().GetWindowText() + L"|" +
                 d.UpdateButton().GetWindowText();
      settings = DrivenDialog::placeIn(d.SettingsButton().GetSafeHwnd(), window);
      about = DrivenDialog::placeIn(d.AboutButton().GetSafeHwnd(), window);
      update = DrivenDialog::placeIn(d.UpdateButton().GetSafeHwnd(), window);
      const RECT frame = d.GetWindowRect();
      outer = SIZE{frame.right - frame.left, frame.bottom - frame.top};
      RECT units{0, 0, 648, 394};
      ::MapDialogRect(window, &units);
      ::AdjustWindowRectEx(&units, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
      templateOuter = SIZE{units.right - units.left, units.bottom - units.top};
      for (int id : {IDC_BOTTOM_PICTURE, IDC_BOTTOM_LOGO, IDC_BOTTOM_LEFT_STRIP, IDC_BOTTOM_MIDDLE_STRIP}) {
        if (::IsWindowVisible(::GetDlgItem(window, id))) visibleStrip.push_back(id);
      }
    });
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  // Settings (133 wide) at the right edge, About (110) to its left, Update (the blank tile, 110) left of it.
  EXPECT_EQ((RECT{client.right - 133, 0, client.right, 108}), settings);
  EXPECT_EQ((RECT{client.right - 243, 0, client.right - 133, 108}), about);
  EXPECT_EQ((RECT{client.right - 353, 0, client.right - 243, 108}), update);
  EXPECT_TRUE(visibleStrip.empty()) << "first visible bottom-strip control: " << visibleStrip[0];
  // Their names for screen readers, with the mnemonics, from the language pack.
  EXPECT_EQ(L"&Settings|&About|&Update", captions);
  EXPECT_EQ(templateOuter.cx, outer.cx);
  EXPECT_EQ(templateOuter.cy - 32, outer.cy) << "the bottom strip's height is cut off";
}

// The window opens centred on its monitor at its smallest size; it can be minimised and resized, and
// its parts follow: the list the width and the height, the header buttons the right edge, the panel's
// texts its centre and the list's bottom.
TEST_F(MainWindowTest, TheWindowResizesFromItsOpeningSizeUpAndItsPartsFollow) {
  DrivenDialog dialog;
  LONG_PTR style = 0;
  RECT opened{}, work{}, shrunk{}, client{}, grownClient{};
  RECT list{}, grownList{}, info{}, grownInfo{}, settings{}, grownSettings{};
  dialog.script = [&](DrivenDialog& d) {
    d.onWindowThread([&] {
      HWND window = d.GetSafeHwnd();
      style = ::GetWindowLongPtrW(window, GWL_STYLE);
      opened = d.GetWindowRect();
      MONITORINFO monitor{sizeof monitor};
      ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
      work = monitor.rcWork;
      ::GetClientRect(window, &client);
      list = DrivenDialog::placeIn(d.list(), window);
      info = DrivenDialog::placeIn(::GetDlgItem(window, IDC_INFO_TEXT), window);
      settings = DrivenDialog::placeIn(d.SettingsButton().GetSafeHwnd(), window);
      ::SetWindowPos(window, nullptr, 0, 0, opened.right - opened.left + 100, opened.bottom - opened.top + 150,
                     SWP_NOMOVE | SWP_NOZORDER);
      ::GetClientRect(window, &grownClient);
      grownList = DrivenDialog::placeIn(d.list(), window);
      grownInfo = DrivenDialog::placeIn(::GetDlgItem(window, IDC_INFO_TEXT), window);
      grownSettings = DrivenDialog::placeIn(d.SettingsButton().GetSafeHwnd(), window);
      ::SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
      shrunk = d.GetWindowRect();
    });
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  const int width = opened.right - opened.left;
  const int height = opened.bottom - opened.top;
  if (width <= work.right - work.left && height <= work.bottom - work.top) {
    EXPECT_LE(std::abs((opened.left - work.left) - (work.right - opened.right)), 1) << "centred across";
    EXPECT_LE(std::abs((opened.top - work.top) - (work.bottom - opened.bottom)), 1) << "centred down";
  }
  EXPECT_EQ(grownClient.right, client.right + 100);
  EXPECT_EQ(grownClient.bottom, client.bottom + 150);
  EXPECT_EQ((RECT{list.left, list.top, list.right + 100, list.bottom + 150}), grownList);
  EXPECT_EQ((RECT{settings.left + 100, 0, settings.right + 100, settings.bottom}), grownSettings);
  EXPECT_EQ((RECT{info.left + 50, info.top + 150, info.right + 50, info.bottom + 150}), grownInfo);
  EXPECT_EQ(width, shrunk.right - shrunk.left) << "never narrower than it opened";
  EXPECT_EQ(height, shrunk.bottom - shrunk.top) << "never lower than it opened";
}

TEST_F(MainWindowTest, InfoTextsLieOnTheGreyPanelBelowTheListAndArePaintedGrey) {
  DrivenDialog dialog;
  RECT client{}, list{}, info{}, warning{}, panel{};
  COLORREF inPanel = 0, inInfoText = 0, besidePanel = 0;
  std::wstring infoText;
  dialog.script = [&](DrivenDialog& d) {
    d.onWindowThread([&] {
      HWND window = d.GetSafeHwnd();
      ::GetClientRect(window, &client);
      list = DrivenDialog::placeIn(d.list(), window);
      info = DrivenDialog::placeIn(::GetDlgItem(window, IDC_INFO_TEXT), window);
      warning = DrivenDialog::placeIn(::GetDlgItem(window, IDC_WARNING_TEXT), window);
      panel = layout::PanelRect(client.right, SIZE{960, 190}, layout::kPanelTop);  // the packs' "info_bkg"
      infoText = framework::CWnd::FromHandlePermanent(::GetDlgItem(window, IDC_INFO_TEXT))->GetWindowText();
      inPanel = Pixel(window, POINT{panel.left + 20, panel.bottom - 12});
      inInfoText = Pixel(window, POINT{info.left + 2, info.bottom - 2});  // below its last line
      besidePanel = Pixel(window, POINT{2, panel.top + 40});
    });
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ(layout::kPanelTop, panel.top);
  EXPECT_LT(list.bottom, panel.top) << "the panel is below the list";
  for (const RECT& text : {info, warning}) {
    EXPECT_GE(text.left, panel.left);
    EXPECT_LE(text.right, panel.right);
    EXPECT_GE(text.top, panel.top);
    EXPECT_LE(text.bottom, panel.bottom);
  }
  EXPECT_LT(info.right, warning.left) << "side by side";
  EXPECT_EQ(RGB(233, 233, 233), inPanel);
  EXPECT_EQ(RGB(233, 233, 233), inInfoText);
  EXPECT_EQ(RGB(255, 255, 255), besidePanel);
  // The default method's description (no settings stored).
  EXPECT_NE(std::wstring::npos, infoText.find(L"NIST")) << std::string(infoText.begin(), infoText.end());
}

// The program's own tiles: the blank Settings tile (133 x 108) when the settings are hidden, the blank
// Update tile (110 x 108) without a usable updater; both buttons then do not react.
TEST_F(MainWindowTest, HiddenSettingsAndNoUpdaterShowTheProgramsBlankTiles) {
  struct Case {
    const char* name;
    bool hideSettings;
    std::unique_ptr<FakeUpdater> updater;  // none: no updater at all
    bool settingsBlank;
    bool updateBlank;
  };
  auto updater = [](bool available, bool hidden) {
    auto fake = std::make_unique<FakeUpdater>();
    fake->available = available;
    fake->hidden = hidden;
    // No check is due, so a run noted in these cases could only come from a window that runs the
    // updater unasked.
    fake->due = false;
    return fake;
  };
  // A plain array, since a vector's initializer list would have to copy its elements and the
  // unique_ptr in Case cannot be copied. The loop takes each case by reference for the same
  // reason.
  Case cases[] = {
      {"all shown", false, updater(true, false), false, false},
      {"settings hidden", true, updater(true, false), true, false},
      {"no updater", false, nullptr, false, true},
      {"update library missing", false, updater(false, false), false, true},
      {"updates hidden", false, updater(true, true), false, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTVRLanguageManager::Instance();  // names the settings keys (the window deletes it as it closes)
    const std::wstring key = settings::GetSettingsStore()->KeyPath(settings::kSettingsSubKey);
    // Written in every round, also as 0: the scoped registry lives as long as the whole test, so
    // the 1 of "settings hidden" would otherwise still hold for the cases after it.
    ASSERT_EQ(ERROR_SUCCESS, settings::WriteRegistryDword(key, L"HideSettings", c.hideSettings ? 1 : 0, true));
    DrivenDialog dialog;
    // The case keeps ownership and outlives the dialog, which is created anew in each round. For
    // "no updater" this passes null. It has to come before DoModal, because the start-up check
    // belongs to the opening of the window.
    dialog.SetUpdateService(c.updater.get());
    COLORREF settingsCorner = 0, updateCorner = 0;
    bool settingsEnabled = false, updateEnabled = false;
    dialog.script = [&](DrivenDialog& d) {
      d.onWindowThread([&] {
        settingsCorner = Pixel(d.SettingsButton().GetSafeHwnd(), POINT{3, 3});
        updateCorner = Pixel(d.UpdateButton().GetSafeHwnd(), POINT{3, 3});
        settingsEnabled = d.SettingsButton().IsWindowEnabled();
        updateEnabled = d.UpdateButton().IsWindowEnabled();
      });
    };
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    constexpr COLORREF kBlankTile = RGB(48, 68, 96);  // res/tools/make_bitmaps.py
    constexpr COLORREF kPackTile = RGB(22, 43, 72);   // the packs' header navy
    EXPECT_EQ(c.settingsBlank ? kBlankTile : kPackTile, settingsCorner);
    EXPECT_EQ(c.updateBlank ? kBlankTile : kPackTile, updateCorner);
    EXPECT_EQ(!c.settingsBlank, settingsEnabled);
    EXPECT_EQ(!c.updateBlank, updateEnabled);
    // Without an updater there is no record to look at.
    if (c.updater) {
      EXPECT_TRUE(c.updater->runs.empty()) << "no check is due, nothing clicked";
      if (c.updateBlank) {
        EXPECT_TRUE(c.updater->schedulesAsked.empty()) << "no check without the feature";
      }
    }
  }
}

TEST_F(MainWindowTest, StartUpUpdateCheckAsksAndAnAcceptedUpdateClosesTheWindow) {
  struct Case {
    const char* name;
    bool due;
    int askAnswer;
    int operatorAnswer;  // 0: no question expected
    int updateAnswer;
    std::vector<int> runs;
    INT_PTR ended;
  };
  constexpr int kAvailable = CTVRUpdater::kUpdateAvailable;
  constexpr int kCheck = CTVRUpdater::kModeCheck;
  constexpr int kInstall = CTVRUpdater::kModeInstall;
  const std::vector<Case> cases = {
      {"not due", false, kAvailable, 0, 1, {}, IDCANCEL},
      {"nothing new", true, CTVRUpdater::kNothingStarted, 0, 1, {kCheck}, IDCANCEL},
      {"declined", true, kAvailable, IDNO, 1, {kCheck}, IDCANCEL},
      {"accepted, installer not started",
       true,
       kAvailable,
       IDYES,
       CTVRUpdater::kNothingStarted,
       {kCheck, kInstall},
       IDCANCEL},
      {"accepted", true, kAvailable, IDYES, 1, {kCheck, kInstall}, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FakePrompts answers;
    if (c.operatorAnswer) answers.AnswerNextMessageWith(c.operatorAnswer);
    FakeUpdater updater;
    updater.due = c.due;
    updater.askAnswer = c.askAnswer;
    updater.updateAnswer = c.updateAnswer;
    DrivenDialog dialog;
    dialog.SetUpdateService(&updater);
    // An accepted update closes the window by itself; otherwise it stays open after the answer.
    dialog.drive = c.ended != IDOK;
    dialog.script = [](DrivenDialog& d) { EXPECT_TRUE(d.waitForUpdateCheck()); };
    EXPECT_EQ(c.ended, dialog.DoModal());
    EXPECT_EQ(1, dialog.updateChecksDone.load());
    EXPECT_EQ(0, dialog.RunningWorkers());
    EXPECT_EQ(c.runs, updater.runs);
    EXPECT_EQ(std::vector<int>{2}, updater.schedulesAsked);
    const auto messages = answers.messages();
    ASSERT_EQ(c.operatorAnswer ? 1u : 0u, messages.size());
    if (c.operatorAnswer) {
      EXPECT_EQ(L"A new version of Perimo is available. Do you want to install it now?", messages[0].text);
      EXPECT_EQ(L"Perimo", messages[0].caption);
      EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), messages[0].flags);
    }
  }
}

// The Update button runs the updater once; when it started the installer ("close now"), the window
// closes as after an accepted start-up update, so that the installer need not wait for the program.
TEST_F(MainWindowTest, TheUpdateButtonRunsTheUpdaterOnceAndClosesWhenTheInstallerStarted) {
  struct Case {
    const char* name;
    int updateAnswer;
    INT_PTR ended;
  };
  const Case cases[] = {
      {"nothing started", 0, IDCANCEL},
      {"installer started", 1, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUpdater updater;
    updater.due = false;
    updater.updateAnswer = c.updateAnswer;
    DrivenDialog dialog;
    dialog.SetUpdateService(&updater);
    dialog.script = [&](DrivenDialog& d) {
      ::SendMessageW(d.UpdateButton().GetSafeHwnd(), BM_CLICK, 0, 0);
      if (c.ended != IDOK) d.drainPosted();  // a closed window answers nothing more
    };
    EXPECT_EQ(c.ended, dialog.DoModal());
    EXPECT_EQ(std::vector<int>{0}, updater.runs);
    EXPECT_EQ(0, dialog.RunningWorkers());
  }
}

// A check whose feed never answers (the library waits for it for seconds): the window is shown and
// answers at once; the answer and the question come later. Closing while the check still waits ends
// the window only after the check's worker has ended, and the late answer asks nothing.
class SilentFeedUpdater final : public UpdateService {
 public:
  // How long the check waits before it gives up, unless released earlier.
  explicit SilentFeedUpdater(DWORD giveUpMs) : giveUpMs_(giveUpMs) {}
  framework::unique_handle release{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<bool> checking{false};
  std::atomic<bool> checkEnded{false};
  std::atomic<DWORD> checkThread{0};

  bool IsAvailable() override { return true; }
  bool IsHidden() override { return false; }
  int GetSchedule() override { return 2; }
  bool IsCheckDue(int) override { return true; }
  int RunUpdate(int mode) override {
    if (mode != CTVRUpdater::kModeCheck) return CTVRUpdater::kNothingStarted;
    checkThread = ::GetCurrentThreadId();
    checking = true;
    ::WaitForSingleObject(release.get(), giveUpMs_);
    checking = false;
    checkEnded = true;
    return CTVRUpdater::kUpdateAvailable;
  }

 private:
  DWORD giveUpMs_;
};

TEST_F(MainWindowTest, AStartUpCheckWhoseFeedNeverAnswersLeavesTheWindowResponsive) {
  testing_support::FakePrompts answers;
  answers.AnswerNextMessageWith(IDNO);
  SilentFeedUpdater updater(10000);
  DrivenDialog dialog;
  dialog.SetUpdateService(&updater);
  DWORD windowThread = 0;
  bool visible = false, heldWhileAnswering = false;
  double roundTripMs = 0;
  size_t questionsBeforeAnswer = 0;
  dialog.script = [&](DrivenDialog& d) {
    const DWORD from = ::GetTickCount();
    d.onWindowThread([&] {
      windowThread = ::GetCurrentThreadId();
      visible = ::IsWindowVisible(d.GetSafeHwnd()) != FALSE;
    });
    roundTripMs = static_cast<double>(::GetTickCount() - from);
    heldWhileAnswering = updater.checking;
    questionsBeforeAnswer = answers.messages().size();
    ::SetEvent(updater.release.get());  // the feed gives up
    EXPECT_TRUE(d.waitForUpdateCheck());
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(visible);
  EXPECT_TRUE(heldWhileAnswering) << "the window answered only after the check";
  EXPECT_LT(roundTripMs, 1000.0);
  EXPECT_NE(windowThread, updater.checkThread.load());
  EXPECT_EQ(0u, questionsBeforeAnswer);
  ASSERT_EQ(1u, answers.messages().size()) << "the question once the answer came";
  EXPECT_EQ(L"A new version of Perimo is available. Do you want to install it now?", answers.messages()[0].text);
}

TEST_F(MainWindowTest, ClosingWhileTheStartUpCheckWaitsForItsFeedWaitsForTheCheck) {
  testing_support::FakePrompts answers;
  SilentFeedUpdater updater(1500);  // never released: it gives up on its own
  DrivenDialog dialog;
  dialog.SetUpdateService(&updater);
  bool heldAtClose = false;
  dialog.script = [&](DrivenDialog&) { heldAtClose = updater.checking; };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(heldAtClose);
  EXPECT_TRUE(updater.checkEnded) << "the window ended before the check's worker";
  EXPECT_EQ(0, dialog.RunningWorkers());
  EXPECT_TRUE(answers.messages().empty()) << "a closing window leaves the late answer alone";
}

// Real mouse input over the header buttons: the (hidden) bottom picture follows the hover.
TEST_F(MainWindowTest, TheBottomPictureFollowsTheHeaderButtonsHover) {
  DrivenDialog dialog;
  // Needed for the hover over Update: without a usable updater that button is disabled.
  FakeUpdater updater;
  updater.due = false;
  dialog.SetUpdateService(&updater);
  std::vector<std::wstring> keys;
  dialog.script = [&](DrivenDialog& d) {
    auto centre = [&](CTVRImageButton& button) {
      const RECT rect = button.GetWindowRect();
      return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    };
    auto moveTo = [&](POINT screen) {
      INPUT input{};
      input.type = INPUT_MOUSE;
      // Absolute mouse input runs from 0 to 65535 across the primary screen, whatever its
      // resolution. On a screen 1920 wide, x = 960 becomes 32785 and the last pixel, 1919, becomes
      // 65535. The 0.5 rounds to the nearest value, as the cast alone would cut off.
      input.mi.dx = static_cast<LONG>((screen.x * 65535.0) / (::GetSystemMetrics(SM_CXSCREEN) - 1) + 0.5);
      input.mi.dy = static_cast<LONG>((screen.y * 65535.0) / (::GetSystemMetrics(SM_CYSCREEN) - 1) + 0.5);
      input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
      ::SendInput(1, &input, sizeof input);
    };
    // Waits (up to 3 s) until the window shows `key`, and notes what it shows.
    auto shows = [&](const std::wstring& key) {
      std::wstring now;
      for (int i = 0; i < 300; ++i) {
        d.onWindowThread([&] { now = d.BottomPictureKey(); });
        if (now == key) break;
        ::Sleep(10);
      }
      // Noted even when the time is up, so keys gets one entry per step and a mismatch in the
      // final comparison shows which step failed and what the window showed instead.
      keys.push_back(now);
    };
    // Other test programs may show windows on the same display at the same place: ours stays on top.
    d.onWindowThread(
        [&] { ::SetWindowPos(d.GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); });
    const RECT list = d.DriveList().GetWindowRect();
    // In screen coordinates, like the button centres: just below the list and so well away from
    // the header at the top.
    const POINT away{(list.left + list.right) / 2, list.bottom + 10};
    // Each move is followed by its wait. Windows merges mouse moves that are still pending, so
    // moves sent in quick succession could skip a button altogether.
    moveTo(centre(d.AboutButton()));
    shows(L"bott_middle_about");
    moveTo(away);
    shows(L"bott_middle");
    moveTo(centre(d.SettingsButton()));
    shows(L"bott_middle_settings");
    // Away between two buttons: a leave reported late by one button would say Normal over the other.
    moveTo(away);
    shows(L"bott_middle");
    moveTo(centre(d.UpdateButton()));
    shows(L"bott_middle_update");
    moveTo(away);
    shows(L"bott_middle");
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  const std::vector<std::wstring> expected = {L"bott_middle_about", L"bott_middle",        L"bott_middle_settings",
                                              L"bott_middle",       L"bott_middle_update", L"bott_middle"};
  EXPECT_EQ(expected, keys);
}

std::shared_ptr<const reports::ExtraFieldList> TwoFields() {
  reports::ExtraField first;
  first.title = L"Asset tag";
  first.width = 120;
  first.mandatory = 1;
  reports::ExtraField second;
  second.title = L"Ticket";
  second.width = 90;
  auto fields = std::make_shared<reports::ExtraFieldList>(std::vector<reports::ExtraField>{first, second});
  return fields;
}

TEST_F(MainWindowTest, ExtraFieldsAreColumnsFromIndexTenInTheirOrderAndFollowANewDefinition) {
  DrivenDialog dialog;
  int loads = 0;
  dialog.SetExtraFieldLoader([&loads]() -> std::shared_ptr<const reports::ExtraFieldList> {
    // The first call delivers two fields, each later one only Department. The reload in the script
    // thus sees a changed definition.
    if (loads++ == 0) return TwoFields();
    reports::ExtraField department;
    department.title = L"Department";
    department.width = 100;
    return std::make_shared<reports::ExtraFieldList>(std::vector<reports::ExtraField>{department});
  });
  auto columns = [](DrivenDialog& d) {
    std::vector<std::pair<std::wstring, int>> found;
    // Starts behind the fixed columns, so only the extra-field columns are collected, in the
    // list's own order.
    for (int column = ui::kFixedColumnCount; column < d.DriveList().GetColumnCount(); ++column) {
      wchar_t text[64] = {};
      LVCOLUMNW info{};
      info.mask = LVCF_TEXT | LVCF_WIDTH;
      info.pszText = text;
      info.cchTextMax = 64;
      ::SendMessageW(d.list(), LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
      // The pair copies the text into a wstring, so the buffer can be reused for the next column.
      found.emplace_back(text, info.cx);
    }
    return found;
  };
  std::vector<std::pair<std::wstring, int>> first, second;
  size_t boxesAfter = 0;
  dialog.script = [&](DrivenDialog& d) {
    // The list is painted with the old definition first and again after the reload, so the boxes
    // counted at the end belong to a row that has lived through the change.
    d.paintList();
    d.onWindowThread([&] {
      first = columns(d);
      d.ReloadExtraFieldColumns();
      second = columns(d);
    });
    d.paintList();
    d.onWindowThread([&] { boxesAfter = d.DriveList().RowControls(0)->extraFieldEdits.size(); });
  };
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  const std::vector<std::pair<std::wstring, int>> two = {{L"Asset tag", 120}, {L"Ticket", 90}};
  const std::vector<std::pair<std::wstring, int>> one = {{L"Department", 100}};
  EXPECT_EQ(two, first);
  // Only Department is left: the reload replaces the old columns and does not append to them.
  EXPECT_EQ(one, second);
  // One box, where leftovers of the first definition would make it two or three.
  EXPECT_EQ(1u, boxesAfter) << "the row's boxes follow the definitions";
}

}  // namespace
