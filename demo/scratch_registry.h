// The demo's own registry: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are redirected, for this process
// only, onto fresh keys below HKCU\Software\Tavrin Security\Perimo Demo, deleted again at the end. The
// demo thus starts from the program's defaults and never reads or changes an installed program's
// settings.
//
// The scratch key is named "<process id>-<process start time>-<random>", a name no later demo gets,
// even one with the same process id: a killed demo's settings (another report folder, another method)
// are never taken over. At start the keys of demos that no longer run are removed.
#pragma once

#include <windows.h>

#include <string>

namespace demo {

inline constexpr wchar_t kDemoRegistryRoot[] = L"Software\\Tavrin Security\\Perimo Demo";

class ScratchRegistry {
 public:
  ScratchRegistry();
  ~ScratchRegistry();
  ScratchRegistry(const ScratchRegistry&) = delete;
  ScratchRegistry& operator=(const ScratchRegistry&) = delete;

  // False when the redirection could not be made: the demo must not run then.
  explicit operator bool() const noexcept { return active_; }
  // The scratch key, below the real HKEY_CURRENT_USER.
  const std::wstring& KeyPath() const noexcept { return path_; }

 private:
  std::wstring path_;
  bool active_ = false;
};

// True when the scratch key of that name belongs to a process that still runs (the same process id
// and start time); false for a key of another form.
bool ScratchKeyOwnerRuns(const std::wstring& keyName);

// Deletes the scratch keys below kDemoRegistryRoot whose demos no longer run; the number deleted.
int RemoveStaleScratchKeys();

}  // namespace demo
