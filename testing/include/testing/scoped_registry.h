// Gives a test its own registry: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are redirected onto fresh
// scratch keys for the life of the object, and the scratch keys are deleted afterwards. Test programs
// share one Wine prefix, so without this they would see each other's values.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

class ScopedRegistry {
 public:
  ScopedRegistry();
  ~ScopedRegistry();
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;

  // The scratch key (below the real HKEY_CURRENT_USER) that stands in for the given predefined root.
  const std::wstring& scratchPathFor(HKEY root) const;

 private:
  std::wstring userPath_;
  std::wstring machinePath_;
};

}  // namespace testing_support
