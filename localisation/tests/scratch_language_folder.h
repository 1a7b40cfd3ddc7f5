// A scratch folder that the (scratch) registry names as the language library's folder, for tests that
// load the real TVRLanguage.dll with packs of their choice. Packs are copied from the test packs built
// into bin/test_packs and reported by file name, so the suffix given decides their order.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "components/language/language_library.h"
#include "framework/unique_resource.h"
#include "settings/system_utilities.h"

namespace testing_support {

class ScratchLanguageFolder {
 public:
  // Needs a ScopedRegistry that outlives it.
  ScratchLanguageFolder() : bin_(settings::SystemUtilities().GetModulePath(false)) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    path_ = std::wstring(temp) + L"perimo-languages-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter) + L"\\";
    CreateDirectoryW(path_.c_str(), nullptr);
    framework::unique_hkey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, settings::kLibraryFoldersKey, 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.put(), nullptr) == ERROR_SUCCESS) {
      RegSetValueExW(key.get(), tvrlanguage::kLibraryFileName, 0, REG_SZ, reinterpret_cast<const BYTE*>(path_.c_str()),
                     static_cast<DWORD>((path_.size() + 1) * sizeof(wchar_t)));
    }
  }
  // Every module loaded from the folder must be unloaded first.
  ~ScratchLanguageFolder() {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(path_.c_str());
  }
  ScratchLanguageFolder(const ScratchLanguageFolder&) = delete;
  ScratchLanguageFolder& operator=(const ScratchLanguageFolder&) = delete;

  const std::wstring& path() const { return path_; }
  const std::wstring& bin() const { return bin_; }

  bool copy(const std::wstring& source, const std::wstring& name) {
    std::wstring target = path_ + name;
    if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) return false;
    files_.push_back(target);
    return true;
  }
  bool addLibrary() { return copy(bin_ + tvrlanguage::kLibraryFileName, tvrlanguage::kLibraryFileName); }
  bool addPack(const std::wstring& testPack, const std::wstring& suffix) {
    return copy(bin_ + L"test_packs\\test_pack_" + testPack + L".dll", L"TVRLanguageKortel_" + suffix + L".dll");
  }

  // What a user chose earlier, stored through the library as the settings window does.
  bool storePreference(const wchar_t* code) const {
    framework::unique_hmodule library(LoadLibraryW((path_ + tvrlanguage::kLibraryFileName).c_str()));
    auto set =
        library
            ? reinterpret_cast<tvrlanguage::SetCurrentLanguageFn>(GetProcAddress(library.get(), "SetCurrentLanguage"))
            : nullptr;
    if (!set) return false;
    set(0, code);
    return true;
  }

 private:
  std::wstring bin_;
  std::wstring path_;
  std::vector<std::wstring> files_;
};

}  // namespace testing_support
