// The shredding engine TVRVelmorad.dll, loaded once by the library-folder rule and held for the
// program's life: its contract is the engine's own header. What is missing (the library, or an
// export) is kept as a text for the window to tell the operator; loading never shows anything itself.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "components/engine/TVRVelmorad.h"
#include "framework/unique_resource.h"

namespace shredding {

using TVRCreateFileFn = decltype(&TVRCreateFile);
using TVRGetNrOfRoundsFn = decltype(&TVRGetNrOfRounds);
using TVRRMShredFn = decltype(&TVRRMShred);
using TVRShredTargetFn = decltype(&TVRShredTarget);

inline constexpr wchar_t kEngineLibraryName[] = L"TVRVelmorad.dll";

class EngineLibrary {
 public:
  // Loads the library from `path` (a full path, or a bare name for the program's folder); never from
  // the current directory.
  static std::shared_ptr<const EngineLibrary> Load(const std::wstring& path);

  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  // True when the library and every export the program calls are there.
  bool Complete() const noexcept { return problem_.empty(); }
  // The operator's message for what is missing, empty when complete.
  const std::wstring& Problem() const noexcept { return problem_; }

  TVRCreateFileFn createFile = nullptr;
  TVRGetNrOfRoundsFn getNrOfRounds = nullptr;
  TVRRMShredFn shred = nullptr;
  TVRShredTargetFn shredTarget = nullptr;

 private:
  EngineLibrary() = default;

  framework::unique_hmodule module_;
  std::wstring problem_;
};

// Loads a library so that the current directory can never supply it: a full path from its folder (with
// the system's folders for its dependencies), a bare name from the program's folder and the system's.
HMODULE LoadLibrarySafely(const std::wstring& path);

}  // namespace shredding
