#include "discovery/list_thread.h"

#include "discovery/discovery_messages.h"
#include "discovery/disk_survey.h"
#include "localisation/language_manager.h"
#include "platform/device_io.h"
#include "platform/operator_prompts.h"
#include "settings/settings_store.h"
#include "settings/system_utilities.h"

namespace {

constexpr wchar_t kEngineLibrary[] = L"TVRVelmorad.dll";

// Loads a library so that the current directory can never supply it: a full path is loaded from its
// folder (with the system's folders for its own dependencies), a bare name from the program's folder
// and the system's. Windows without the search flags refuses them; the program has then already taken
// the current directory out of the search order (wWinMain).
HMODULE LoadLibrarySafely(const std::wstring& path) {
  const bool bare = path.find(L'\\') == std::wstring::npos && path.find(L'/') == std::wstring::npos;
  const DWORD flags =
      bare ? LOAD_LIBRARY_SEARCH_DEFAULT_DIRS : LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
  HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, flags);
  if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER) module = ::LoadLibraryW(path.c_str());
  return module;
}

}  // namespace

CTVRListThread::CTVRListThread(HWND dialogWindow, framework::CListCtrl* driveList, discovery::DriveTable* driveTable,
                               BYTE show, framework::WorkerRegistry::Ticket ticket)
    : driveTable(driveTable),
      driveList(driveList),
      dialogWindow(dialogWindow),
      showFixedDrives(show),
      ticket_(std::move(ticket)) {
  utilities = settings::GetSystemUtilities();
  language = CTVRLanguageManager::Instance();
  settings = settings::GetSettingsStore();
  if (show == 0 && settings) showFixedDrives = settings->GetShowFixedDrives() ? 1 : 0;

  const std::wstring path = utilities ? utilities->GetLibraryPath(kEngineLibrary) : std::wstring(kEngineLibrary);
  const std::wstring caption = utilities ? utilities->GetProgramName() : std::wstring();
  // Never freed: every list thread loads it once more, and the process keeps it.
  HMODULE engine = LoadLibrarySafely(path);
  if (!engine) {
    platform::Prompts().ShowMessage(nullptr, L"Could not locate necessary dll 'TVRVelmorad.dll'", caption,
                                    MB_ICONERROR);
    return;
  }
  createFile = reinterpret_cast<TVRCreateFileFn>(::GetProcAddress(engine, "TVRCreateFile"));
  if (!createFile)
    platform::Prompts().ShowMessage(nullptr, L"Could not locate necessary dll 'TVRVelmorad.dll' (TVRCreateFile)",
                                    caption, MB_ICONERROR);
}

CTVRListThread::~CTVRListThread() = default;

discovery::OpenForLength CTVRListThread::OpenFunction() const {
  // The engine opens real disks only: the disks of a simulated machine are opened through it.
  if (!createFile || !platform::UsingWindowsDevices()) return {};
  TVRCreateFileFn open = createFile;
  return [open](const wchar_t* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags) {
    return open(path, access, shareMode, nullptr, disposition, flags, nullptr);
  };
}

void CTVRListThread::EnumerateDisks() {
  discovery::SurveyOptions options;
  options.showFixedDrives = showFixedDrives != 0;
  options.openForLength = OpenFunction();
  if (language) options.notAvailableText = language->GetText(L"N/A");
  std::optional<discovery::DiskSurvey> survey = discovery::SurveyDisks(platform::Devices(), options);
  if (!survey) return;  // the disks cannot be enumerated: the table stays as it is, and no message

  // The window applies the survey on its own thread: it owns the list, and it alone links records in.
  const bool any =
      ::SendMessageW(dialogWindow, discovery::WM_APPLY_DISK_SURVEY, 0, reinterpret_cast<LPARAM>(&*survey)) != 0;
  ::SendMessageW(dialogWindow, any ? discovery::WM_DRIVES_PRESENT : discovery::WM_DRIVES_NONE, 0, 0);
}

BOOL CTVRListThread::InitInstance() {
  EnumerateDisks();
  return TRUE;
}

bool CTVRListThread::PumpMessage() {
  // The whole job is done in InitInstance: the run loop ends at its first turn.
  ::PostQuitMessage(0);
  return CWinThread::PumpMessage();
}

int CTVRListThread::ExitInstance() {
  ::PostMessageW(dialogWindow, discovery::WM_LIST_THREAD_DONE, reinterpret_cast<WPARAM>(this), passNumber_);
  return CWinThread::ExitInstance();
}
