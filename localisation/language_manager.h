// CTVRLanguageManager serves every user-visible text and skin picture by key. It loads TVRLanguage.dll
// and every language pack at its creation, knows which language is current (fixed for the life of the
// process) and records a new preferred language for the next start. One instance per process.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "components/language/language_library.h"
#include "framework/unique_resource.h"

class CPictureEx;

class CTVRLanguageManager {
 public:
  // The process-wide manager, created and loaded on the first call; none when it cannot be allocated.
  static CTVRLanguageManager* Instance();

  // Releases (when not yet done) and lets the next Instance call build a new manager.
  ~CTVRLanguageManager();
  CTVRLanguageManager(const CTVRLanguageManager&) = delete;
  CTVRLanguageManager& operator=(const CTVRLanguageManager&) = delete;

  // The text for the key in the current language; empty when the key is unknown.
  std::wstring GetText(const std::wstring& key);
  // The text for the key in the language at `index` (an index outside the table means language 0).
  std::wstring GetString(int index, const std::wstring& key);
  // Determined on first use from the stored preference; it does not change afterwards.
  int GetCurrentIndex();
  // Asks the library afresh how many usable packs its folder holds; 0 without the library.
  int CountLanguageFiles();
  bool HasLanguages() const { return !entries_.empty(); }
  int LanguageCount() const { return static_cast<int>(entries_.size()); }
  // Records the language at `index` as preferred for the next start; what is shown now stays.
  bool SetLanguage(int index);
  // The bitmap for the key (index -1 = current language), owned by the caller; none when missing.
  // (windows.h makes the name LoadBitmapW everywhere, consistently.)
  HBITMAP LoadBitmap(const std::wstring& key, int index = -1);
  // Loads the picture for the key into the control and shows it; the control keeps its previous
  // picture when the key has none.
  void LoadPicture(CPictureEx& picture, const std::wstring& key, const wchar_t* type = L"JPG", int index = -1);
  // Unloads the library and every pack and forgets the process-wide instance.
  void Release();

  // The folder the library and the packs are loaded from, with its trailing backslash.
  static std::wstring LanguageFolder();

 private:
  struct LanguageEntry {
    tvrlanguage::LanguageFileInfo file{};
    framework::unique_hmodule module;
    tvrlanguage::GetBitmapIdFn getBitmapId = nullptr;
  };

  CTVRLanguageManager() = default;
  void Load();
  bool BindLibrary();
  void LoadPacks();
  LanguageEntry* EntryFor(int index);
  std::wstring LibraryPath() const;
  void ShowError(const std::wstring& text) const;

  int currentIndex_ = -1;
  std::vector<LanguageEntry> entries_;
  tvrlanguage::GetAmountLanguagesFn getAmountLanguages_ = nullptr;
  tvrlanguage::GetLanguagesFn getLanguages_ = nullptr;
  tvrlanguage::GetCurrentLanguageFn getCurrentLanguage_ = nullptr;
  tvrlanguage::SetCurrentLanguageFn setCurrentLanguage_ = nullptr;
  framework::unique_hmodule library_;
  bool released_ = false;
};
