// PerimoDemo.exe: the program's own window and code on a simulated machine whose USB sticks are image
// files, erased by the real engine, formatted by a stand-in for the system formatter, with settings of
// its own. Not shipped. The command line is in demo/demo_options.h; the README shows its use.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window_wiring.h"
#include "app/single_instance.h"
#include "demo/demo_dialog.h"
#include "demo/demo_options.h"
#include "demo/demo_script.h"
#include "demo/demo_sticks.h"
#include "demo/scratch_registry.h"
#include "demo/unattended_prompts.h"
#include "framework/library_search.h"
#include "framework/trace.h"
#include "framework/win_app.h"
#include "platform/simulated_machine/fake_formatter.h"
#include "platform/simulated_machine/simulated_machine.h"
#include "localisation/language_manager.h"
#include "settings/registry.h"
#include "settings/settings_store.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitNoWindow = 1;

void UseTraceFile() {
  wchar_t* folder = nullptr;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
    std::wstring path = std::wstring(folder) + L"\\Perimo Demo";
    ::CreateDirectoryW(path.c_str(), nullptr);
    framework::SetTraceFile(path + L"\\PerimoDemo.log");
  }
  ::CoTaskMemFree(folder);
}

// A problem the demo cannot start with: on the console for scripts, and in a box for an operator.
void TellProblem(const std::wstring& text, bool unattended) {
  framework::Trace(L"Demo: %ls", text.c_str());
  std::fwprintf(stderr, L"PerimoDemo: %ls\n", text.c_str());
  if (!unattended) ::MessageBoxW(nullptr, text.c_str(), L"Perimo Demo", MB_OK | MB_ICONERROR);
}

// The settings the command line asks for, in the demo's scratch registry.
void ApplySettings(const demo::DemoOptions& options) {
  // The language manager names the settings' keys: it must be there before anything is stored.
  CTVRLanguageManager::Instance();
  settings::SettingsStore* store = settings::GetSettingsStore();
  if (!store) return;
  if (options.algorithm)
    settings::WriteRegistryDword(store->KeyPath(settings::kShreddingSubKey), L"ShredAlgo",
                                 static_cast<DWORD>(*options.algorithm), false);
  store->SetFormatDrive(options.format ? 1 : 0);
  if (options.startAuto) store->SetStartAuto(1);
  if (options.startAutoDelay)
    settings::WriteRegistryDword(store->KeyPath(settings::kSettingsSubKey), L"StartAutoDelay",
                                 static_cast<DWORD>(*options.startAutoDelay), false);
  if (!options.reportFolder.empty()) {
    wchar_t full[MAX_PATH * 4];
    const DWORD length =
        ::GetFullPathNameW(options.reportFolder.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    const std::wstring folder =
        length > 0 && length < std::size(full) ? std::wstring(full, length) : options.reportFolder;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // Read from the machine's settings (an administrator's), 64-bit view, as the program reads it.
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, store->KeyPath(settings::kSettingsSubKey).c_str(), 0, nullptr, 0,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      ::RegSetValueExW(key, L"LogPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
      ::RegCloseKey(key);
    }
  }
}

class CTVRPerimoDemoApp : public framework::CWinApp {
 public:
  demo::DemoOptions options;

  BOOL InitInstance() override {
    ::InitCommonControls();
    UseTraceFile();
    framework::CWinApp::InitInstance();
    const bool unattended = options.eraseAll || options.quitWhenDone;
    // Nobody is there to answer a prompt: each is told on standard error instead, and the run goes on.
    std::optional<demo::UnattendedPrompts> noPrompts;
    if (options.quitWhenDone) noPrompts.emplace();
    demo::ScratchRegistry registry;
    if (!registry) {
      TellProblem(L"The demo's own registry keys could not be set up.", unattended);
      exitCode_ = kExitUsage;
      return FALSE;
    }
    ApplySettings(options);

    simulated::SimulatedMachine machine;
    machine.Plug(simulated::SystemDisk());
    simulated::FakeFormatter formatter(&machine);
    std::wstring problem;
    std::vector<demo::DemoStick> sticks = options.sticks;
    if (sticks.empty())
      sticks = demo::MakeDemoSticks(demo::DefaultStickFolder(), 3, demo::kDefaultStickBytes, &problem);
    if (sticks.empty() || !demo::PlugSticks(machine, sticks, &problem)) {
      TellProblem(problem, unattended);
      exitCode_ = kExitUsage;
      return FALSE;
    }
    // Every stick the command line names, by its serial: those at start and those it plugs later.
    demo::DemoScript script(&machine, options.plugs, options.pulls);
    std::vector<std::wstring> named;
    for (std::size_t i = 0; i < sticks.size(); ++i) {
      const std::string serial = sticks[i].serial.empty() ? demo::DefaultSerial(i) : sticks[i].serial;
      named.emplace_back(serial.begin(), serial.end());
    }
    for (const std::string& serial : script.PluggedSerials()) named.emplace_back(serial.begin(), serial.end());
    for (const demo::DemoPlug& plug : options.plugs) {
      // Checked as a stick given at the start is, so that a plug that cannot happen ends the run now.
      std::wstring path, problem;
      LONGLONG size = 0;
      if (demo::CheckStickImage(plug.stick.imageFile, &path, &size, &problem)) continue;
      TellProblem(L"--plug: " + problem, unattended);
      exitCode_ = kExitUsage;
      return FALSE;
    }
    for (const demo::DemoPull& pull : options.pulls) {
      if (std::find(named.begin(), named.end(), std::wstring(pull.serial.begin(), pull.serial.end())) != named.end())
        continue;
      TellProblem(L"--pull: no stick has the serial " + std::wstring(pull.serial.begin(), pull.serial.end()),
                  unattended);
      exitCode_ = kExitUsage;
      return FALSE;
    }
    {
      DemoRun run{options.eraseAll, options.quitWhenDone, options.abortAfterSeconds, {}};
      for (std::size_t i = 0; i < sticks.size(); ++i) run.givenSticks.push_back(demo::DeviceNumberOfStick(i));
      CTVRPerimoDemoDlg dialog(std::move(run));
      dialog.SetScript(std::move(script), std::move(named));
      dialog.SetBringToFrontMessage(bringToFrontMessage);
      // Settings, About and Update as in the program.
      MainWindowWiring wiring(dialog);
      dialog.SetAskBeforeClosing(!unattended);
      m_pMainWnd = &dialog;
      const INT_PTR ended = dialog.DoModal();
      m_pMainWnd = nullptr;
      exitCode_ = dialog.ExitCode();
      if (ended == -1) {
        // No window (no display): nothing was erased, and a script must not take that for success.
        TellProblem(
            L"The window could not be created (error " + std::to_wstring(::GetLastError()) + L"): nothing was erased.",
            true);
        exitCode_ = kExitNoWindow;
      }
    }
    // The dialog has ended (after every worker) and taken the services with it.
    return FALSE;
  }

  int ExitInstance() override { return exitCode_; }

  int exitCode_ = 0;
  UINT bringToFrontMessage = 0;
};

CTVRPerimoDemoApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  framework::UseSafeLibrarySearch();
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 1; words && i < count; ++i) arguments.emplace_back(words[i]);
  ::LocalFree(words);
  demo::ParsedOptions parsed = demo::ParseDemoOptions(arguments);
  if (!parsed.options) {
    bool unattended = false;
    for (const std::wstring& argument : arguments)
      unattended = unattended || argument == L"--quit-when-done" || argument == L"--erase-all";
    TellProblem(parsed.error + L"\n\n" + demo::DemoUsage(), unattended);
    return kExitUsage;
  }
  theApp.options = std::move(*parsed.options);
  // One interactive demo per session, under a name of its own (the program's own start is not held up
  // by it). Unattended runs are scripts, which may run side by side.
  const bool unattended = theApp.options.eraseAll || theApp.options.quitWhenDone;
  std::optional<SingleInstance> single;
  if (!unattended) {
    single.emplace(L"PerimoDemo");
    if (!single->IsFirst()) {
      single->BringFirstToFront();
      return 0;
    }
    theApp.bringToFrontMessage = single->BringToFrontMessage();
  }
  return framework::RunApplication(instance);
}
