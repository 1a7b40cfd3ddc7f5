#include "update/updater.h"

#include "components/update/TVRUpdate.h"
#include "framework/service_slot.h"
#include "framework/text_format.h"
#include "framework/trace.h"
#include "framework/unique_resource.h"
#include "localisation/language_manager.h"
#include "platform/clock.h"
#include "platform/operator_prompts.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "settings/system_utilities.h"

static_assert(CTVRUpdater::kModeInstall == TVRUPDATE_MODE_INSTALL && CTVRUpdater::kModeCheck == TVRUPDATE_MODE_CHECK &&
              CTVRUpdater::kUpdateAvailable == TVRUPDATE_AVAILABLE &&
              CTVRUpdater::kNothingStarted == TVRUPDATE_NOTHING);

namespace {

framework::ServiceSlot<CTVRUpdater>& Slot() {
  static framework::ServiceSlot<CTVRUpdater> slot;
  return slot;
}

constexpr bool kMachine = true;
constexpr bool kUser = false;
constexpr int kDefaultSchedule = 2;  // weekly
constexpr std::uint32_t kSecondsPerDay = 86400;

// The library by the library-folder rule, with its export; nothing when either is missing. The prompt
// handler's export is optional.
struct LoadedUpdater {
  framework::unique_hmodule module;
  TVRUpdateFn update = nullptr;
  TVRUpdateSetPromptHandlerFn setPromptHandler = nullptr;
};

LoadedUpdater loadUpdater() {
  LoadedUpdater loaded;
  settings::SystemUtilities* utilities = settings::GetSystemUtilities();
  if (!utilities) return loaded;
  loaded.module.reset(::LoadLibraryW(utilities->GetLibraryPath(tvrupdate::kLibraryFileName).c_str()));
  if (!loaded.module) return loaded;
  loaded.update = reinterpret_cast<TVRUpdateFn>(::GetProcAddress(loaded.module.get(), tvrupdate::kExportName));
  if (!loaded.update) {
    loaded.module.reset();  // without its export the library counts as missing
    return loaded;
  }
  loaded.setPromptHandler = reinterpret_cast<TVRUpdateSetPromptHandlerFn>(
      reinterpret_cast<void*>(::GetProcAddress(loaded.module.get(), "TVRUpdateSetPromptHandler")));
  return loaded;
}

// What the library would tell the operator, told through the program's prompts. Without a feed the
// operator can do nothing about it: the library's text (which names the registry key an administrator
// sets) goes to the trace, the operator reads that updates are managed by the administrator.
// The context is the window that was active when the library was called, as the library's own boxes
// would be owned.
int __stdcall TellOperator(void* context, int reason, const wchar_t* text, const wchar_t* caption, unsigned int flags) {
  HWND owner = static_cast<HWND>(context);
  if (reason != TVRUPDATE_REASON_NO_FEED) {
    return platform::Prompts().ShowMessage(owner, text ? text : L"", caption ? caption : L"", flags);
  }
  framework::Trace(L"TVRUpdate: %ls", text ? text : L"");
  CTVRLanguageManager* languages = CTVRLanguageManager::Instance();
  const std::wstring managed = languages ? languages->GetText(L"update_managed_by_administrator") : std::wstring();
  return platform::Prompts().ShowMessage(owner, managed, caption ? caption : L"", MB_OK | MB_ICONINFORMATION);
}

// An administrator has set a feed ("FeedUrl", local machine): only then can a check run at all.
bool FeedIsSet(const std::wstring& keyPath) {
  framework::unique_hkey key;
  if (keyPath.empty() || ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                                         key.put()) != ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0, bytes = 0;
  return ::RegQueryValueExW(key.get(), tvrupdate::kFeedUrlValue, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
         type == REG_SZ && bytes > sizeof(wchar_t);
}

std::wstring productNumberText() {
  return framework::FormatText(L"0x%.8X", static_cast<unsigned>(CTVRUpdater::kProductNumber));
}

}  // namespace

CTVRUpdater* CTVRUpdater::Instance() { return Slot().Get(); }

CTVRUpdater::CTVRUpdater() {
  // Availability is a snapshot from construction. RunUpdate loads the library again, so it can
  // still return 0 later even when this probe succeeded.
  LoadedUpdater probe = loadUpdater();
  available_ = probe.update != nullptr;
}  // the probe unloads the library again

CTVRUpdater::~CTVRUpdater() { Slot().Forget(this); }

std::wstring CTVRUpdater::KeyPath() const {
  settings::SettingsStore* store = settings::GetSettingsStore();
  return store ? store->KeyPath(tvrupdate::kUpdateSubKey) : std::wstring();
}

bool CTVRUpdater::IsHidden() const { return settings::ReadRegistryDword(KeyPath(), L"HideUpdate", kMachine) == 1; }

bool CTVRUpdater::IsDeactivated() const { return settings::ReadRegistryDword(KeyPath(), L"NotActivate", kUser) == 1; }

int CTVRUpdater::GetSchedule() const {
  const std::wstring key = KeyPath();
  // The 0 returned here matches no case in IsCheckDue, so a switched-off schedule is never due.
  if (settings::ReadRegistryDword(key, L"NotActivate", kUser) != 0) return 0;
  DWORD schedule = settings::ReadRegistryDword(key, L"DayCheck", kUser);  // a missing value reads as 0
  return schedule == 0 ? kDefaultSchedule : static_cast<int>(schedule);
}

void CTVRUpdater::SaveSchedule(bool activate, int schedule) const {
  const std::wstring key = KeyPath();
  settings::WriteRegistryDword(key, L"NotActivate", activate ? 0 : 1, kUser);
  // The schedule is stored even when checks are switched off; GetSchedule ignores it until
  // "NotActivate" is 0 again.
  settings::WriteRegistryDword(key, L"DayCheck", static_cast<DWORD>(schedule), kUser);
}

bool CTVRUpdater::IsCheckDue(int schedule) const {
  std::uint32_t periodDays = 0;
  switch (schedule) {
    case 1:
      periodDays = 1;
      break;
    case 2:
      periodDays = 7;
      break;
    case 3:
      periodDays = 30;
      break;
    default:
      return false;
  }
  const std::uint32_t last = settings::ReadRegistryDword(KeyPath(), L"LastUpdate", kUser);
  const auto now = static_cast<std::uint32_t>(platform::SystemClock().NowSeconds());  // the low 32 bits
  return last == 0 || static_cast<std::uint32_t>(last + periodDays * kSecondsPerDay) < now;
}

int CTVRUpdater::RunUpdate(int mode) const {
  LoadedUpdater loaded = loadUpdater();
  if (!loaded.update) return 0;
  settings::SystemUtilities* utilities = settings::GetSystemUtilities();
  settings::SettingsStore* store = settings::GetSettingsStore();
  const std::wstring folder = utilities->GetModulePath(false);
  const std::wstring version = utilities->GetFileVersionText(L"");
  const std::wstring productName = store ? store->ProductName() : std::wstring();
  const std::wstring productNumber = productNumberText();
  if (loaded.setPromptHandler) loaded.setPromptHandler(TellOperator, ::GetActiveWindow());
  int result = loaded.update(0, folder.c_str(), productNumber.c_str(), productName.c_str(), version.c_str(), mode, 0);
  if (loaded.setPromptHandler) loaded.setPromptHandler(nullptr, nullptr);
  framework::Trace(L"TVRUpdate: %d", result);
  // A check has run only where there is a feed to look at: then the schedule starts again from now.
  const std::wstring key = KeyPath();
  if (mode == kModeCheck && FeedIsSet(key)) {
    const auto now = static_cast<std::uint32_t>(platform::SystemClock().NowSeconds());  // the low 32 bits
    settings::WriteRegistryDword(key, L"LastUpdate", now, kUser);
  }
  return result;
}  // the library is unloaded here
