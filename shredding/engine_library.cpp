/*
 * Loads a DLL by a restricted search order and binds four of its exports to function pointers.
 * Load returns an object even when something is missing: the pointers concerned stay null and the
 * problem text is set, so callers test Complete() or the pointer they need. The pointers are
 * usable only while the object lives, since it owns the module.
 */
#include "shredding/engine_library.h"

#include "framework/system_error.h"
#include "framework/trace.h"

namespace shredding {

HMODULE LoadLibrarySafely(const std::wstring& path) {
  const bool bare = path.find(L'\\') == std::wstring::npos && path.find(L'/') == std::wstring::npos;
  // The folder of the DLL itself can be searched only when the path names one, so a bare name such
  // as "a.dll" goes without that flag.
  const DWORD flags =
      bare ? LOAD_LIBRARY_SEARCH_DEFAULT_DIRS : LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
  HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, flags);
  // Windows without the search flags refuses them; the program has then already taken the current
  // directory out of the search order (wWinMain).
  if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER) module = ::LoadLibraryW(path.c_str());
  return module;
}

std::shared_ptr<const EngineLibrary> EngineLibrary::Load(const std::wstring& path) {
  std::shared_ptr<EngineLibrary> engine(new EngineLibrary());
  engine->module_.reset(LoadLibrarySafely(path));
  if (!engine->module_) {
    // Taken before the trace calls, which could replace the thread's last error.
    const DWORD error = ::GetLastError();
    framework::Trace(L"Engine %ls not loaded: %ls", path.c_str(), framework::SystemErrorText(error).c_str());
    engine->problem_ = L"Could not locate necessary dll 'TVRVelmorad.dll'";
    return engine;
  }
  HMODULE module = engine->module_.get();
  auto resolve = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::GetProcAddress(module, name));
    // The first missing export names the problem; later ones leave the text alone but are still
    // looked up.
    if (!function && engine->problem_.empty()) {
      engine->problem_ = L"Could not locate necessary dll 'TVRVelmorad.dll' (" +
                         std::wstring(name, name + std::char_traits<char>::length(name)) + L")";
    }
  };
  resolve(engine->createFile, "TVRCreateFile");
  resolve(engine->getNrOfRounds, "TVRGetNrOfRounds");
  resolve(engine->shred, "TVRRMShred");
  resolve(engine->shredTarget, "TVRShredTarget");
  return engine;
}

}  // namespace shredding
