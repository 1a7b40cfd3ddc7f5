#include "demo/scratch_registry.h"

#include "framework/text_format.h"
#include "framework/trace.h"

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

}  // namespace

ScratchRegistry::ScratchRegistry()
    : path_(framework::FormatText(L"Software\\Tavrin Security\\Perimo Demo\\%lu", ::GetCurrentProcessId())) {
  // The machine's hive first: once the user's is redirected, HKEY_CURRENT_USER no longer names the real
  // hive under which both scratch keys live.
  active_ = Redirect(HKEY_LOCAL_MACHINE, path_ + L"\\HKLM") && Redirect(HKEY_CURRENT_USER, path_ + L"\\HKCU");
  if (!active_) framework::Trace(L"Demo: the scratch registry could not be set up");
}

ScratchRegistry::~ScratchRegistry() {
  ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

}  // namespace demo
