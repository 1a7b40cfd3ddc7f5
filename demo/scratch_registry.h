// The demo's own registry: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are redirected, for this process
// only, onto fresh keys below HKCU\Software\Tavrin Security\Perimo Demo, deleted again at the end. The
// demo thus starts from the program's defaults and never reads or changes an installed program's
// settings.
#pragma once

#include <windows.h>

#include <string>

namespace demo {

class ScratchRegistry {
 public:
  ScratchRegistry();
  ~ScratchRegistry();
  ScratchRegistry(const ScratchRegistry&) = delete;
  ScratchRegistry& operator=(const ScratchRegistry&) = delete;

  // False when the redirection could not be made: the demo must not run then.
  explicit operator bool() const noexcept { return active_; }

 private:
  std::wstring path_;  // below the real HKEY_CURRENT_USER
  bool active_ = false;
};

}  // namespace demo
