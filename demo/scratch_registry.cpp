#include "demo/scratch_registry.h"

#include <bcrypt.h>

#include <cwchar>
#include <vector>

#include "framework/text_format.h"
#include "framework/trace.h"
#include "framework/unique_resource.h"

namespace demo {
namespace {

bool Redirect(HKEY root, const std::wstring& path) {
  HKEY scratch = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &scratch, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG result = ::RegOverridePredefKey(root, scratch);
  ::RegCloseKey(scratch);
  return result == ERROR_SUCCESS;
}

// When the process started, in 100 ns units since 1601; 0 when it cannot be asked.
unsigned long long StartTimeOf(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

unsigned long long RandomNumber() {
  unsigned long long number = 0;
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&number), sizeof number,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    // Still never the name of an earlier run of this process id: the start time is in it too.
    number = ::GetTickCount64();
  }
  return number;
}

std::wstring NewScratchName() {
  return framework::FormatText(L"%lu-%016llx-%016llx", ::GetCurrentProcessId(), StartTimeOf(::GetCurrentProcess()),
                               RandomNumber());
}

}  // namespace

bool ScratchKeyOwnerRuns(const std::wstring& keyName) {
  unsigned long processId = 0;
  unsigned long long started = 0;
  wchar_t rest[2] = {};
  if (std::swscanf(keyName.c_str(), L"%lu-%16llx-%1ls", &processId, &started, rest) != 3) return false;
  framework::unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return false;
  DWORD exitCode = 0;
  if (::GetExitCodeProcess(process.get(), &exitCode) && exitCode != STILL_ACTIVE) return false;
  return StartTimeOf(process.get()) == started;
}

int RemoveStaleScratchKeys() {
  framework::unique_hkey root;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kDemoRegistryRoot, 0, KEY_READ | KEY_WOW64_64KEY, root.put()) !=
      ERROR_SUCCESS) {
    return 0;
  }
  std::vector<std::wstring> stale;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256] = {};
    DWORD length = 256;
    if (::RegEnumKeyExW(root.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (!ScratchKeyOwnerRuns(name)) stale.emplace_back(name, length);
  }
  int removed = 0;
  for (const std::wstring& name : stale) {
    const std::wstring path = std::wstring(kDemoRegistryRoot) + L"\\" + name;
    if (::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str()) == ERROR_SUCCESS) {
      ::RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
      ++removed;
    }
  }
  if (removed > 0) framework::Trace(L"Demo: %d scratch keys of demos that no longer run removed", removed);
  return removed;
}

namespace {

// Windows lists its cryptographic providers under HKEY_LOCAL_MACHINE; the scratch hive gets them from
// the provider's own registration, so that the demo's reports are signed as on any machine.
void RegisterCryptographicProviders() {
  HMODULE provider = ::LoadLibraryW(L"rsaenh.dll");
  if (!provider) return;
  using Register = HRESULT(WINAPI*)();
  if (auto reg = reinterpret_cast<Register>(reinterpret_cast<void*>(::GetProcAddress(provider, "DllRegisterServer"))))
    reg();
  ::FreeLibrary(provider);
}

}  // namespace

ScratchRegistry::ScratchRegistry() : path_(std::wstring(kDemoRegistryRoot) + L"\\" + NewScratchName()) {
  RemoveStaleScratchKeys();
  // The machine's hive first: once the user's is redirected, HKEY_CURRENT_USER no longer names the real
  // hive under which both scratch keys live.
  active_ = Redirect(HKEY_LOCAL_MACHINE, path_ + L"\\HKLM") && Redirect(HKEY_CURRENT_USER, path_ + L"\\HKCU");
  if (!active_) framework::Trace(L"Demo: the scratch registry could not be set up");
  if (active_) RegisterCryptographicProviders();
}

ScratchRegistry::~ScratchRegistry() {
  ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
}

}  // namespace demo
