// CTVRLanguageManager serves every user-visible text and skin picture by key. It loads TVRLanguage.dll
// and every language pack at its creation, knows which language is current (fixed for the life of the
// process) and records a new preferred language for the next start. One instance per process; while
// it lives it is also the source of the product names that the settings keys are built from.
#pragma once

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "components/language/language_library.h"
#include "framework/unique_resource.h"
#include "settings/product_names.h"

// Where a pack keeps the picture for a key: the loaded pack and the picture's resource number. The
// module stays loaded as long as the manager that handed it out.
struct PackPicture {
  HMODULE module = nullptr;
  WORD id = 0;
};

class CTVRLanguageManager final : private settings::ProductNamesSource {
 public:
  // The process-wide manager, created and loaded on the first call (and registered as the source of
  // the product names); none when it cannot be allocated.
  static CTVRLanguageManager* Instance();

  // Releases (when not yet done) and lets the next Instance call build a new manager.
  ~CTVRLanguageManager();
  CTVRLanguageManager(const CTVRLanguageManager&) = delete;
  CTVRLanguageManager& operator=(const CTVRLanguageManager&) = delete;

  // The text for the key in the current language; empty when the key is unknown.
  std::wstring GetText(const std::wstring& key);
  // The text for the key in the language at `index` (an index outside the table means language 0).
  // A pack that cannot answer (not loaded, or without its text export) is reported to the operator
  // the first time it is asked and gives empty texts from then on.
  std::wstring GetString(int index, const std::wstring& key);
  // Determined on first use from the stored preference; it does not change afterwards.
  int GetCurrentIndex();
  // Asks the library afresh how many usable packs its folder holds; 0 without the library.
  int CountLanguageFiles();
  bool HasLanguages() const { return !entries_.empty(); }
  int LanguageCount() const { return static_cast<int>(entries_.size()); }
  // Records the language at `index` as preferred for the next start; what is shown now stays.
  bool SetLanguage(int index);
  // The bitmap for the key (index -1 = current language), or none after telling the operator why.
  // (windows.h makes the name LoadBitmapW everywhere, consistently.)
  framework::unique_hbitmap LoadBitmap(const std::wstring& key, int index = -1);
  // Where the picture for the key lies (index -1 = current language), for a picture control to load
  // (ui/controls/language_picture.h); none after telling the operator why.
  std::optional<PackPicture> FindPicture(const std::wstring& key, int index = -1);
  // Unloads the library and every pack, stops being the source of the product names and forgets the
  // process-wide instance.
  void Release();

  // The folder the library and the packs are loaded from, with its trailing backslash.
  static std::wstring LanguageFolder();

 private:
  struct LanguageEntry {
    tvrlanguage::LanguageFileInfo file{};
    framework::unique_hmodule module;
    tvrlanguage::GetStringByStringFn getString = nullptr;
    tvrlanguage::GetBitmapIdFn getBitmapId = nullptr;
    // Set by the first lookup that found the pack unable to answer; texts are fetched from several
    // threads at once, and only one of them tells the operator.
    std::atomic<bool> brokenReported{false};
  };

  CTVRLanguageManager() = default;
  void Load();
  bool BindLibrary();
  void LoadPacks();
  LanguageEntry* EntryFor(int index);
  void ReportBrokenPack(LanguageEntry& entry) const;
  std::wstring LibraryPath() const;
  void ShowError(const std::wstring& text) const;

  // The product names of the settings keys.
  std::wstring CompanyName() override;
  std::wstring ProductName() override;

  int currentIndex_ = -1;
  // Built whole at creation and never resized afterwards (its entries cannot move).
  std::vector<LanguageEntry> entries_;
  tvrlanguage::GetAmountLanguagesFn getAmountLanguages_ = nullptr;
  tvrlanguage::GetLanguagesFn getLanguages_ = nullptr;
  tvrlanguage::GetCurrentLanguageFn getCurrentLanguage_ = nullptr;
  tvrlanguage::SetCurrentLanguageFn setCurrentLanguage_ = nullptr;
  framework::unique_hmodule library_;
  bool released_ = false;
};
