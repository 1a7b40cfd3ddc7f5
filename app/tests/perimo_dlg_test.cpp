// The main dialog on its real template: how it ends, and that it does not end under running workers.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/perimo_dlg.h"
#include "app/tests/window_driver.h"
#include "framework/win_thread.h"
#include "testing/fake_clock.h"
#include "testing/fake_prompts.h"
#include "testing/scoped_registry.h"

namespace {

using window_test::kProbe;

// The window driven from its set-up on: the script runs as the window opens, before its message loop.
class ScriptedDialog : public window_test::DrivenDialog {
 public:
  ScriptedDialog() { drive = false; }
};

HWND FocusOr(HWND dialog) {
  HWND focus = ::GetFocus();
  return focus ? focus : dialog;
}

// Keys go where the keyboard would put them: to the control with the focus, through the modal loop.
void PostKey(HWND dialog, WPARAM key) {
  HWND target = FocusOr(dialog);
  ::PostMessageW(target, WM_KEYDOWN, key, 1);
  ::PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

TEST(PerimoDialogTest, EscapeAndTheCloseButtonEndItAndEnterDoesNot) {
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
  };
  const std::vector<Case> cases = {
      // Enter comes first each time: had it ended the dialog, the probe after it would go unanswered
      // and DoModal would return IDOK.
      {"Enter, then Escape",
       [](HWND d) {
         PostKey(d, VK_RETURN);
         ::PostMessageW(d, kProbe, 0, 0);
         PostKey(d, VK_ESCAPE);
       }},
      {"Enter, then the close button",
       [](HWND d) {
         PostKey(d, VK_RETURN);
         ::PostMessageW(d, kProbe, 0, 0);
         ::PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialog dialog;
    dialog.atInit = [&](window_test::DrivenDialog& d) { c.act(d.GetSafeHwnd()); };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.probesWhileVisible, 1) << "open and visible after Enter";
  }
}

TEST(PerimoDialogTest, WindowIsBuiltFromTheTemplateWithItsControlsBound) {
  ScriptedDialog dialog;
  std::wstring caption;
  std::vector<int> missing;
  HICON bigIcon = nullptr;
  int recordsAtOpen = -1;
  dialog.atInit = [&](window_test::DrivenDialog& d) {
    recordsAtOpen = d.GetDriveTable()->count();  // the first pass has started, not yet delivered
    caption = d.GetWindowText();
    for (int id : {IDC_DRIVE_LIST, IDC_WELCOME_TEXT, IDC_SETTINGS_BUTTON, IDC_ABOUT_BUTTON, IDC_UPDATE_BUTTON,
                   IDC_BOTTOM_PICTURE, IDC_INFO_TEXT, IDC_WARNING_TEXT, IDC_HEADER_PICTURE, IDC_BOTTOM_LOGO}) {
      if (!framework::CWnd::FromHandlePermanent(d.GetDlgItem(id))) missing.push_back(id);
    }
    bigIcon = reinterpret_cast<HICON>(d.SendMessage(WM_GETICON, ICON_BIG, 0));
    d.PostMessage(WM_COMMAND, IDCANCEL);
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(caption, L"Perimo");
  EXPECT_TRUE(missing.empty()) << "first unbound control: " << (missing.empty() ? 0 : missing[0]);
  EXPECT_NE(bigIcon, nullptr);
  EXPECT_EQ(recordsAtOpen, 0);
}

// Stands in for a shred worker: runs until its record's abort flag is set, settles the record, tells
// the window on its way out (a sent message, as the real worker's is) and checks the table still exists.
class DummyShredWorker : public framework::CWinThread {
 public:
  struct Log {
    std::atomic<bool> sawAbort{false};
    std::atomic<bool> messageAnswered{false};
    std::atomic<int> recordsAtExit{-1};
    std::atomic<bool> ended{false};
  };

  DummyShredWorker(HWND window, discovery::DriveTable* table, discovery::DriveRecordPtr record,
                   framework::WorkerRegistry::Ticket ticket, Log& log)
      : window_(window), table_(table), record_(std::move(record)), ticket_(std::move(ticket)), log_(log) {}
  ~DummyShredWorker() override { log_.ended = true; }

 protected:
  BOOL InitInstance() override {
    while (!record_->abortRequested) ::Sleep(5);
    log_.sawAbort = true;
    record_->state = discovery::DriveState::Aborted;
    DWORD_PTR answer = 0;
    log_.messageAnswered = ::SendMessageTimeoutW(window_, kProbe, 0, 0, SMTO_NORMAL, 10000, &answer) != 0;
    log_.recordsAtExit = table_->count();
    ::PostQuitMessage(0);
    return TRUE;
  }

 private:
  HWND window_;
  discovery::DriveTable* table_;
  discovery::DriveRecordPtr record_;
  framework::WorkerRegistry::Ticket ticket_;  // given back as the object deletes itself
  Log& log_;
};

// A record of the window's table set Busy, with a dummy worker erasing it until it is asked to stop.
void StartDummyErasure(CTVRPerimoDlg& dialog, std::uint32_t deviceNumber, DummyShredWorker::Log& log) {
  discovery::DriveIdentity identity;
  identity.deviceNumber = deviceNumber;
  discovery::DriveRecordPtr record;
  dialog.GetDriveTable()->insertSorted(identity, &record);
  record->state = discovery::DriveState::Busy;
  ASSERT_TRUE(framework::StartWorker(std::make_unique<DummyShredWorker>(dialog.GetSafeHwnd(), dialog.GetDriveTable(),
                                                                        record, dialog.RegisterWorker(), log)));
}

TEST(PerimoDialogTest, ClosingWhileAnErasureRunsAsksThenAbortsItAndWaitsForItsWorker) {
  for (bool closeButton : {false, true}) {
    SCOPED_TRACE(closeButton ? "close button" : "Escape");
    testing_support::FakePrompts prompts;
    prompts.AnswerNextMessageWith(IDYES);
    DummyShredWorker::Log log;
    ScriptedDialog dialog;
    long runningAtStart = 0;
    long runningBefore = 0;
    dialog.atInit = [&](window_test::DrivenDialog& d) {
      runningBefore = d.RunningWorkers();  // the first discovery pass may still run
      StartDummyErasure(d, 2, log);
      runningAtStart = d.RunningWorkers();
      if (closeButton) {
        ::PostMessageW(d.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
      } else {
        PostKey(d.GetSafeHwnd(), VK_ESCAPE);
        PostKey(d.GetSafeHwnd(), VK_ESCAPE);  // impatient operator: the second one changes nothing
      }
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(runningAtStart, runningBefore + 1);
    EXPECT_TRUE(log.ended) << "the dialog ended only after its worker";
    EXPECT_TRUE(log.sawAbort);
    EXPECT_TRUE(log.messageAnswered) << "the message loop stayed alive while waiting";
    EXPECT_EQ(log.recordsAtExit.load(), 1) << "the table was intact until the worker was done";
    EXPECT_EQ(dialog.RunningWorkers(), 0);
    EXPECT_EQ(dialog.workersRefused, 1) << "no new worker starts while the window is closing";
    ASSERT_EQ(prompts.messages().size(), 1u) << "asked once";
    EXPECT_EQ(prompts.messages()[0].text, L"One erasure is running.\n\nAbort them and close?");
  }
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindVisibleWindowOf(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t caption[64] = {};
  ::GetWindowTextW(window, caption, 64);
  // The main window by its caption: the insert prompt may be shown over it.
  if (owner == search->processId && ::IsWindowVisible(window) && std::wstring(caption) == L"Perimo") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Perimo.exe beside this test program, started with no arguments; none when it cannot be started.
struct StartedProgram {
  framework::unique_handle process;
  framework::unique_handle thread;
  DWORD processId = 0;
};
StartedProgram StartProgram() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program(self);
  program = program.substr(0, program.find_last_of(L'\\') + 1) + L"Perimo.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + program + L"\"";
  StartedProgram started;
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
    return started;
  started.process.reset(process.hProcess);
  started.thread.reset(process.hThread);
  started.processId = process.dwProcessId;
  return started;
}

// The visible main window of that process, once it has one (at most 10 s), or none.
HWND WaitForMainWindow(DWORD processId) {
  WindowSearch search{processId, nullptr};
  for (int attempt = 0; attempt < 200 && !search.found; ++attempt) {
    ::EnumWindows(FindVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
    if (!search.found) ::Sleep(50);
  }
  return search.found;
}

// The program itself: it opens its main window, and the window's Escape ends the process.
TEST(PerimoProgramTest, MainWindowOpensAndEscapeEndsTheProcess) {
  StartedProgram program = StartProgram();
  ASSERT_TRUE(program.process);
  const HWND window = WaitForMainWindow(program.processId);
  ASSERT_NE(window, nullptr) << "no visible main window";
  wchar_t caption[64] = {};
  ::GetWindowTextW(window, caption, 64);
  EXPECT_STREQ(caption, L"Perimo");

  ::PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
  ASSERT_EQ(::WaitForSingleObject(program.process.get(), 10000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  ::GetExitCodeProcess(program.process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
}

// One program per session: a second start ends at once and the first window comes to the front.
TEST(PerimoProgramTest, SecondStartEndsAtOnceAndBringsTheFirstWindowToTheFront) {
  StartedProgram first = StartProgram();
  ASSERT_TRUE(first.process);
  const HWND window = WaitForMainWindow(first.processId);
  ASSERT_NE(window, nullptr) << "no visible main window";

  // Another window is in front when the operator starts the program again.
  framework::unique_hwnd other(::CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                                 nullptr, nullptr, nullptr));
  ASSERT_TRUE(other);
  ::SetForegroundWindow(other.get());
  for (int attempt = 0; attempt < 100 && ::GetForegroundWindow() != other.get(); ++attempt) ::Sleep(20);
  ASSERT_EQ(::GetForegroundWindow(), other.get());

  const DWORD startedAt = ::GetTickCount();
  StartedProgram second = StartProgram();
  ASSERT_TRUE(second.process);
  ASSERT_EQ(::WaitForSingleObject(second.process.get(), 10000), WAIT_OBJECT_0);
  EXPECT_LT(::GetTickCount() - startedAt, 5000u) << "the second start ends at once";
  DWORD exitCode = 1;
  ::GetExitCodeProcess(second.process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  // The main window, or the insert prompt it shows over itself.
  auto frontOwner = [] { return ::GetAncestor(::GetForegroundWindow(), GA_ROOTOWNER); };
  for (int attempt = 0; attempt < 100 && frontOwner() != window; ++attempt) ::Sleep(20);
  EXPECT_EQ(frontOwner(), window) << "the first window came to the front";
  EXPECT_EQ(::WaitForSingleObject(first.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first runs on";

  ::PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
  ASSERT_EQ(::WaitForSingleObject(first.process.get(), 10000), WAIT_OBJECT_0);
}

// The end of the session is held up while an erasure runs, and handled like a close when it comes.
TEST(PerimoDialogTest, SessionEndWaitsForRunningErasuresAndThenAbortsThem) {
  DummyShredWorker::Log log;
  ScriptedDialog dialog;
  LRESULT idleAnswer = -1, busyAnswer = -1;
  std::wstring reasonWhileBusy;
  dialog.atInit = [&](window_test::DrivenDialog& d) {
    idleAnswer = d.SendMessage(WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
    StartDummyErasure(d, 3, log);
    busyAnswer = d.SendMessage(WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
    reasonWhileBusy = d.ShutdownBlockReason();
    // Windows ends the session all the same.
    d.PostMessage(WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(idleAnswer, TRUE) << "nothing runs: the session may end";
  EXPECT_EQ(busyAnswer, FALSE) << "an erasure runs: Windows is asked to wait";
  EXPECT_FALSE(reasonWhileBusy.empty());
  EXPECT_TRUE(log.sawAbort) << "the end of the session aborts the erasure";
  EXPECT_TRUE(log.ended) << "and waits for its worker, which writes the report";
  EXPECT_TRUE(dialog.ShutdownBlockReason().empty());
}

// A missing engine is told once, in a box the window owns; a close request meanwhile ends the window.
TEST(PerimoDialogTest, MissingEngineIsToldOnceAndACloseMeanwhileEndsTheWindow) {
  testing_support::ScopedRegistry registry;
  testing_support::FakePrompts prompts;
  framework::unique_hkey key;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tavrin Security\\Paths\\DLLs", 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  const std::wstring nowhere = L"C:\\no such folder";
  ASSERT_EQ(::RegSetValueExW(key.get(), L"TVRVelmorad.dll", 0, REG_SZ, reinterpret_cast<const BYTE*>(nowhere.c_str()),
                             static_cast<DWORD>((nowhere.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  ScriptedDialog dialog;
  HWND dialogWindow = nullptr;
  dialog.atInit = [&](window_test::DrivenDialog& d) { dialogWindow = d.GetSafeHwnd(); };
  // The operator clicks the window's close button while the box is up.
  prompts.WhileMessageShown([](HWND owner) { ::PostMessageW(owner, WM_SYSCOMMAND, SC_CLOSE, 0); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  const auto messages = prompts.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, L"Could not locate necessary dll 'TVRVelmorad.dll'");
  EXPECT_EQ(messages[0].owner, dialogWindow) << "owned by the main window";
  EXPECT_TRUE(messages[0].flags & MB_ICONERROR);
}

// Without a usable language library the operator is told why and the program ends at once.
TEST(PerimoDialogTest, WithoutLanguagesTheOperatorIsToldAndTheWindowCloses) {
  wchar_t temp[MAX_PATH];
  ASSERT_NE(::GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"perimo-no-languages-" + std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW(folder.c_str(), nullptr);
  // The program's own library, alone in its folder: found, but with no pack beside it.
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring programFolder(self);
  programFolder.resize(programFolder.rfind(L'\\') + 1);
  const std::wstring libraryOnly = folder + L"\\with-library";
  ::CreateDirectoryW(libraryOnly.c_str(), nullptr);
  ASSERT_TRUE(
      ::CopyFileW((programFolder + L"TVRLanguage.dll").c_str(), (libraryOnly + L"\\TVRLanguage.dll").c_str(), FALSE));

  struct Case {
    std::wstring folder;
    std::wstring messageStart;
  };
  const std::vector<Case> cases = {
      {folder, L"Could not locate necessary dll 'TVRLanguage.dll'"},
      {libraryOnly, L"No language files were found! Please reinstall your product."},
  };
  for (const Case& c : cases) {
    testing_support::ScopedRegistry registry;
    testing_support::FakePrompts prompts;
    framework::unique_hkey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tavrin Security\\Paths\\DLLs", 0, nullptr, 0,
                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        ::RegSetValueExW(key.get(), L"TVRLanguage.dll", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.folder.c_str()),
                         static_cast<DWORD>((c.folder.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);

    bool opened = false;
    {
      ScriptedDialog dialog;
      dialog.atInit = [&](window_test::DrivenDialog& d) {
        opened = true;
        d.PostMessage(WM_COMMAND, IDCANCEL);  // only reached if the window stayed open
      };
      EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_TRUE(opened);  // OnInitDialog ran, and ended the dialog itself
    const auto messages = prompts.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.rfind(c.messageStart, 0), 0u)
        << std::string(messages[0].text.begin(), messages[0].text.end());
    EXPECT_TRUE(messages[0].flags & MB_ICONERROR);
  }
  ::DeleteFileW((libraryOnly + L"\\TVRLanguage.dll").c_str());
  ::RemoveDirectoryW(libraryOnly.c_str());
  ::RemoveDirectoryW(folder.c_str());
}

}  // namespace
